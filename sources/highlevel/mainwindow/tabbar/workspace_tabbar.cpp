/*
 * Keeps the open workspaces behind the tabs and handles adding, naming, switching, moving and
 * closing them. `list` follows the order of the tabs, so a tab index is also an index into it,
 * while `current` is the workspace the panels were last told about. A close that meets a running
 * file operation or an open dialog is put off, and closeWaiting takes up those that waited for
 * dialogs. removeAndClose does the actual closing: a quiet workspace is deleted at once, another
 * stays in `closing` until it is destroyed.
 */
#include "highlevel/mainwindow/tabbar/workspace_tabbar.h"

#include "features/scripting/decoder/decoder.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_status.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/controls/vel_outside_text.h"
#include "vel_widgets/tabs/vel_tabbar_buttons.h"

#include <QDebug>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

WorkspaceTabBar::WorkspaceTabBar(QWidget* parent)
    : Vel_tabbar(parent), bubble(settingsButton()), dockToggle(this), modalWatch(this), fileJob(this)
{
    setAccessibleName(QStringLiteral("WorkspaceTabBar"));
    dockToggle.setCheckable(true);
    dockToggle.setChecked(true);
    dockToggle.move(0, 0);
    dockToggle.setLogName(QStringLiteral("Mainwindow/WorkspaceTabbar/ShowDockTool"));
    settingsButton()->setLogName(QStringLiteral("Mainwindow/WorkspaceTabbar/Settings"));
    plusButton()->setLogName(QStringLiteral("Mainwindow/WorkspaceTabbar/AddWorkspace"));

    connect(settingsButton(), &QPushButton::pressed, this, &WorkspaceTabBar::updateBubbleSettingBeforeShow);
    connect(this, &Vel_tabbar::currentChanged, this, &WorkspaceTabBar::onCurrentChanged);
    connect(this, &Vel_tabbar::tabMoved, this, &WorkspaceTabBar::onTabMoved);
    connect(this, &Vel_tabbar::tabCloseRequested, this, &WorkspaceTabBar::onTabCloseRequested);
    connect(this, &Vel_tabbar::addTabPressed, this, &WorkspaceTabBar::onNew);
    connect(&dockToggle, &QPushButton::clicked, this, &WorkspaceTabBar::showHideConfig);
    connect(&bubble, &WorkspaceSettingBubble::toggled_showLog, this, &WorkspaceTabBar::onShowLog);
    connect(&modalWatch, &ModalWindowsWatch::settledAgain, this, &WorkspaceTabBar::closeWaiting);
    emit enableStart(false);
}

WorkspaceTabBar::~WorkspaceTabBar()
{
    // The tab widget must not report changes while the workspaces go.
    disconnect(this, &Vel_tabbar::currentChanged, this, &WorkspaceTabBar::onCurrentChanged);
    // A workspace still closing goes with the widget's children, after this
    // class's members: its end must not reach them.
    for (const QPointer<Workspace>& ws : closing) {
        if (!ws.isNull())
            disconnect(ws, nullptr, this, nullptr);
    }
}

Workspace* WorkspaceTabBar::getCurrentWorkspace() const
{
    const int index = tabWidget()->currentIndex();
    // The list and the tab widget differ in size for a moment while a tab is added or removed, so
    // an index from one is checked against the other.
    if (list.isEmpty() || index < 0 || index >= list.size())
        return nullptr;
    return list.at(index);
}

void WorkspaceTabBar::onCurrentChanged(int index)
{
    // A tab closed before the current one moves its index only: the panels
    // keep showing what they show.
    if (current != nullptr && index >= 0 && index < list.size() && list.at(index) == current)
        return;
    // Only the current workspace's status is forwarded, so the previous link is cut before the
    // next is made; otherwise reports of a tab in the background would reach the panels.
    if (current != nullptr)
        disconnect(current->get_status(), qOverload<Workspace*>(&Workspace_Status::report), this,
                   &WorkspaceTabBar::report);
    Workspace* previous = current;
    if (index >= 0 && index < list.size()) {
        Workspace* ws = list.at(index);
        connect(ws->get_status(), qOverload<Workspace*>(&Workspace_Status::report), this,
                &WorkspaceTabBar::report);
        dockToggle.setChecked(ws->get_ui()->get_dock_page() == ws_dock_page_t::tools);
        bubble.updateLogCheck(ws->get_ui()->is_log_visible());
        // `current` still names the previous workspace while this signal runs; it moves on only
        // once the panels have been told.
        emit workspaceChanged(previous, ws);
        emit report(ws);
        current = ws;
        onUpdateTabTextFor(ws);
    } else {
        // No valid index, as when the last tab has gone: the panels are told to let go of the
        // workspace they show.
        emit workspaceChanged(previous, nullptr);
        emit report(nullptr);
        current = nullptr;
        emit changedWindowTitle(QString());
    }
}

void WorkspaceTabBar::addWorkspaceTab(Workspace* ws)
{
    // With a null workspace or a full bar nothing happens: ws is neither listed nor deleted here.
    if (ws == nullptr || tabCount() >= max_tabs)
        return;
    // Collected before ws joins the list, or its own name would count as taken.
    const QStringList taken = getWorkspaceNames();
    // The list must hold ws before its tab exists: a first tab makes the tab widget report a new
    // current index at once, and onCurrentChanged looks that index up in the list.
    list.append(ws);
    connect(ws, &Workspace::updateTabText, this, &WorkspaceTabBar::onUpdateTabTextFor);
    connect(ws, &Workspace::dialogsEnded, this, &WorkspaceTabBar::closeWaiting);
    addTab(QString());
    tabWidget()->setCurrentIndex(list.size() - 1);
    emit report(ws);
    WorkspaceFileSet info = ws->get_file_info();
    const QString base = info.name;
    // Numbers are added to the base name, so suffixes do not pile up: with "Capture" and "Capture
    // (1)" taken, the name becomes "Capture (2)". Names that differ only in case do not clash.
    for (int n = 1; taken.contains(info.name, Qt::CaseSensitive); ++n)
        info.name = QStringLiteral("%1 (%2)").arg(base).arg(n);
    ws->set_file_info(info);
    onUpdateTabTextFor(ws);
    emit enableStart(true);
}

void WorkspaceTabBar::onUpdateTabTextFor(Workspace* from)
{
    const int index = list.indexOf(from);
    QTabBar* bar = tabWidget()->tabBar();
    // A workspace that is not in the list gives -1, and one whose tab is not made yet an index
    // past the last tab.
    if (index < 0 || index >= bar->count())
        return;
    const WorkspaceFileSet info = from->get_file_info();
    const QString shown = info.saved ? info.name : info.name + QStringLiteral("*");
    // A file's name may look like markup: its tooltip shows it as written.
    bar->setTabToolTip(index, Vel_widgets::plainToolTip(info.path.isEmpty() ? shown : info.path));
    if (auto* close =
            qobject_cast<Vel_widgets::Vel_tabbarbuttonclosetab*>(bar->tabButton(index, QTabBar::RightSide)))
        close->setLogName(QStringLiteral("CloseTabButton/") + shown);
    emit changedWindowTitle(shown);
    bar->setTabText(index, QStringLiteral("  ") + shown);
    adjustSize();
}

QString WorkspaceTabBar::tabText(int index) const
{
    return tabWidget()->tabBar()->tabText(index);
}

void WorkspaceTabBar::onTabMoved(int from, int to)
{
    if (from < 0 || from >= list.size() || to < 0 || to >= list.size())
        return;
    // Repeats the move in the list, since the lookups by tab index rely on the same order.
    // `current` is a pointer and needs no change.
    list.move(from, to);
    const int index = tabWidget()->currentIndex();
    if (from == index || to == index)
        onTabChangeOrder();
}

void WorkspaceTabBar::onTabChangeOrder()
{
    qDebug() << "WorkspaceTabBar::onTabChangeOrder()";
}

void WorkspaceTabBar::onNextTab()
{
    if (list.isEmpty())
        return;
    // Wraps around: with three tabs, index 2 is followed by 0.
    tabWidget()->setCurrentIndex((tabWidget()->currentIndex() + 1) % list.size());
}

void WorkspaceTabBar::showHideConfig(bool b)
{
    // Without a workspace there is no dock page to store the choice in, so the button's state goes
    // straight out as a signal.
    if (list.isEmpty()) {
        emit showHideDock(b);
        return;
    }
    if (Workspace* ws = getCurrentWorkspace()) {
        Workspace_UI* ui = ws->get_ui();
        // Toggles from the page the workspace has now, not from the button's state b.
        ws->change_display([ui] {
            ui->set_dock_page(ui->get_dock_page() == ws_dock_page_t::tools ? ws_dock_page_t::hidden
                                                                           : ws_dock_page_t::tools);
        });
    }
}

void WorkspaceTabBar::updateBubbleSettingBeforeShow()
{
    if (Workspace* ws = getCurrentWorkspace()) {
        // Read afresh each time the bubble opens, as the log's visibility belongs to the workspace
        // and differs from tab to tab.
        bubble.updateLogCheck(ws->get_ui()->is_log_visible());
        bubble.enableDeviceInfo(true);
    } else {
        bubble.disableLogCheck();
        bubble.enableDeviceInfo(false);
    }
    bubble.show();
}

void WorkspaceTabBar::onShowLog(bool checked)
{
    if (Workspace* ws = getCurrentWorkspace()) {
        Workspace_UI* ui = ws->get_ui();
        ws->change_display([ui, checked] { ui->set_log_visible(checked); });
    }
}

void WorkspaceTabBar::setLocked(bool en)
{
    exportLocked = en;
    // Ending the export lock does not free the tabs while a file operation is still running.
    setTabsEnabled(!en && !fileJob.running());
}

void WorkspaceTabBar::setLockedForServer(bool en)
{
    setTabsEnabled(!en);
    dockToggle.setEnabled(!en);
}

void WorkspaceTabBar::deviceDisconnected(QString sn)
{
    // Goes through the whole list without stopping at a match, as several workspaces may use the
    // same device.
    for (Workspace* ws : list) {
        Workspace_device* device = ws->get_device();
        if (QString::fromStdString(device->get_serial_number()) == sn)
            device->notify_status();
    }
}

void WorkspaceTabBar::onCompatibility() {}

bool WorkspaceTabBar::needsSaving(const Workspace* ws)
{
    const WorkspaceFileSet info = ws->get_file_info();
    // Goes by whether the workspace has a file, not by the `saved` flag that puts the asterisk on
    // the tab.
    return info.isNew() || info.path.isEmpty();
}

bool WorkspaceTabBar::keepsUnsavedOpen(const Workspace* ws)
{
    // True tells the caller to leave the workspace open.
    if (!needsSaving(ws))
        return false;
    qWarning() << "Control client: the first workspace is unsaved, it is not closed";
    return true;
}

int WorkspaceTabBar::countUnsavedWorkspaces() const
{
    int count = 0;
    for (const Workspace* ws : list)
        count += needsSaving(ws) ? 1 : 0;
    return count;
}

QStringList WorkspaceTabBar::getWorkspaceNames() const
{
    QStringList names;
    for (const Workspace* ws : list)
        names << ws->get_file_info().name;
    return names;
}

QStringList WorkspaceTabBar::getWorkspacePaths() const
{
    QStringList paths;
    for (const Workspace* ws : list)
        paths << ws->get_file_info().path;
    return paths;
}

QStringList WorkspaceTabBar::namesOtherThan(const Workspace* ws) const
{
    QStringList names;
    for (const Workspace* other : list) {
        if (other != ws)
            names << other->get_file_info().name;
    }
    return names;
}

QStringList WorkspaceTabBar::getOtherWorkspaceNames() const
{
    return namesOtherThan(getCurrentWorkspace());
}

void WorkspaceTabBar::removeAndClose(int index)
{
    // From here on nothing holds the close up, and index must be valid. The workspace leaves the
    // list before its tab goes, so the index change that closing the tab raises is looked up among
    // those that remain.
    Workspace* ws = list.takeAt(index);
    disconnect(ws, nullptr, this, nullptr);
    closesWaiting.remove(ws);
    if (list.isEmpty()) {
        // The reports come from the status object and not from ws, so the disconnect of ws above
        // did not end them.
        if (current != nullptr)
            disconnect(current->get_status(), qOverload<Workspace*>(&Workspace_Status::report), this,
                       &WorkspaceTabBar::report);
        emit workspaceChanged(current, nullptr);
        // Cleared before the tab closes, so that onCurrentChanged, called from closeTab, finds no
        // previous workspace to deal with.
        current = nullptr;
        emit report(nullptr);
    } else if (ws == current) {
        // The tab widget picks the next current tab; until then nothing
        // may reach the closing workspace through the forwarding.
        disconnect(current->get_status(), qOverload<Workspace*>(&Workspace_Status::report), this,
                   &WorkspaceTabBar::report);
    }
    closeTab(index);
    // A panel that still works on the workspace in the background (the CSV
    // export) stops and lets go of it first.
    emit workspaceClosing(ws);
    // The delete has to come after closeTab: until onCurrentChanged has run, `current` may still
    // point to ws and is used there as the previous workspace.
    if (ws->is_quiet()) {
        delete ws;
        return;
    }
    closing.append(ws);
    // Connected after the general disconnect above, which would have cut it. A QPointer is already
    // null when destroyed is emitted, so removing the null entries drops this workspace, and the
    // signal goes out once none is left.
    connect(ws, &QObject::destroyed, this, [this] {
        closing.removeAll(nullptr);
        if (closingCount() == 0)
            emit closedWorkspacesGone();
    });
    ws->close_later();
}

bool WorkspaceTabBar::closeTabWithoutQuestion(int index)
{
    // An index without a tab counts as closed. The result is false only when the close was put
    // off.
    if (index < 0 || index >= list.size())
        return true;
    Workspace* ws = list.at(index);
    if (fileJob.running() && fileJob.subject() == ws) {
        // Its file operation reads it: it goes once that has ended.
        closeAfterJob = ws;
        closeAfterJobHow = deferred_close::without_question;
        return false;
    }
    if (closeMustWait(ws)) {
        closeLater(ws, deferred_close::without_question);
        return false;
    }
    removeAndClose(index);
    return true;
}

bool WorkspaceTabBar::closeMustWait(const Workspace* ws)
{
    // Any modal window of the application holds the close up, not just those of ws, because the
    // code that opened it may still be using a workspace when its exec() returns.
    return ws->has_open_dialogs() || !modalWatch.settled();
}

void WorkspaceTabBar::closeLater(Workspace* ws, deferred_close how)
{
    // One entry per workspace: a later request can turn an asked close into one without a
    // question, but not the other way round.
    auto waiting = closesWaiting.find(ws);
    if (waiting == closesWaiting.end())
        closesWaiting.insert(ws, how);
    else if (how == deferred_close::without_question)
        // Asked again meanwhile: a close without a question stays one.
        *waiting = how;
    // The workspace tells the end of its own dialogs (dialogsEnded), the
    // watch that of the modal windows.
    if (!modalWatch.settled())
        modalWatch.notifyWhenSettled();
}

void WorkspaceTabBar::closeWaiting()
{
    // A close may ask its question, a modal window: the others wait for it.
    while (!closesWaiting.isEmpty() && modalWatch.settled()) {
        // Takes the first in tab order whose own dialogs have ended; one that still has a dialog
        // does not block those after it. The search starts over each round, because a close
        // changes the list.
        const auto ready = std::find_if(list.cbegin(), list.cend(), [this](Workspace* ws) {
            return closesWaiting.contains(ws) && !ws->has_open_dialogs();
        });
        if (ready == list.cend())
            break;
        Workspace* ws = *ready;
        // Taken out before the close is tried: if it is put off again, closeLater adds a new
        // entry, which must not be removed afterwards.
        const deferred_close how = closesWaiting.take(ws);
        const int index = list.indexOf(ws);
        // As it was asked; a dialog may have changed the workspace meanwhile,
        // which the question of an asked close then offers to save.
        if (how != deferred_close::without_question)
            tabClose(index);
        else if (closeDueWithoutQuestion(index))
            emit enableStart(!list.isEmpty());
    }
    // settledAgain comes once per request, so closes held up by a modal window that opened
    // meanwhile need a new one. Those waiting only for their own dialogs come back through
    // dialogsEnded.
    if (!closesWaiting.isEmpty() && !modalWatch.settled())
        modalWatch.notifyWhenSettled();
}

bool WorkspaceTabBar::closeDueWithoutQuestion(int index)
{
    // Tested when the close falls due, not when it was asked for, as the workspace may have been
    // changed or saved during the wait.
    if (keepsUnsavedOpen(list.at(index)))
        return false;
    return closeTabWithoutQuestion(index);
}

void WorkspaceTabBar::closeBusyWorkspaces()
{
    // The current one goes last, so that the panels change at most once, to
    // a workspace that stays, rather than to each one about to close.
    Workspace* shown = current;
    // Runs backwards so that a removal does not shift the tabs still to visit: after closing tab
    // 3, tab 1 is still tab 1.
    for (int index = list.size() - 1; index >= 0; --index) {
        if (list.at(index) != shown && !list.at(index)->is_quiet())
            removeAndClose(index);
    }
    // Looked up only now, since the removals above may have moved it. It is -1 when there was no
    // current workspace, and then `shown` is not dereferenced.
    const int shown_index = list.indexOf(shown);
    if (shown_index >= 0 && !shown->is_quiet())
        removeAndClose(shown_index);
}

int WorkspaceTabBar::closingCount() const
{
    int count = 0;
    // Skips entries whose workspace is gone but which the handler set up in removeAndClose has not
    // dropped yet.
    for (const QPointer<Workspace>& ws : closing)
        count += ws.isNull() ? 0 : 1;
    return count;
}

void WorkspaceTabBar::themeChanged()
{
    updateColors();
    bubble.themeChanged();
}

void WorkspaceTabBar::paintEvent(QPaintEvent* e)
{
    Vel_tabbar::paintEvent(e);
    // Moving a widget to where it already is changes nothing, so doing this at each paint does not
    // set off further paints.
    dockToggle.move(8, 0);
}

bool WorkspaceTabBar::singleWorkspaceHas(bool (*test)(const Workspace&)) const
{
    // False with no workspace or with several, without running the test. A false answer to the
    // queries below therefore does not by itself mean that the device is not in that state.
    return list.size() == 1 && test(*list.first());
}

bool WorkspaceTabBar::singleWorkspaceDecodersReady() const
{
    // Ready: at least one decoder, and none of them running or stopping.
    return singleWorkspaceHas([](const Workspace& ws) {
        const auto& decoders = ws.get_device()->get_script_manager().get_decoders();
        // The test for an empty list is needed because all_of is true for an empty range.
        return !decoders.empty() && std::all_of(decoders.begin(), decoders.end(), [](const auto& d) {
            return d->get_status() == script::status::idle;
        });
    });
}

bool WorkspaceTabBar::singleWorkspaceBusy() const
{
    // The lambda captures nothing, as it must to convert to the plain function pointer
    // singleWorkspaceHas takes; this holds for the other queries too.
    return singleWorkspaceHas([](const Workspace& ws) { return ws.get_device()->is_busy(); });
}

bool WorkspaceTabBar::singleWorkspaceHwReady() const
{
    return singleWorkspaceHas([](const Workspace& ws) { return ws.get_device()->is_hw_ready(); });
}

bool WorkspaceTabBar::singleWorkspaceWaitingTrigger() const
{
    return singleWorkspaceHas([](const Workspace& ws) { return ws.get_device()->is_hw_waiting_trigger(); });
}

bool WorkspaceTabBar::singleWorkspaceTriggered() const
{
    return singleWorkspaceHas([](const Workspace& ws) { return ws.get_device()->is_hw_triggered(); });
}

bool WorkspaceTabBar::singleWorkspaceDownloading() const
{
    return singleWorkspaceHas([](const Workspace& ws) { return ws.get_device()->is_hw_downloading(); });
}

bool WorkspaceTabBar::singleWorkspaceOtherState() const
{
    return singleWorkspaceHas([](const Workspace& ws) { return ws.get_device()->is_hw_other_state(); });
}
