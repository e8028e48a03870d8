/*
 * Picks and starts the external program that edits script files, and offers a web page when the
 * "code" command is absent. Both entry points read a fresh ScriptEditorSet through editorSettings
 * on each call, so a changed setting counts from the next call on. openFile does not depend on
 * ensureEditorPresent having run; its return value tells whether a program was started.
 */
#include "highlevel/scripts/manager/outside_editor.h"

#include "global/app_settings.h"
#include "global/app_version.h"
#include "highlevel/scripts/manager/script_dialogs_common.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"

#include <QDebug>
#include <QProcess>
#include <QStandardPaths>

namespace outside_editor {

namespace {

// Falls back to a default-filled set when no global settings object exists, so callers need no
// null check.
ScriptEditorSet editorSettings()
{
    if (AppSettings* settings = AppSettings::global())
        return settings->getScriptEditorSet();
    ScriptEditorSet set;
    set.setDefaults();
    return set;
}

QString codeCommand()
{
    return QStandardPaths::findExecutable(QStringLiteral("code"));
}

} // namespace

QUrl downloadPage()
{
    return QUrl(QStringLiteral("https://code.visualstudio.com/download"));
}

void ensureEditorPresent(QWidget* parent)
{
    if (!editorSettings().ask_atom_at_launch)
        return;
    if (!codeCommand().isEmpty()) {
        qDebug() << "####################################### VSCode exist";
        return;
    }
    Vel_widgets::Vel_messagebox box(
        Vel_widgets::Vel_messagebox::Information, AppVersion::name(),
        QStringLiteral("We recommend using VSCode text editor to edit Zelvaro scripts and "
                       "provide a dedicated plugin for that editor. Would you like to "
                       "install it?"));
    // Passing the flags again keeps the box a window; setParent with a parent alone would embed
    // it.
    box.setParent(parent, box.windowFlags());
    auto* yes = new Vel_widgets::Vel_button(&box, Vel_widgets::Vel_icon_id::check,
                                            QStringLiteral("Yes, check on website"));
    auto* no = new Vel_widgets::Vel_button(&box, Vel_widgets::Vel_icon_id::ban, QStringLiteral("No"));
    box.addButton(yes, QMessageBox::YesRole);
    box.addButton(no, QMessageBox::NoRole);
    box.exec();
    if (box.clickedButton() == yes)
        script_dialogs::openWebPage(downloadPage());
}

bool openFile(const QString& file)
{
    const ScriptEditorSet set = editorSettings();
    QString program;
    if (!set.use_atom_as_editor) {
        qDebug() << "edit script with another editor than VSCode";
        program = set.editor_path;
    } else {
        program = codeCommand();
    }
    // The emptiness test comes first, so an empty path or a missing command gives false without a
    // start attempt.
    const bool started = !program.isEmpty() && QProcess::startDetached(program, {file});
    const char* editor = set.use_atom_as_editor ? "VSCode" : "custom editor";
    qDebug() << editor << (started ? "success" : "failed");
    return started;
}

} // namespace outside_editor
