#include "highlevel/mainwindow/dock/dock_page_tools.h"

#include "global/workspace_settings/trigger_set.h"
#include "highlevel/mainwindow/devicepopups/clear_set_channel_widget.h"
#include "highlevel/mainwindow/devicepopups/device_memory_widget.h"
#include "highlevel/mainwindow/devicepopups/gen_draw_widget.h"
#include "highlevel/mainwindow/devicepopups/kt_inout_widget.h"
#include "highlevel/mainwindow/devicepopups/pa2_capture_period_widget.h"
#include "highlevel/mainwindow/devicepopups/pe6_capture_period_widget.h"
#include "highlevel/mainwindow/devicepopups/pe6_logic_level_widget.h"
#include "highlevel/mainwindow/devicepopups/pe6_sampling_rate_widget.h"
#include "highlevel/mainwindow/devicepopups/rm5x_capture_period_widget.h"
#include "highlevel/mainwindow/devicepopups/rm5x_input_widget.h"
#include "highlevel/mainwindow/devicepopups/rm5x_logic_level_widget.h"
#include "highlevel/mainwindow/devicepopups/rm5x_sampling_rate_widget.h"
#include "highlevel/mainwindow/devicepopups/rmx_input_widget.h"
#include "highlevel/mainwindow/devicepopups/rmx_logic_level_widget.h"
#include "highlevel/mainwindow/devicepopups/vt7g_capture_period_widget.h"
#include "highlevel/mainwindow/devicepopups/vt7g_input_widget.h"
#include "highlevel/mainwindow/devicepopups/vt7g_logic_level_widget.h"
#include "highlevel/mainwindow/devicepopups/vt7g_sampling_rate_widget.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetwidget.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/mainwindow/dock/item_triggerposition.h"
#include "highlevel/mainwindow/splitterview/csvexport/export_to_csv_widget.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_status.h"
#include "highlevel/workspace/workspace_ui.h"
#include "highlevel/workspace/workspace_views.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "vel_widgets/bubbles/vel_bubblelist.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_toolbutton.h"
#include "vel_widgets/controls/vel_toolbutton_editor.h"
#include "vel_widgets/controls/vel_warningbutton.h"
#include "vel_widgets/sections/vel_toolbox.h"

#include <QSignalBlocker>

using Vel_widgets::Vel_toolbox;

namespace {

// The workspace statuses during which the device runs.
bool isBusyStatus(unsigned code)
{
    return code >= Workspace_Status::generating && code <= Workspace_Status::aborting;
}

} // namespace

void DockPageTools::initialize(Workspace* ws)
{
    // The menu as the user left it goes with the workspace being left (and
    // comes back unchanged when the same workspace is bound again).
    if (workspace_)
        storeMenuState(workspace_);
    rebindConnections(ws);
    workspace_ = ws;

    Workspace* previous = nullptr;
    const auto rebind = [&](auto* popup) { popup->workspaceChanged(previous, ws); };
    rebind(exportWidget_);
    rebind(ktMemoryWidget_);
    rebind(ktInOutWidget_);
    rebind(rmxLogicLevelWidget_);
    rebind(rmxInputWidget_);
    rebind(vt7PeriodWidget_);
    rebind(vt7ThresholdWidget_);
    rebind(vt7InputWidget_);
    rebind(vt7SamplingRateWidget_);
    rebind(pa2PeriodWidget_);
    rebind(rm5PeriodWidget_);
    rebind(rm5LogicLevelWidget_);
    rebind(rm5InputWidget_);
    rebind(rm5SamplingRateWidget_);
    rebind(pe6PeriodWidget_);
    rebind(pe6LogicLevelWidget_);
    rebind(pe6SamplingRateWidget_);
    rebind(ovlGridWidget_);
    rebind(sbClearSetWidget_);
    for (DockTriggerSection* s : triggerSections()) {
        rebind(s->editorA);
        if (s->editorB)
            rebind(s->editorB);
    }

    initializeScriptLists(ws);
    refillProbeSetList();
    updateButtonState();
    readWSMenuState();
}

void DockPageTools::workspaceChanged(Workspace*, Workspace* to)
{
    initialize(to);
}

void DockPageTools::rebindConnections(Workspace* ws)
{
    for (const auto& connection : wsConnections_)
        disconnect(connection);
    wsConnections_.clear();
    if (!ws)
        return;

    auto& list = wsConnections_;
    list << connect(ws, &Workspace::needUpdateStatusInfo, this, &DockPageTools::onNeedUpdateStatusInfo);
    list << connect(ws, &Workspace::needReadWSMenuState, this, &DockPageTools::readWSMenuState);
    list << connect(ws, &Workspace::needWriteWSMenuState, this, &DockPageTools::writeWSMenuState);
    list << connect(ws, &Workspace::bussesUpdated, this, &DockPageTools::ensureStateModeBusses);
    list << connect(ws->get_ui(), &Workspace_UI::needInitStatusInfo, this, &DockPageTools::onNeedInitStatusInfo);
    list << connect(ws->get_ui(), &Workspace_UI::updateToolButtonState, this, &DockPageTools::updateViewButtonState);
    list << connect(ws->get_status(), QOverload<>::of(&Workspace_Status::report), this, &DockPageTools::onReport);
    Script_manager* scripts = &ws->get_device()->get_script_manager();
    list << connect(scripts, &Script_manager::oci_list_changed, this, &DockPageTools::onRefreshList);
    list << connect(scripts, &Script_manager::actualise_trigger_gui, this, &DockPageTools::updateButtonState);
    list << connect(ws->get_views(), &Workspace_Views::packetModelChanged, this, &DockPageTools::onPacketModelChanged);
    list << connect(ws->get_views(), &Workspace_Views::hexModelChanged, this, &DockPageTools::onHexModelChanged);
    list << connect(ws->get_views(), &Workspace_Views::rawModelChanged, this, &DockPageTools::onRawModelChanged);
}

void DockPageTools::refillProbeSetList()
{
    Vel_widgets::Vel_bubblelist* list = trigVT7G_.probeSetList;
    list->clear();
    if (deviceType() != 5) {
        trigVT7G_.probeSet->hide();
        return;
    }
    static const char* const pairs[] = {"AB", "CD", "EF"};
    const std::size_t sets = workspace_->get_device()->get_vt7g_config().groups.size();
    for (std::size_t i = 0; i < sets && i < 3; ++i)
        list->addItem(tr("Set ") + QLatin1String(pairs[i]), true);
    trigVT7G_.probeSet->setVisible(sets != 1);
}

void DockPageTools::updateButtonState()
{
    if (!workspace_) {
        startStop_->setEnabled(false);
        startStop_->setDemo(false);
        warnTimings_->hide();
        warnMemory_->hide();
        warnBusses_->hide();
        setSectionState(wsBox_, true, unlocked());
        setExpandedQuietly(wsBox_, unlocked());
        for (Vel_toolbox* box : {trigSingle_.box, protoBox_, viewBox_, annBox_, ovlBox_, sbBox_})
            setSectionState(box, true, false);
        for (Vel_toolbox* box : deviceSections())
            hideSection(box);
        for (DockTriggerSection* s : {&trigRMx_, &trigVT7G_, &trigRM5x_, &trigPE6_})
            hideSection(s->box);
        hideSection(pgBox_);
        onRefreshOverlay();
        updateViewButtonState();
        content_->adjustSize();
        return;
    }

    const int type = deviceType();
    const bool timingsMemory = type == 3;
    const bool stateMode = type == 4 || type == 5 || type == 7 || type == 8;
    if (!timingsMemory) {
        warnTimings_->hide();
        warnMemory_->hide();
    }
    if (!stateMode) {
        warnBusses_->hide();
        warnProtocols_->hide();
        warnTrigger_->hide();
    }
    switch (type) {
    case 2: updateButtonStateRM(); break;
    case 3: updateButtonStateKT(); break;
    case 4: updateButtonStateRMx(); break;
    case 5: updateButtonStateVT7(); break;
    case 6: updateButtonStatePA2(); break;
    case 7: updateButtonStateRM5x(); break;
    case 8: updateButtonStatePE6(); break;
    default: break;
    }
    content_->adjustSize();
}

void DockPageTools::showFamilySections(int type)
{
    Workspace_device* device = workspace_->get_device();
    const bool samples = device->get_trs_manager().get_available_samples() > 0;
    Overlay_manager& editor = device->get_trs_editor();
    const bool editing = editor.is_enabled();
    Vel_toolbox* ownDevice = deviceSectionOf(type);
    DockTriggerSection* ownTrigger = triggerSectionOf(type);

    startStop_->setGenerate(false);
    setSectionState(wsBox_, true, unlocked());
    for (Vel_toolbox* box : deviceSections()) {
        if (box != ownDevice)
            hideSection(box);
    }
    for (DockTriggerSection* s : triggerSections()) {
        if (s != ownTrigger)
            hideSection(s->box);
    }
    if (type != 3)
        hideSection(sbBox_);
    if (type != 5)
        hideSection(pgBox_);

    const QList<Vel_toolbox*> familyBoxes = {ownDevice, ownTrigger->box, protoBox_, viewBox_};
    if (editing) {
        startStop_->setEnabled(false);
        ovlDraw_->setChecked(editor.get_tool() == Overlay_manager::tool_edit);
        ovlEdit_->setChecked(editor.get_tool() == Overlay_manager::tool_move);
        for (Vel_toolbox* box : familyBoxes) {
            setSectionState(box, true, false);
            setExpandedQuietly(box, false);
        }
        setSectionState(annBox_, true, samples && unlocked());
        setSectionState(ovlBox_, true, unlocked());
        setExpandedQuietly(ovlBox_, true);
    } else {
        startStop_->setEnabled(true);
        ovlDraw_->setChecked(false);
        ovlEdit_->setChecked(false);
        for (Vel_toolbox* box : familyBoxes)
            setSectionState(box, true, unlocked());
        setSectionState(annBox_, true, samples && unlocked());
        setSectionState(ovlBox_, true, samples && unlocked());
    }
    {
        const QSignalBlocker blocker(ownTrigger->center);
        ownTrigger->center->setChecked(device->get_trigger_set(0).center_on_trigger);
    }
    ownTrigger->modeList->setCurrentIndex(device->get_trigger_mode() ? 1 : 0);
    startStop_->setDemo(device->is_demo());
}

void DockPageTools::restoreTriggerControls(DockTriggerSection& section, double preTriggerShare)
{
    // The slider shows the configuration; moving it here must not write the
    // configuration back.
    const QSignalBlocker blocker(section.position);
    section.position->setValue(qBound(1, qRound(preTriggerShare * 10.0), 9));
}

void DockPageTools::updateButtonStateRM()
{
    showFamilySections(2);
    updateViewButtonState();
    updateTrigInfo();
}

void DockPageTools::updateButtonStateKT()
{
    showFamilySections(3);
    Workspace_device* device = workspace_->get_device();
    const kt::config cfg = device->get_kt_config();
    startStop_->setGenerate(cfg.mode == kt::opmode::gen || cfg.mode == kt::opmode::mixed ||
                            cfg.mode == kt::opmode::gen_once);
    const int modeIndex = cfg.mode == kt::opmode::capture ? 0 : cfg.mode == kt::opmode::mixed ? 2 : 1;
    ktModeList_->setCurrentIndex(modeIndex);
    const bool editing = device->get_trs_editor().is_enabled();
    setSectionState(sbBox_, true, unlocked() && !editing);
    onRefreshOverlay();
    updateViewButtonState();
    updateKTInfo();
}

void DockPageTools::updateButtonStateRMx()
{
    showFamilySections(4);
    onRefreshOverlay();
    updateViewButtonState();
    updateRMxInfo();
}

void DockPageTools::updateButtonStateVT7()
{
    showFamilySections(5);
    Workspace_device* device = workspace_->get_device();
    const vt7g::config cfg = device->get_vt7g_config();
    setSectionState(pgBox_, true, unlocked() && !device->get_trs_editor().is_enabled());
    for (QWidget* w : {ociList_, static_cast<QWidget*>(pgAdd_), static_cast<QWidget*>(pgGenerateOnTrigger_),
                       static_cast<QWidget*>(pgExit_)})
        w->setEnabled(true);
    pgResume_->setEnabled(device->family().pattern_paused());
    {
        const QSignalBlocker blocker(pgGenerateOnTrigger_);
        bool onTrigger = false;
        for (const vt7g::group_t& group : cfg.groups)
            onTrigger = onTrigger || (group.master && group.oci_start_on_trigger);
        pgGenerateOnTrigger_->setChecked(onTrigger);
    }
    onRefreshOverlay();
    updateViewButtonState();
    updateVT7GInfo();
}

void DockPageTools::updateButtonStatePA2()
{
    showFamilySections(6);
    onRefreshOverlay();
    updateViewButtonState();
    updatePA2Info();
}

void DockPageTools::updateButtonStateRM5x()
{
    showFamilySections(7);
    onRefreshOverlay();
    updateViewButtonState();
    updateRM5xInfo();
}

void DockPageTools::updateButtonStatePE6()
{
    showFamilySections(8);
    onRefreshOverlay();
    updateViewButtonState();
    updatePE6Info();
}

void DockPageTools::onReport()
{
    if (!workspace_)
        return;
    const unsigned code = workspace_->get_status()->status_code();
    const bool busy = isBusyStatus(code);
    startStop_->setChecked(busy);
    // Stop stays possible while the device runs, except while an abort is
    // already under way; nothing starts a device that is not there.
    const bool canPress = code != Workspace_Status::aborting && code != Workspace_Status::offline &&
                          code != Workspace_Status::loading && code != Workspace_Status::updating;
    startStop_->setEnabled(canPress && !(workspace_->get_device()->get_trs_editor().is_enabled() && !busy));
    startStop_->setDemo(workspace_->get_device()->is_demo());
    if (busy != menuLocked_)
        lockMenu(busy);
    if (code == Workspace_Status::generating || code == Workspace_Status::waiting_next_trigger ||
        code == Workspace_Status::live)
        lockForLive();
}

void DockPageTools::lockMenu(bool lock)
{
    menuLocked_ = lock;
    if (lock) {
        // Disabling collapses the sections: the expansion the user had comes
        // back from the menu state when the run ends.
        if (workspace_)
            storeMenuState(workspace_);
        for (Vel_toolbox* box : allSections()) {
            if (box == viewBox_ || box == pgBox_)
                continue;
            setSectionState(box, box->isVisible(), false);
        }
        for (QWidget* w : {ociList_, static_cast<QWidget*>(pgAdd_), static_cast<QWidget*>(pgGenerateOnTrigger_),
                           static_cast<QWidget*>(pgExit_)})
            w->setEnabled(false);
        return;
    }
    updateButtonState();
    readWSMenuState();
}

void DockPageTools::onRefreshList()
{
    if (deviceType() == 5)
        updateButtonStateVT7();
}

void DockPageTools::onShortCutProtocol()
{
    if (workspace_ && protoBox_->isEnabled())
        onDecoderAdd();
}
