/*
 * Holds the script form for a wizard page, reaches the script manager through the page's
 * workspace, and looks up or gives up on the chosen script. The public slots pass their arguments
 * to the form unchanged, so the form holds the settings and the page holds only the tie to the
 * wizard.
 */
#include "highlevel/scripts/wizard/common/scriptsettingpage.h"

#include "features/scripting/library.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QDebug>

ScriptSettingPage::ScriptSettingPage(QWidget* parent, Workspace* ws, int page, bool with_directory_paths)
    : QWizardPage(parent), page_ws(ws), form_(new ScriptConfigForm(this, ws, page, with_directory_paths))
{}

ScriptSettingPage::~ScriptSettingPage() = default;

Script_manager& ScriptSettingPage::scripts() const
{
    return page_ws->get_device()->get_script_manager();
}

QString ScriptSettingPage::library_script_path(int idx)
{
    // The list is a copy, so the index is checked against the same list it is read from. With
    // three scripts, 2 is the last valid index; 3 or -1 gives an empty string.
    const std::vector<script::descriptor> scripts = script::library::instance().get_scripts(false);
    if (idx >= 0 && idx < static_cast<int>(scripts.size()))
        return scripts[static_cast<std::size_t>(idx)].file_name;
    return QString();
}

void ScriptSettingPage::give_up(const QString& text)
{
    // Set before the box opens, since exec() runs an event loop in which other code can already
    // ask.
    gave_up = true;
    qWarning().noquote() << text;
    Vel_widgets::Vel_messagebox box(Vel_widgets::Vel_messagebox::Error, tr("Error"), text);
    box.setParent(this, box.windowFlags());
    box.addButton(new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::check, tr("Ok")),
                  QMessageBox::AcceptRole);
    box.exec();
    // Queued so that the wizard is rejected from its event loop, after the page call that led here
    // has returned. A page outside a wizard only shows the message.
    if (wizard())
        QMetaObject::invokeMethod(wizard(), &QWizard::reject, Qt::QueuedConnection);
}

void ScriptSettingPage::onBaudSelector(const QString& id, const QString& item_ch)
{
    form_->onBaudSelector(id, item_ch);
}

void ScriptSettingPage::onUpdateBaudRate(const QString& id, const QString& baudrate)
{
    form_->onUpdateBaudRate(id, baudrate);
}

void ScriptSettingPage::onFileSave(const QString& id, const QString& path_file)
{
    form_->onFileSave(id, path_file);
}

void ScriptSettingPage::onFileLoad(const QString& id, const QString& path_file)
{
    form_->onFileLoad(id, path_file);
}
