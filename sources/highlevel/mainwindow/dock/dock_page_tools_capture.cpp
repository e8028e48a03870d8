#include "highlevel/mainwindow/dock/dock_page_tools.h"

#include "global/app_settings.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/mainwindow/dock/device_info_dialog.h"
#include "highlevel/mainwindow/dock/dock_position.h"
#include "highlevel/mainwindow/dock/item_triggerposition.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/pe6/config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_doublestatebutton.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/controls/vel_toolbutton.h"
#include "vel_widgets/controls/vel_toolbutton_editor.h"
#include "vel_widgets/sections/vel_toolbox.h"

#include <QDebug>
#include <QSignalBlocker>

#include <cmath>
#include <cstdint>

using Vel_widgets::Vel_toolbox;

// Start, stop and abort; shortcuts and server-mode hooks; the locks of the
// page; the trigger position; the menu state; view and annotation buttons.

namespace dock_position {

std::uint64_t wordPostTrigger(std::uint64_t depth, double ratio)
{
    const std::uint32_t depth32 = static_cast<std::uint32_t>(depth);
    const double pre = std::trunc(ratio * static_cast<double>(depth32));
    const std::uint32_t pre32 = static_cast<std::uint32_t>(static_cast<std::uint64_t>(pre)) & ~std::uint32_t{3};
    return static_cast<std::uint32_t>(depth32 - pre32);
}

std::uint64_t floatPostTrigger(std::uint64_t depth, double ratio)
{
    const float df = static_cast<float>(depth);
    const float rf = static_cast<float>(ratio);
    const float product = rf * df;
    const float post = df - product;
    return static_cast<std::uint64_t>(std::trunc(post));
}

} // namespace dock_position

void DockPageTools::onStartStop(bool checked)
{
    if (checked) {
        startCapture();
    } else {
        onAbort();
    }
    if (workspace_)
        startStop_->setDemo(workspace_->get_device()->is_demo());
}

void DockPageTools::onStart()
{
    startCapture();
}

void DockPageTools::startCapture()
{
    if (workspace_)
        workspace_->start();
}

void DockPageTools::abortCapture()
{
    if (workspace_)
        workspace_->abort();
}

void DockPageTools::onAbort()
{
    startStop_->setEnabled(false);
    abortCapture();
}

void DockPageTools::onShortCutStart()
{
    if (startStop_->isChecked() || !startStop_->isEnabled())
        return;
    startCapture();
}

void DockPageTools::onShortCutStop()
{
    if (!startStop_->isChecked() || !startStop_->isEnabled())
        return;
    onAbort();
}

void DockPageTools::onServerStart()
{
    qDebug() << "DockPageTools::onServerStart()";
    onShortCutStart();
}

void DockPageTools::onServerStop()
{
    qDebug() << "DockPageTools::onServerStop()";
    onShortCutStop();
}

void DockPageTools::lockForServerMode(bool en)
{
    if (en == locked_)
        return;
    for (Vel_toolbox* box : allSections())
        setEnabledQuietly(box, !en);
    serverButton_->setVisible(en);
    serverButton_->setChecked(en);
    startStop_->setVisible(!en);
    locked_ = en;
}

void DockPageTools::onButtonServerStop(bool)
{
    tellUser(Vel_widgets::Vel_messagebox::Warning, tr("Disabling Server connection"),
             tr("The server mode will be stopped.") + tr("\nYou can restert srver mode from the Settings options."));
    if (AppSettings* settings = AppSettings::global()) {
        ServerSet set = settings->getServerSet();
        set.enable = false;
        settings->setServerSet(set);
    }
}

void DockPageTools::onLockedForExport(bool en)
{
    // Leaving an export gives back only what server mode does not hold.
    const bool enable = !en && unlocked();
    QList<Vel_toolbox*> boxes = {wsBox_, viewBox_, sbBox_, pgBox_, ovlBox_, annBox_, protoBox_};
    boxes << deviceSections();
    // Disabling collapses a section: those the user had open open again
    // when the export ends, so an export leaves the page as it was.
    if (en && !exportLocked_) {
        openBeforeExport_.clear();
        for (Vel_toolbox* box : boxes) {
            if (box->isChecked())
                openBeforeExport_.append(box);
        }
    }
    exportLocked_ = en;
    for (Vel_toolbox* box : boxes)
        setEnabledQuietly(box, enable);
    if (enable) {
        for (Vel_toolbox* box : openBeforeExport_)
            setExpandedQuietly(box, true);
    }
    if (!en)
        openBeforeExport_.clear();
    startStop_->setEnabled(enable);
}

void DockPageTools::holdForFileJob(bool held)
{
    if (held == fileJobHeld_)
        return;
    fileJobHeld_ = held;
    if (held) {
        // Closing the sections: the workspace keeps which were open. The tab
        // bar had it store them before the job's worker started, which may
        // be writing it now (a run's lock stored them already).
        for (Vel_toolbox* box : allSections())
            setExpandedQuietly(box, false);
        // The frame holds every control and, through their anchors, the
        // bubbles; the contents of closing sections too, which would take
        // keys and clicks until they have faded. Underneath, each control
        // keeps the enabled state that the page's updates go on setting.
        frame_->setEnabled(false);
        return;
    }
    frame_->setEnabled(true);
    // A run's end opens them again.
    if (menuLocked_)
        return;
    // As when a workspace is bound: what it keeps open, then what its mode
    // makes of that (an open pattern generator section makes Start generate).
    readWSMenuState();
    updateButtonState();
    // A section that its mode or the server mode greys stays closed.
    for (Vel_toolbox* box : allSections()) {
        if (!box->isEnabled())
            setExpandedQuietly(box, false);
    }
}

void DockPageTools::lockForLive()
{
    const int type = deviceType();
    if (!workspace_ || type > 8)
        return;
    const auto disable = [this](Vel_toolbox* box) { setEnabledQuietly(box, false); };
    const auto enableUnlessLocked = [this](Vel_toolbox* box) { setEnabledQuietly(box, unlocked()); };
    Vel_toolbox* device = deviceSectionOf(type);
    DockTriggerSection* trigger = triggerSectionOf(type);
    if (!device || !trigger)
        return;
    disable(device);
    disable(trigger->box);
    enableUnlessLocked(protoBox_);
    enableUnlessLocked(annBox_);
    disable(ovlBox_);
    if (type == 3) {
        disable(sbBox_);
        return;
    }
    if (type != 5)
        return;
    if (pgBox_->isChecked()) {
        setEnabledQuietly(pgBox_, true);
        for (QWidget* w : {ociList_, static_cast<QWidget*>(pgAdd_), static_cast<QWidget*>(pgGenerateOnTrigger_),
                           static_cast<QWidget*>(pgExit_)})
            w->setEnabled(false);
        pgResume_->setEnabled(workspace_->get_device()->family().pattern_paused());
    } else {
        disable(pgBox_);
    }
}

void DockPageTools::onTriggerSliderPositionChange(int value)
{
    onTriggerRatioChanged(value * 10.0 / 100.0);
}

void DockPageTools::onTriggerRatioChanged(double ratio)
{
    const int type = deviceType();
    if (!workspace_ || type < 3 || type > 8)
        return;
    Workspace_device* device = workspace_->get_device();
    switch (type) {
    case 3: {
        kt::config cfg = device->get_kt_config();
        cfg.post_trig_depth = dock_position::wordPostTrigger(cfg.cap_depth, ratio);
        device->set_kt_config(cfg);
        break;
    }
    case 4: {
        rm3::config cfg = device->get_rm3x_config();
        cfg.post_trig_samples = dock_position::floatPostTrigger(cfg.samples, ratio);
        device->set_rm3x_config(cfg);
        break;
    }
    case 5: {
        vt7g::config cfg = device->get_vt7g_config();
        cfg.post_trig_samples = dock_position::floatPostTrigger(cfg.total_samples, ratio);
        device->set_vt7g_config(cfg);
        break;
    }
    case 6: {
        pa2::config cfg = device->get_pa2_config();
        cfg.post_trigger_samples = dock_position::wordPostTrigger(cfg.total_samples, ratio);
        device->set_pa2_config(cfg);
        break;
    }
    case 7: {
        rm5::config_t cfg = device->get_rm5x_config();
        cfg.post_trig_samples = dock_position::floatPostTrigger(cfg.samples, ratio);
        device->set_rm5x_config(cfg);
        break;
    }
    case 8: {
        pe6::config_t cfg = device->get_pe6_config();
        cfg.post_trig_samples = static_cast<std::int64_t>(
            dock_position::floatPostTrigger(static_cast<std::uint64_t>(cfg.samples), ratio));
        device->set_pe6_config(cfg);
        break;
    }
    default: break;
    }
    // A new position is a change of the document.
    markModified();
    switch (type) {
    case 3:
    case 6: updateTrigInfo(); break;
    case 4: updateRMxTrigInfo(); break;
    case 5: updateVT7GTrigInfo(); break;
    case 7: updateRM5xTrigInfo(); break;
    case 8: updatePE6TrigInfo(); break;
    default: break;
    }
}

void DockPageTools::readWSMenuState()
{
    if (!workspace_)
        return;
    const ws_menu_state_t state = workspace_->get_ui()->get_menu_state();
    setExpandedQuietly(wsBox_, state.flags[0]);
    for (Vel_toolbox* box : deviceSections())
        setExpandedQuietly(box, state.flags[1]);
    setExpandedQuietly(viewBox_, state.flags[2]);
    setExpandedQuietly(annBox_, state.flags[3]);
    for (DockTriggerSection* s : triggerSections())
        setExpandedQuietly(s->box, state.flags[4]);
    setExpandedQuietly(protoBox_, state.flags[5]);
    setExpandedQuietly(ovlBox_, state.flags[6]);
    setExpandedQuietly(sbBox_, state.flags[7]);
    setExpandedQuietly(pgBox_, state.flags[7]);
    // Restoring shows what the workspace holds: nothing is written back.
    for (DockTriggerSection* s : triggerSections()) {
        const QSignalBlocker blocker(s->position);
        s->position->setValue(state.index);
    }
}

void DockPageTools::writeWSMenuState(Workspace* ws)
{
    // The sections show the bound workspace's state, unless a file job or a
    // run closed them: what the workspace keeps was stored before.
    if (ws && ws == workspace_ && !fileJobHeld_ && !menuLocked_)
        storeMenuState(ws);
}

void DockPageTools::onToolboxResize()
{
    content_->adjustSize();
}

void DockPageTools::updateViewButtonState()
{
    if (workspace_) {
        const int page = static_cast<int>(workspace_->get_ui()->get_splitter_page());
        viewPacket_->setChecked(page == 1);
        viewHex_->setChecked(page == 2);
        viewRaw_->setChecked(page == 3);
    }
    updateAnnotationButtonState();
}

void DockPageTools::updateAnnotationButtonState()
{
    const QSignalBlocker blocker(annShowHide_);
    annShowHide_->setChecked(workspace_ && workspace_->get_ui()->get_annotation_mode());
}

void DockPageTools::onViewClosed()
{
    updateViewButtonState();
}

void DockPageTools::onShowDeviceInfoDialog()
{
    if (!workspace_)
        return;
    qDebug() << "show device info";
    auto* dialog = new DeviceInfoDialog(workspace_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}
