#include "highlevel/mainwindow/dock/dock_page_tools.h"

#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_status.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/controls/vel_toolbutton_editor.h"
#include "vel_widgets/sections/vel_toolbox.h"

#include <QDebug>

// The commands that make a workspace a source of output signals: the
// overlay editor of "Signal Overlay" (draw, apply, discard), the questions
// that switch a KT to generator mode to unlock a section, and the VT7G
// pattern generator. Each ends with the page's section update, which sets
// the start button's generate flag for the new situation.

void DockPageTools::onSignalEditorMenuToggle(bool expanded)
{
    // The page's own expansions and collapses are not the user's.
    if (quiet_)
        return;
    if (expanded) {
        for (Vel_widgets::Vel_toolbox* box : deviceSections())
            setEnabledQuietly(box, false);
        onGenDraw();
    } else {
        for (Vel_widgets::Vel_toolbox* box : deviceSections())
            setEnabledQuietly(box, unlocked());
        if (ovlBox_->isChecked())
            setExpandedQuietly(ovlBox_, false);
        // Collapsing keeps the drawn overlays for later; it only stops editing.
        if (workspace_) {
            Overlay_manager& editor = workspace_->get_device()->get_trs_editor();
            if (editor.is_enabled())
                editor.set_enabled(false);
        }
        updateButtonState();
    }
    if (workspace_)
        emit workspace_->signalChanged(true);
}

void DockPageTools::onGenDraw()
{
    if (!workspace_)
        return;
    Workspace_device* device = workspace_->get_device();
    Overlay_manager& editor = device->get_trs_editor();
    // Refused while an applied overlay is still written: editing stays off
    // and the section closes below.
    if (editor.get_editors().empty()) {
        if (!editor.reset_editors())
            qInfo() << "overlay still being applied, drawing refused";
    } else {
        editor.set_enabled(true);
    }
    const int type = deviceType();
    if (device->get_trs_manager().get_available_samples() == 0 && type >= 2 && type <= 8)
        emit workspace_->signalChanged(true);
    updateButtonState();
    if (!editor.is_enabled())
        setExpandedQuietly(ovlBox_, false);
    else
        updateButtonState();
}

void DockPageTools::onGenBuild()
{
    if (!workspace_)
        return;
    Workspace_device* device = workspace_->get_device();
    if (deviceType() == 3 && device->get_kt_config().mode == kt::opmode::capture &&
        askQuestion(Vel_widgets::Vel_messagebox::Information, tr("Overlay to generator"),
                    tr("Do you wish to set the device in generator mode ?")))
        onModeChanged(1);
    // Applied whatever the answer.
    Overlay_manager& editor = device->get_trs_editor();
    if (editor.is_enabled()) {
        editor.set_tool(Overlay_manager::tool_none);
        editor.stopEdition(false);
        markModified();
    }
    ovlEdit_->setChecked(false);
    ovlDraw_->setChecked(false);
    if (ovlBox_->isChecked())
        setExpandedQuietly(ovlBox_, false);
    updateButtonState();
}

void DockPageTools::onGenExit()
{
    if (workspace_) {
        Overlay_manager& editor = workspace_->get_device()->get_trs_editor();
        if (editor.is_enabled()) {
            editor.set_tool(Overlay_manager::tool_none);
            editor.stopEdition(true);
            ovlEdit_->setChecked(false);
            ovlDraw_->setChecked(false);
            if (ovlBox_->isChecked())
                setExpandedQuietly(ovlBox_, false);
        }
    }
    updateButtonState();
}

bool DockPageTools::askToUnlock(const QString& title)
{
    if (!workspace_ || heldForJob())
        return false;
    const unsigned code = workspace_->get_status()->status_code();
    if (code != Workspace_Status::offline && code != Workspace_Status::ready &&
        code != Workspace_Status::demo)
        return false;
    return askQuestion(Vel_widgets::Vel_messagebox::Information, title,
                       tr("To unlock this feature, you need to switch to Generator mode, continue ?"));
}

void DockPageTools::autoUnlockSignalBuilder()
{
    if (!askToUnlock(tr("Unlock signal builder")))
        return;
    if (deviceType() == 3)
        onModeChanged(1);
    updateButtonState();
    if (!sbBox_->isChecked()) {
        if (unlocked())
            setEnabledQuietly(sbBox_, true);
        sbBox_->setChecked(true);
    }
}

void DockPageTools::autoUnlockSignalEditor()
{
    if (!askToUnlock(tr("Unlock signal editor")))
        return;
    if (deviceType() == 3) {
        onModeChanged(1);
        onGenDraw();
    }
    updateButtonState();
    if (!ovlBox_->isChecked()) {
        if (unlocked())
            setEnabledQuietly(ovlBox_, true);
        ovlBox_->setChecked(true);
    }
}

void DockPageTools::onOCIBuilderMenuToggle(bool expanded)
{
    if (quiet_ || deviceType() != 5)
        return;
    if (expanded) {
        Workspace_device* device = workspace_->get_device();
        vt7g::config cfg = device->get_vt7g_config();
        cfg.oci_builder_active = 1;
        device->set_vt7g_config(cfg);
    } else {
        onOCIBuilderExit();
    }
    updateButtonStateVT7();
}
