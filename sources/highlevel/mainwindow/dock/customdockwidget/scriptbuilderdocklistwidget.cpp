/*
 * Shows the signal builders as rows and runs their edit, stop, relaunch and remove requests
 * against the current manager. The list refreshes on the manager's script_list_changed, when a
 * wizard opened here finishes, and at the end of a removal request. Rows hand over ids, not
 * pointers, so a builder that has gone in the meantime is found missing and skipped.
 */
#include "highlevel/mainwindow/dock/customdockwidget/scriptbuilderdocklistwidget.h"

#include "features/scripting/builder/builder.h"
#include "highlevel/mainwindow/dock/customdockwidget/builderdockitem.h"
#include "highlevel/scripts/wizard/builder/addscriptbuilderwizzard.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"

ScriptBuilderDockListWidget::ScriptBuilderDockListWidget(QWidget* parent) : ScriptDockListWidget(parent) {}

std::vector<std::shared_ptr<script::base>>
ScriptBuilderDockListWidget::listedScripts(Script_manager& manager) const
{
    std::vector<std::shared_ptr<script::base>> listed;
    // An empty entry has no row.
    for (const auto& builder : manager.get_builders()) {
        if (builder)
            listed.push_back(builder);
    }
    return listed;
}

ScriptDockItem* ScriptBuilderDockListWidget::createRow(script::base& script)
{
    auto* row = new BuilderDockItem(this, script.get_id(), script.get_script_instance_name());
    connect(row, &BuilderDockItem::deleteBld, this, &ScriptBuilderDockListWidget::onScriptBuilderRemove);
    connect(row, &BuilderDockItem::editBld, this, &ScriptBuilderDockListWidget::onScriptBuilderEdit);
    connect(row, &BuilderDockItem::stopBld, this, &ScriptBuilderDockListWidget::onStop);
    connect(row, &BuilderDockItem::relaunchBld, this, &ScriptBuilderDockListWidget::onRelaunch);
    return row;
}

QMetaObject::Connection ScriptBuilderDockListWidget::watch(Script_manager& manager)
{
    // The decoder list connects to the same signal, so one emission can refresh both lists.
    return connect(&manager, &Script_manager::script_list_changed, this,
                   &ScriptBuilderDockListWidget::actualizeList);
}

void ScriptBuilderDockListWidget::onScriptBuilderAdd()
{
    if (!workspace())
        return;
    auto* wizard = AddScriptBuilderWizzard::showAdd(workspace(), this, false);
    // QDialog emits finished on accept and reject alike, so a cancelled wizard refreshes the list
    // too. With this list as the receiver, Qt drops the connection if the list is destroyed before
    // the wizard.
    connect(wizard, &QDialog::finished, this, &ScriptBuilderDockListWidget::actualizeList);
}

void ScriptBuilderDockListWidget::onScriptBuilderEdit(qulonglong id)
{
    if (!workspace())
        return;
    auto* wizard = AddScriptBuilderWizzard::showEdit(workspace(), id, this, false);
    connect(wizard, &QDialog::finished, this, &ScriptBuilderDockListWidget::actualizeList);
    // Emitted as soon as showEdit returns, not when the wizard finishes; the connection above
    // handles the finish.
    emit workspace()->signalChanged(true);
}

void ScriptBuilderDockListWidget::onScriptBuilderRemove(qulonglong id)
{
    if (!manager())
        return;
    // The id is tested first, so a builder that is already gone brings up no question.
    if (manager()->get_builder_by_id(id) &&
        confirmRemoval(tr("Script Builder"), tr("Are you sure you want to delete this script builder?"))) {
        // The workspace may have gone while the question was open.
        if (Script_manager* scripts = manager()) {
            scripts->remove_builder(id);
            workspace()->set_modified(true);
            dropRow(id);
        }
    }
    // Runs after Cancel and for an unknown id as well, so a row whose builder the manager no
    // longer has gets a refresh too.
    actualizeList();
}

void ScriptBuilderDockListWidget::onStop(qulonglong id)
{
    if (Script_manager* scripts = manager()) {
        // The lookup may find nothing if the builder went after the row was painted; the click
        // then does nothing.
        if (const auto builder = scripts->get_builder_by_id(id))
            builder->stop_in_background();
    }
}

void ScriptBuilderDockListWidget::onRelaunch(qulonglong id)
{
    Script_manager* scripts = manager();
    if (!scripts)
        return;
    // The start goes through the workspace's device, whereas the decoder list calls start on the
    // decoder itself.
    if (const auto builder = scripts->get_builder_by_id(id))
        workspace()->get_device()->start_signal_builder(*builder);
}

QString ScriptBuilderDockListWidget::logPrefix() const
{
    return QStringLiteral("Mainwindow/Dock/ScriptBuilder/");
}
