/*
 * Keeps a column of script rows in step with the script manager of one workspace's device. Binding
 * a workspace empties the list, cuts the old manager connections and fills the list again; later
 * changes come back through the connection that the subclass makes in watch(). A refresh matches
 * rows to scripts by id, so a row survives a rename, and it runs before the height is fixed to the
 * sum of the rows. Status changes take a separate path, from the manager straight to the row of
 * that id.
 */
#include "highlevel/mainwindow/dock/customdockwidget/scriptdocklistwidget.h"

#include "features/scripting/base.h"
#include "highlevel/mainwindow/dock/customdockwidget/scriptdockitem.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/theme/vel_color.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Rows go through the event loop: the row may still be inside its own click.
void deleteDockRowLater(ScriptDockItem* row)
{
    // Hidden at once, so the row leaves the screen although the object lives until control is back
    // in the event loop.
    row->hide();
    row->deleteLater();
}

} // namespace

ScriptDockListWidget::ScriptDockListWidget(QWidget* parent) : QWidget(parent)
{
    // A signal argument of this type can be queued between threads only once it is registered;
    // registering it again for another list does no harm.
    qRegisterMetaType<script::status>("script::status");
    setStyleSheet(QStringLiteral("background-color: %1;").arg(Vel_widgets::Vel_color::getColor(0).name()));
    rows_layout = new QVBoxLayout(this);
    rows_layout->setContentsMargins(0, 0, 0, 0);
    rows_layout->setSpacing(0);
    hide();
}

Script_manager* ScriptDockListWidget::manager() const
{
    // ws is a QPointer and reads as null once the workspace is destroyed, so a late call ends
    // here.
    if (!ws || !ws->get_device())
        return nullptr;
    return &ws->get_device()->get_script_manager();
}

void ScriptDockListWidget::initialize(Workspace* workspace)
{
    // The layout lets go of the rows first: clearing the list only schedules their deletion, and
    // until then they would remain items of the layout.
    for (int i = rows.size() - 1; i >= 0; --i)
        rows_layout->removeWidget(rows.at(i).data());
    rows.clear();

    QObject::disconnect(manager_watch);
    manager_watch = QMetaObject::Connection();
    QObject::disconnect(status_watch);
    status_watch = QMetaObject::Connection();
    ws = workspace;
    if (!ws)
        return;
    actualizeList();
    if (Script_manager* scripts = manager()) {
        manager_watch = watch(*scripts);
        // The manager passes the statuses on from the GUI thread; the rows,
        // made and dropped with every rebinding, never listen to a script.
        status_watch =
            connect(scripts, &Script_manager::script_status_changed, this, &ScriptDockListWidget::onScriptStatus);
    }
}

void ScriptDockListWidget::onScriptStatus(quint64 id, script::status status)
{
    for (const QSharedPointer<ScriptDockItem>& row : rows) {
        if (row->getId() == id)
            row->statusChanged(status);
    }
}

void ScriptDockListWidget::actualizeList()
{
    Script_manager* scripts = manager();
    if (!scripts) {
        hide();
        emit sizeAdjusted();
        update();
        return;
    }

    // The returned vector shares ownership, so no script can go away while the rows are matched.
    const std::vector<std::shared_ptr<script::base>> listed = listedScripts(*scripts);
    int total = 0;
    for (const std::shared_ptr<script::base>& script : listed) {
        ScriptDockItem* row = nullptr;
        for (const QSharedPointer<ScriptDockItem>& candidate : rows) {
            if (script->has_id(candidate->getId())) {
                row = candidate.data();
                break;
            }
        }
        const QString name = script->get_script_instance_name();
        if (row) {
            if (row->getName() != name)
                row->setName(name);
        } else {
            row = createRow(*script);
            row->showStatusOf(*script);
            // Appended before placeInTabOrder(), which finds the row above at size() - 2.
            rows.append(QSharedPointer<ScriptDockItem>(row, &deleteDockRowLater));
            rows_layout->addWidget(row);
            placeInTabOrder(*row);
        }
        // The click log names the row as it is shown, renamed or not.
        if (!logPrefix().isEmpty())
            row->setLogName(logPrefix() + name);
        refreshRow(*row, *script);
        total += row->height();
    }

    // Each listed script has a row by now, so a surplus means rows without a script. With rows 1
    // and 2 and scripts 1 and 3, row 3 was just added: three rows against two scripts, and row 2
    // goes.
    if (rows.size() != static_cast<int>(listed.size())) {
        for (int i = rows.size() - 1; i >= 0; --i) {
            const quint64 id = rows.at(i)->getId();
            const bool kept = std::any_of(listed.begin(), listed.end(),
                                          [id](const std::shared_ptr<script::base>& s) { return s->has_id(id); });
            if (!kept) {
                // The hook runs while the row is still in the list.
                rowDropped(id);
                dropRowAt(i);
            }
        }
    }

    setVisible(total != 0);
    if (total != 0)
        setFixedHeight(total);
    emit sizeAdjusted();
    update();
}

void ScriptDockListWidget::placeInTabOrder(ScriptDockItem& row)
{
    // Qt puts a widget made later at the end of its window's Tab order: the
    // row goes after the one above it, the first after the last stop before
    // the list.
    QWidget* before = rows.size() > 1 ? rows.at(rows.size() - 2).data() : nullptr;
    // The focus chain is a ring: the walk backwards ends at a Tab stop outside the list or,
    // finding none, back at the list, and then the order stays as it was.
    for (QWidget* each = previousInFocusChain(); before == nullptr && each != this;
         each = each->previousInFocusChain()) {
        if ((each->focusPolicy() & Qt::TabFocus) != 0 && !isAncestorOf(each))
            before = each;
    }
    if (before != nullptr)
        setTabOrder(before, &row);
}

void ScriptDockListWidget::refreshRow(ScriptDockItem&, script::base&) {}

void ScriptDockListWidget::rowDropped(quint64) {}

void ScriptDockListWidget::themeChanged()
{
    setStyleSheet(QStringLiteral("QListView::item:hover{       background: %1;       border: none;}")
                      .arg(Vel_widgets::Vel_color::getColor(0).name()));
    initialize(ws.data());
}

bool ScriptDockListWidget::confirmRemoval()
{
    return confirmRemoval(tr("Protocols"), tr("Are you sure you want to delete this protocol?"));
}

bool ScriptDockListWidget::confirmRemoval(const QString& title, const QString& text)
{
    Vel_widgets::Vel_messagebox box(
        Vel_widgets::Vel_messagebox::Question,
        QStringLiteral("%1%2").arg(QCoreApplication::applicationName() + QStringLiteral(": "), title), text);
    auto* ok = new Vel_widgets::Vel_button(&box, Vel_widgets::Vel_icon_id::check, tr("Ok"));
    auto* cancel = new Vel_widgets::Vel_button(&box, Vel_widgets::Vel_icon_id::close, tr("Cancel"));
    box.addButton(ok, QMessageBox::AcceptRole);
    box.addButton(cancel, QMessageBox::RejectRole);
    box.exec();
    // Closing the box in another way than with Ok counts as a refusal.
    return box.clickedButton() == ok;
}

void ScriptDockListWidget::dropRow(quint64 id)
{
    for (int i = rows.size() - 1; i >= 0; --i) {
        if (rows.at(i)->getId() == id)
            dropRowAt(i);
    }
    update();
}

void ScriptDockListWidget::dropRowAt(int index)
{
    rows_layout->removeWidget(rows.at(index).data());
    rows.removeAt(index);
}
