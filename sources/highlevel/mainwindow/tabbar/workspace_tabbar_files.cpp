// The file commands of the tab bar: new, open, save, save as, duplicate, close.

#include "highlevel/mainwindow/add_workspace/workspace_add_dialog.h"
#include "highlevel/mainwindow/tabbar/workspace_tabbar.h"

#include "global/app_settings.h"
#include "highlevel/workspace/workspace.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPixmap>
#include <QTabBar>
#include <QTabWidget>

#include <utility>

namespace {

const QString orbel_filter = QStringLiteral("ORBEL (*.orbel)");
// The dot is part of it: chopping its 6 characters from "trace.orbel" leaves "trace". The tests
// against it are case-sensitive, so "trace.ORBEL" does not count as a workspace file.
const QString orbel_suffix = QStringLiteral(".orbel");

using file_type = AppSettings::file_type;

QString tabbar_initial_dir()
{
    const AppSettings* settings = AppSettings::global();
    return settings != nullptr ? settings->getInitialDir(file_type::workspace) : QString();
}

void tabbar_remember_dir(const QString& path)
{
    if (AppSettings* settings = AppSettings::global())
        settings->setInitialDir(file_type::workspace, QFileInfo(path).absolutePath());
}

void tabbar_add_recent(const QString& path)
{
    if (AppSettings* settings = AppSettings::global())
        settings->addRecentFile(path, file_type::workspace);
}

// A failed open makes recent-file lists drop what no longer opens.
bool tabbar_open_failed()
{
    if (AppSettings* settings = AppSettings::global())
        emit settings->RecentFilesListChanged(file_type::workspace);
    // The constant result lets a refusal in onOpen notify the lists and return false in one
    // statement.
    return false;
}

QString tabbar_title(const QString& translated)
{
    return QStringLiteral("%1%2").arg(QCoreApplication::applicationName() + QStringLiteral(": "), translated);
}

} // namespace

void WorkspaceTabBar::onNew()
{
    if (tabCount() >= max_tabs || fileCommandsHeld())
        return;
    auto* dialog = new WorkspaceAddDialog(this);
    // The new workspace arrives through onAdd while exec() runs its own event loop, which is why
    // onAdd tests the tab limit again.
    connect(dialog, &WorkspaceAddDialog::addWorkspace, this, &WorkspaceTabBar::onAdd);
    connect(dialog, &WorkspaceAddDialog::onCompatibilitySignal, this, &WorkspaceTabBar::onCompatibility);
    dialog->exec();
}

// Takes over a workspace from the add dialog, a finished load or a finished duplicate. Past the
// tab limit, one without a parent is deleted here, while one that has a parent is left to it;
// callers must not use the pointer afterwards without checking.
void WorkspaceTabBar::onAdd(Workspace* ws)
{
    if (ws == nullptr)
        return;
    if (tabCount() >= max_tabs) {
        // Nobody else will own it.
        if (ws->parent() == nullptr)
            delete ws;
        return;
    }
    // Ownership comes first, so the workspace already belongs to the tab bar while addWorkspaceTab
    // runs.
    ws->setParent(this);
    addWorkspaceTab(ws);
}

bool WorkspaceTabBar::onOpen()
{
    // Tested before the dialog, so that nobody picks a file in vain. Here a running operation
    // refuses the command, whereas onOpen(path) would queue the file.
    if (tabCount() >= max_tabs || fileCommandsHeld())
        return false;
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Open workspace"), tabbar_initial_dir(), orbel_filter, nullptr,
                                     QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return false;
    tabbar_remember_dir(path);
    return onOpen(path);
}

void WorkspaceTabBar::showOpenError(const QString& informative, Qt::TextFormat format)
{
    Vel_widgets::Vel_messagebox box(Vel_widgets::Vel_messagebox::Error, tabbar_title(tr("Open file")),
                                    tr("Open file"));
    box.setInformativeText(informative, format);
    box.addButton(new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::check, tr("Close")),
                  QMessageBox::AcceptRole);
    box.exec();
}

bool WorkspaceTabBar::onOpen(QString path)
{
    // Tests exportLocked alone instead of fileCommandsHeld(): a running operation must not refuse
    // the file here, as it is queued further down.
    if (tabCount() >= max_tabs || exportLocked)
        return false;
    if (path.isEmpty()) {
        qWarning() << "Error while trying to open orbelfile, the path is empty";
        return tabbar_open_failed();
    }
    if (!QFileInfo::exists(path)) {
        qWarning() << "Error while trying to open orbelfile, the file not exist !";
        return tabbar_open_failed();
    }
    if (!path.endsWith(orbel_suffix, Qt::CaseSensitive)) {
        qWarning() << "Error while trying to open orbelfile, this is not an .orbel file !";
        showOpenError(tr("Error <br> This is not an .orbel file"), Qt::RichText);
        return tabbar_open_failed();
    }
    // A second tab on the same path would save over the first one's file, since saveWorkspace
    // writes back to the stored path.
    if (getWorkspacePaths().contains(path, Qt::CaseSensitive)) {
        qWarning() << "Error while trying to open orbelfile, the file is already used !";
        showOpenError(tr("This file %1 is already open.").arg(QFileInfo(path).completeBaseName()));
        return tabbar_open_failed();
    }
    // The checks above have passed, but only for now. True here means accepted, not opened: with
    // three files dropped together, the first starts a load and the other two wait for endFileJob
    // to take them.
    if (fileJob.running()) {
        // Files handed over together (a drop, a second start) open one
        // after the other, each checked again when its turn comes.
        if (!openQueue.contains(path))
            openQueue.append(path);
        return true;
    }
    keepDockState();
    const bool started = fileJob.load(path, [this](const Workspace_file_job::result& r) {
        if (r.ok) {
            onAdd(r.made);
            tabbar_add_recent(r.path);
        } else {
            // The reader's own boxes told of what it found in the file.
            if (r.out_of_memory)
                showOutOfMemory();
            else if (!r.failure.isEmpty())
                showOpenError(r.failure);
            tabbar_open_failed();
        }
        // Comes last, after the tab is added or the error box is closed: it emits fileFinished,
        // which promises applied results, and may start the next queued file.
        endFileJob(r.ok);
    });
    if (!started)
        return false;
    // Only after a successful start: the hold it places on the tabs is lifted by endFileJob, which
    // the job's callback calls. Without a job, nothing here would lift it.
    beginFileJob();
    return true;
}

bool WorkspaceTabBar::onSave()
{
    return saveWorkspace(getCurrentWorkspace());
}

bool WorkspaceTabBar::onSave(QString path)
{
    return saveWorkspaceTo(getCurrentWorkspace(), path);
}

bool WorkspaceTabBar::onSaveAs()
{
    return saveWorkspaceAs(getCurrentWorkspace());
}

bool WorkspaceTabBar::saveWorkspace(Workspace* ws)
{
    if (ws == nullptr || fileCommandsHeld())
        return false;
    const QString path = ws->get_file_info().path;
    // Writes back without asking only while the file is still there. A workspace with no path,
    // such as a duplicate, or one whose file has been moved or deleted, goes through the file
    // dialog.
    if (!path.isEmpty() && QFileInfo::exists(path))
        return saveWorkspaceTo(ws, path);
    return saveWorkspaceAs(ws);
}

bool WorkspaceTabBar::saveWorkspaceAs(Workspace* ws)
{
    if (ws == nullptr || fileCommandsHeld())
        return false;
    // A close asked for while this dialog is up has to wait (see closeMustWait), as ws is used
    // again below. The hold on file commands is tested once more in saveWorkspaceTo, since the
    // dialog runs an event loop.
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Save workspace"), tabbar_initial_dir(), orbel_filter, nullptr,
                                     QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return false;
    tabbar_remember_dir(path);
    return saveWorkspaceTo(ws, path);
}

bool WorkspaceTabBar::saveWorkspaceTo(Workspace* ws, const QString& path)
{
    if (ws == nullptr || fileCommandsHeld())
        return false;
    keepDockState();
    // Prepared now but applied only by the callback. Until the job succeeds, the workspace keeps
    // its former path, name and saved state.
    WorkspaceFileSet info;
    info.path = path;
    info.saved = true;
    const QString fileName = QFileInfo(path).fileName();
    info.name =
        fileName.endsWith(orbel_suffix, Qt::CaseSensitive) ? fileName.chopped(orbel_suffix.size()) : fileName;
    const QStringList others = namesOtherThan(ws);
    const QString base = info.name;
    // Numbers are added to the base name, not to the last attempt: with "trace" and "trace (1)"
    // taken by other tabs, the result is "trace (2)". Only the shown name changes; the file keeps
    // the path that was chosen.
    for (int n = 1; others.contains(info.name, Qt::CaseSensitive); ++n)
        info.name = QStringLiteral("%1 (%2)").arg(base).arg(n);
    // The record and the recent files change only once the file is written:
    // a tab that reads saved must have its file.
    const bool started = fileJob.save(ws, path, [this, info](const Workspace_file_job::result& r) {
        if (r.ok) {
            // The callback holds its own copy of info, because saveWorkspaceTo has returned by the
            // time the job ends.
            r.subject->set_file_info(info);
            tabbar_add_recent(r.path);
        } else if (r.out_of_memory) {
            showOutOfMemory();
        } else {
            showSaveError(r.path);
        }
        endFileJob(r.ok);
    });
    if (!started)
        return false;
    beginFileJob();
    return true;
}

void WorkspaceTabBar::showSaveError(const QString& path)
{
    Vel_widgets::Vel_messagebox box(Vel_widgets::Vel_messagebox::Error, tabbar_title(tr("Save file")),
                                    tr("The workspace was not saved."));
    box.setInformativeText(tr("Error <br> The file could not be written."), Qt::RichText);
    // saveWorkspaceTo does not test the suffix before it starts the job, so a path such as
    // "trace.txt" can get this far; the details then name the suffix instead of a failed write.
    box.setDetailedText(path.endsWith(orbel_suffix, Qt::CaseSensitive)
                            ? tr("Writing %1 failed.").arg(QDir::toNativeSeparators(path))
                            : tr("%1 does not end with .orbel.").arg(QDir::toNativeSeparators(path)));
    box.addButton(new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::check, tr("Close")),
                  QMessageBox::AcceptRole);
    box.exec();
}

void WorkspaceTabBar::onDuplicate()
{
    Workspace* source = getCurrentWorkspace();
    // The copy will need a tab of its own, so the limit is tested before the work is done.
    if (tabCount() >= max_tabs || source == nullptr || fileCommandsHeld())
        return;
    keepDockState();
    const bool started = fileJob.duplicate(source, [this](const Workspace_file_job::result& r) {
        if (r.ok)
            onAdd(r.made);
        else if (r.out_of_memory)
            showOutOfMemory();
        else
            showDuplicateError(r.failure);
        endFileJob(r.ok);
    });
    // This command returns nothing, so a start that was refused is told to the user here; the
    // empty reason selects the general text.
    if (started)
        beginFileJob();
    else
        showDuplicateError(QString());
}

void WorkspaceTabBar::showDuplicateError(const QString& why)
{
    Vel_widgets::Vel_messagebox box(Vel_widgets::Vel_messagebox::Error, tabbar_title(tr("Duplicate")),
                                    tr("The workspace was not duplicated."));
    // The reason may name a file or a script of the workspace: shown as written.
    if (why.isEmpty())
        box.setInformativeText(tr("Error <br> The copy could not be made."), Qt::RichText);
    else
        box.setInformativeText(why);
    box.addButton(new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::check, tr("Close")),
                  QMessageBox::AcceptRole);
    box.exec();
}

void WorkspaceTabBar::showOutOfMemory()
{
    Vel_widgets::Vel_messagebox box(
        Vel_widgets::Vel_messagebox::Warning, tabbar_title(tr("Open file")),
        tr("No enough memory to complete this operation.\nRequested action aborted."));
    box.setIconPixmap(QPixmap(Vel_widgets::Vel_messagebox::iconPath(Vel_widgets::Vel_messagebox::Warning))
                          .scaledToHeight(40, Qt::SmoothTransformation));
    box.addButton(new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::check, tr("Ok")),
                  QMessageBox::ApplyRole);
    box.exec();
}

// The state is stored by whoever receives the signal. That has to happen before emit returns, so
// the receiver needs a direct connection: a queued one would touch the workspace while the worker
// is using it.
void WorkspaceTabBar::keepDockState()
{
    // Stored before the worker starts: it may write this workspace.
    if (Workspace* shown = getCurrentWorkspace())
        emit shown->needWriteWSMenuState(shown);
}

bool WorkspaceTabBar::fileCommandsHeld() const
{
    // Files waiting in openQueue do not count here, though they do in isFileBusy().
    return fileJob.running() || exportLocked;
}

void WorkspaceTabBar::beginFileJob()
{
    setTabsEnabled(false);
    emit fileBusy(true);
}

// Counterpart of beginFileJob, called at the end of each job's callback. The order matters: the
// hold is released, then a waiting close is carried out, then the outcome is announced, and only
// then do queued files get their turn.
void WorkspaceTabBar::endFileJob(bool ok)
{
    // An export may still hold the tabs after the file operation has ended.
    setTabsEnabled(!exportLocked);
    emit fileBusy(false);
    // A close asked for meanwhile happens now, as it was asked.
    Workspace* closing = std::exchange(closeAfterJob, nullptr);
    // The request was cleared before acting on it, because tabClose below may start a save and
    // record a new one, which clearing later would wipe out. The pointer is only compared until it
    // is found in the list.
    const int index = list.indexOf(closing);
    if (closing != nullptr && index >= 0) {
        if (closeAfterJobHow == deferred_close::ask) {
            // Goes through the whole of tabClose again, so dialogs and unsaved changes are judged
            // as they stand now, not as they were at the request.
            tabClose(index);
        } else if (closeAfterJobHow == deferred_close::without_question) {
            if (closeDueWithoutQuestion(index))
                emit enableStart(!list.isEmpty());
        } else if (ok && closeMustWait(closing)) {
            // A dialog opened meanwhile may work on it. Once saved, the
            // close asks again should the dialog change the workspace.
            closeLater(closing, deferred_close::ask);
        } else if (ok) {
            // The save just succeeded, so no question is needed. After a failed one no branch
            // applies and the tab stays open with its work.
            removeAndClose(index);
            emit enableStart(!list.isEmpty());
        }
    }
    emit fileFinished(ok);
    // onOpen may refuse a file without starting a job, and the loop then tries the next. With A
    // deleted meanwhile and B and C valid, A is dropped, B starts and ends the loop, and C waits
    // for the endFileJob of B.
    while (!openQueue.isEmpty() && !fileJob.running())
        onOpen(openQueue.takeFirst());
}

void WorkspaceTabBar::onCloseCurrentTab()
{
    const int index = tabWidget()->currentIndex();
    // With no tab, currentIndex() is -1 and nothing is emitted.
    if (index >= 0 && index < list.size())
        emit tabCloseRequested(index);
}

void WorkspaceTabBar::onTabCloseRequested(int index)
{
    tabClose(index);
}

int WorkspaceTabBar::askSaveBeforeClose(const QString& text)
{
    using Vel_widgets::Vel_button;
    using Vel_widgets::Vel_icon_id;
    Vel_widgets::Vel_messagebox box(Vel_widgets::Vel_messagebox::Question, QString(),
                                    tr("Do you want to save this workspace?\n%1").arg(text));
    auto* save = new Vel_button(nullptr, Vel_icon_id::save, tr("Save and close"));
    auto* discard = new Vel_button(nullptr, Vel_icon_id::close, tr("Close without save"));
    box.addButton(save, QMessageBox::YesRole);
    box.addButton(discard, QMessageBox::NoRole);
    box.addButton(new Vel_button(nullptr, Vel_icon_id::ban, tr("Cancel")), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() == save)
        return 0;
    if (box.clickedButton() == discard)
        return 1;
    // Ending the box by anything but the two buttons above counts as cancel, so no work is lost by
    // dismissing it.
    return 2;
}

bool WorkspaceTabBar::tabClose(int index)
{
    // An empty list or an index out of range returns true: no tab is left standing that the caller
    // asked to close. The start command is still brought in line with whether workspaces exist.
    if (list.isEmpty()) {
        emit enableStart(false);
        return true;
    }
    qDebug() << this << "::onTabClosedRequest(" << index << ")";
    if (index < 0 || index >= list.size()) {
        emit enableStart(true);
        return true;
    }
    Workspace* ws = list.at(index);
    if (fileJob.running()) {
        // Its file operation reads it, or another one runs: it is closed,
        // as asked now, once that has ended.
        closeAfterJob = ws;
        closeAfterJobHow = deferred_close::ask;
        return false;
    }
    if (closeMustWait(ws)) {
        // A dialog may work on it: it is closed, as asked now, once none
        // may (the question, if any, comes then).
        closeLater(ws, deferred_close::ask);
        return false;
    }
    if (needsSaving(ws)) {
        const int answer = askSaveBeforeClose(tabText(index));
        if (answer == 2)
            return false;
        // "Save and close" saves the workspace of that tab, not the current
        // one; the tab goes once the file is written.
        if (answer == 0) {
            // False when the user gave up choosing a file: no close is then recorded. The job must
            // also still be running, since it is endFileJob that will carry out the close.
            if (saveWorkspace(ws) && fileJob.running()) {
                closeAfterJob = ws;
                closeAfterJobHow = deferred_close::if_saved;
            }
            // False even when the save has started, as the tab is still there at this point.
            return false;
        }
        // The question ran an event loop: the tab may have moved meanwhile.
        index = list.indexOf(ws);
        if (index < 0)
            return false;
    }
    removeAndClose(index);
    // Read after the removal, so closing the last tab sends false.
    emit enableStart(!list.isEmpty());
    return true;
}

bool WorkspaceTabBar::onCloseAllWorkspaces()
{
    if (list.isEmpty())
        return true;
    bool closed = true;
    // Each close that succeeds shifts the next tab to index 0. The first false ends the loop,
    // "Save and close" included: with three tabs and that answer on the second, the first is gone,
    // the second goes once written, and the third stays open.
    while (!list.isEmpty() && closed)
        closed = tabClose(0);
    return list.isEmpty();
}
