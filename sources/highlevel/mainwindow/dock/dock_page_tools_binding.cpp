/*
 * Keeps the tools page in step with the workspace it is bound to, turning that workspace's status,
 * device type and editing mode into shown, greyed, open or closed sections. workspaceChanged()
 * swaps the signal connections, restores the section layout and then replays the current status.
 * From then on onReport() locks or unlocks the page, while updateButtonState() picks the update
 * method of the device family by type number. The two meet in menuLocked_, which marks that a run
 * has collapsed the sections and that the layout stored in the workspace must not be overwritten.
 * The family methods share helpers that need a bound workspace.
 */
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

#include <QDebug>
#include <QSignalBlocker>

using Vel_widgets::Vel_toolbox;

// Binding the page to the current workspace, following its status, and the
// section states of each device family.

void DockPageTools::initialize(Workspace* ws)
{
    // Nothing has been shown yet, so there is no workspace to leave. The same path as a later tab
    // change does the first binding.
    workspaceChanged(nullptr, ws);
}

// Leaves one workspace and binds another, or none when to is null. The workspace being left is
// taken from workspace_; from is only handed on to the popups and trigger editors.
void DockPageTools::workspaceChanged(Workspace* from, Workspace* to)
{
    // This has to happen while workspace_ still names the old workspace, because
    // writeWSMenuState() ignores any other. Once the pointer moves on, the open sections could no
    // longer be stored for it.
    if (workspace_) {
        rebindConnections(nullptr);
        // A run's lock collapsed the sections: the workspace keeps the menu
        // stored when the run began.
        if (!menuLocked_)
            writeWSMenuState(workspace_);
        trigVT7G_.probeSetList->clear();
    }
    // A section hidden for overlay editing belongs to the workspace left.
    deviceHiddenWhileEditing_ = false;

    // With nothing to bind, the controls are switched off here and the lists are refreshed against
    // a null workspace. updateButtonState() below then gives the sections their empty look.
    if (!to) {
        workspace_ = nullptr;
        menuLocked_ = false;
        for (QWidget* w : {wsSave_, wsSaveAs_, wsExport_, wsDuplicate_})
            w->setEnabled(false);
        startStop_->setEnabled(false);
        startStop_->setDemo(false);
        startStop_->setGenerate(false);
        for (Vel_widgets::Vel_warningbutton* w : warningButtons())
            w->setVisible(false);
        onRefreshList();
    } else {
        // Set before the calls that follow, since onRefreshList(), refillProbeSetList() and the
        // sample check read workspace_ and take no argument.
        workspace_ = to;
        // The lock belonged to the workspace just left. If the new one is capturing, onReport()
        // below locks the page again.
        menuLocked_ = false;
        onRefreshList();
        rebindConnections(to);
        for (QWidget* w : {wsSave_, wsSaveAs_, wsDuplicate_})
            w->setEnabled(unlocked());
        wsExport_->setEnabled(hasSamplesOnEveryChannel() && unlocked());
        startStop_->setDemo(to->get_device()->is_demo());
        refillProbeSetList();
    }

    // Must come before onReport(). For a capturing workspace that report stores the sections as
    // they stand before locking them, so without this step the layout of the previous tab would be
    // saved into the new workspace.
    readWSMenuState();
    onRefreshOverlay();
    onKTCapabilitiesUpdate();
    onReport();
    updateButtonState();

    Workspace* bound = workspace_;
    // A family's popups and trigger editors exist once one was opened.
    const auto rebind = [&](auto* popup) {
        // Popups that were never opened are null and are skipped. The parameter is auto because
        // the popup classes differ and only share the name of this method.
        if (popup)
            popup->workspaceChanged(from, bound);
    };
    rebind(exportWidget_);
    for (DockTriggerSection* s : triggerSections()) {
        rebind(s->editorA);
        rebind(s->editorB);
    }
    rebind(ktInOutWidget_);
    rebind(ktMemoryWidget_);
    rebind(rmxLogicLevelWidget_);
    rebind(rmxInputWidget_);
    rebind(vt7InputWidget_);
    rebind(vt7PeriodWidget_);
    rebind(vt7ThresholdWidget_);
    rebind(vt7SamplingRateWidget_);
    rebind(pa2PeriodWidget_);
    rebind(rm5LogicLevelWidget_);
    rebind(rm5InputWidget_);
    rebind(rm5SamplingRateWidget_);
    rebind(rm5PeriodWidget_);
    rebind(pe6PeriodWidget_);
    rebind(pe6LogicLevelWidget_);
    rebind(pe6SamplingRateWidget_);
    rebind(ovlGridWidget_);
    rebind(sbClearSetWidget_);
    // The script lists were bound by onRefreshList() above. A workspace
    // read from a file, or whose capture ended while another tab was shown,
    // gets its status texts computed here (the sections above now show its
    // settings), never the file's or the other tab's.
    if (bound && bound->get_ui()->take_status_info_refresh())
        onNeedUpdateStatusInfo();
    else
        emit updateSignalInfo();
}

// Drops the connections of the previous workspace and, unless ws is null, makes those of the new
// one. A connection added here must go into the list too, otherwise the page keeps reacting to a
// workspace it has left.
void DockPageTools::rebindConnections(Workspace* ws)
{
    // Each connection is undone on the sender it was made on.
    for (const auto& connection : wsConnections_)
        disconnect(connection);
    // The handles are spent once disconnected. Emptying the list keeps it to the connections of
    // the current workspace, however often tabs change.
    wsConnections_.clear();
    if (!ws)
        return;

    auto& list = wsConnections_;
    Script_manager* scripts = &ws->get_device()->get_script_manager();
    list << connect(ws, &Workspace::report, this, &DockPageTools::onReport);
    list << connect(ws, &Workspace::needUpdateStatusInfo, this, &DockPageTools::onNeedUpdateStatusInfo);
    list << connect(scripts, &Script_manager::oci_list_changed, this, &DockPageTools::updateButtonState);
    list << connect(scripts, &Script_manager::actualise_trigger_gui, this, &DockPageTools::updateButtonState);
    list << connect(ws->get_ui(), &Workspace_UI::needInitStatusInfo, this, &DockPageTools::onNeedInitStatusInfo);
    list << connect(ws, &Workspace::bussesUpdated, this, &DockPageTools::ensureStateModeBusses);
    list << connect(ws, &Workspace::updateToolButtonState, this, &DockPageTools::updateViewButtonState);
    list << connect(ws, &Workspace::needWriteWSMenuState, this, &DockPageTools::writeWSMenuState);
    list << connect(ws, &Workspace::needReadWSMenuState, this, &DockPageTools::readWSMenuState);
    list << connect(ws->get_views(), &Workspace_Views::packetModelChanged, this, &DockPageTools::onPacketModelChanged);
    list << connect(ws->get_views(), &Workspace_Views::hexModelChanged, this, &DockPageTools::onHexModelChanged);
    list << connect(ws->get_views(), &Workspace_Views::rawModelChanged, this, &DockPageTools::onRawModelChanged);
}

// Names a set by the two letters it covers: group 0 gives "Set AB", group 1 gives "Set CD".
// Letters last up to group 12, "Set YZ"; beyond that the arithmetic leaves the alphabet.
QString DockPageTools::probeSetName(int group)
{
    const QChar first(QLatin1Char('A').unicode() + 2 * group);
    const QChar second(QLatin1Char('A').unicode() + 2 * group + 1);
    return tr("Set ") + first + second;
}

// Rebuilds the list from the configured groups of a type 5 device, so row i stands for group i.
// For other types the list is left empty and hidden.
void DockPageTools::refillProbeSetList()
{
    Vel_widgets::Vel_bubblelist* list = trigVT7G_.probeSetList;
    list->clear();
    if (deviceType() != 5) {
        trigVT7G_.probeSet->hide();
        return;
    }
    const std::size_t sets = workspace_->get_device()->get_vt7g_config().groups.size();
    for (std::size_t i = 0; i < sets; ++i)
        list->addItem(probeSetName(static_cast<int>(i)), true);
    // A single set leaves nothing to choose, so the selector is hidden.
    trigVT7G_.probeSet->setVisible(sets != 1);
}

// Rebinds the script lists, the export popup and the existing trigger editors to workspace_, which
// may be null. The caller must have set workspace_ first.
void DockPageTools::onRefreshList()
{
    initializeScriptLists(workspace_);
    exportWidget_->workspaceChanged(nullptr, workspace_);
    for (DockTriggerSection* s : triggerSections()) {
        for (VarnetWidget* editor : {s->editorA, s->editorB}) {
            if (editor)
                editor->workspaceChanged(nullptr, workspace_);
        }
    }
    ensureStateModeProtocols();
}

// Goes by one count, the available samples, and is false without a workspace. It gates the export
// button and the annotation section, and the overlay section outside overlay editing.
bool DockPageTools::hasSamplesOnEveryChannel() const
{
    return workspace_ && workspace_->get_device()->get_trs_manager().get_available_samples() > 0;
}

QList<Vel_widgets::Vel_warningbutton*> DockPageTools::warningButtons() const
{
    return {warnTimings_, warnMemory_, warnBusses_, warnProtocols_, warnTrigger_};
}

// Sets the button both ways: a blocking warning switches it off, and its absence switches it on. A
// caller that wants the button off for another reason must do so afterwards.
void DockPageTools::enableStartUnlessWarned()
{
    startStop_->setEnabled(!hasBlockingWarning());
}

// Status reports.

void DockPageTools::onReport()
{
    if (!workspace_) {
        if (startStop_->isChecked())
            startStop_->setChecked(false);
        return;
    }
    wsExport_->setEnabled(hasSamplesOnEveryChannel() && unlocked());
    Workspace_Status* status = workspace_->get_status();
    const unsigned code = status->status_code();
    qDebug() << "onReport" << Workspace_Status::status_text(code) << status->get_status_detail();

    // Gathers whether the start button should look pressed, and is applied once after the switch.
    // An error counts as pressed and keeps the page locked, just like the busy states around it.
    bool checked = false;
    switch (code) {
    case Workspace_Status::loading:
    case Workspace_Status::waiting_trigger:
    case Workspace_Status::collecting:
    case Workspace_Status::downloading:
    case Workspace_Status::uploading:
    case Workspace_Status::configuring:
    case Workspace_Status::parsing:
    case Workspace_Status::decoding:
    case Workspace_Status::updating:
    case Workspace_Status::error:
        lockMenu(true);
        checked = true;
        break;
    // lockMenu(false) runs the family update, which may enable the start button. Switching it off
    // has to come second, or an offline device could be started.
    case Workspace_Status::offline:
        lockMenu(false);
        startStop_->setEnabled(false);
        break;
    case Workspace_Status::ready:
        lockMenu(false);
        // A visible coherence warning keeps the run blocked.
        enableStartUnlessWarned();
        break;
    // Here the family update inside lockMenu(false) runs last, so what it decides about the start
    // button stands.
    case Workspace_Status::demo:
        enableStartUnlessWarned();
        lockMenu(false);
        break;
    case Workspace_Status::generating:
    case Workspace_Status::waiting_next_trigger:
    case Workspace_Status::live:
        // lockForLive() does not store the layout itself, so it is stored first, before sections
        // collapse. That lock differs from lockMenu(true) in leaving protocols and annotations
        // usable while data keeps coming.
        rememberMenuBeforeLock();
        lockForLive();
        checked = true;
        break;
    case Workspace_Status::aborting:
        // An abort is already under way, so a second click is ruled out until a later report
        // enables the button again. It stays checked because the run has not ended yet.
        startStop_->setEnabled(false);
        lockMenu(true);
        checked = true;
        break;
    default: break;
    }
    // setChecked() emits no clicked(): a report never starts or aborts a run.
    if (startStop_->isChecked() != checked)
        startStop_->setChecked(checked);
}

// Greys the sections for a run, or gives them back after it. Does nothing without a workspace or
// for types outside 2 to 8.
void DockPageTools::lockMenu(bool lock)
{
    const int type = deviceType();
    if (!workspace_ || type < 2 || type > 8)
        return;
    if (!lock) {
        // Remembered because unlocked states also end up here. Only a real end of a lock restores
        // the stored layout; otherwise a repeated ready report would undo what the user has opened
        // or closed since.
        const bool wasLocked = menuLocked_;
        menuLocked_ = false;
        // Enables these controls wholesale before the family update below, which then switches
        // pgAdd_ off again if a builder already exists. In the opposite order that rule would be
        // lost.
        if (type == 5) {
            for (QWidget* w : patternGeneratorControls())
                w->setEnabled(true);
            pgResume_->setEnabled(workspace_->get_device()->family().pattern_paused());
        }
        // Unlocking goes through the family method because which sections are usable depends on
        // the mode, the samples and overlay editing, so enabling them all would be wrong.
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
        // Disabling collapsed the sections: they open again as they were
        // before the run.
        if (wasLocked)
            readWSMenuState();
        return;
    }

    // Has to precede the first disable, which already collapses a section and would spoil the
    // stored layout.
    rememberMenuBeforeLock();
    const auto disable = [this](Vel_toolbox* box) { setEnabledQuietly(box, false); };
    disable(deviceSectionOf(type));
    disable(triggerSectionOf(type)->box);
    disable(protoBox_);
    disable(annBox_);
    disable(ovlBox_);
    if (type == 3)
        disable(sbBox_);
    if (type == 7 || type == 8)
        disable(pgBox_);
    // An open pattern generator section stays enabled and only its controls are greyed, so that
    // resuming remains possible while the pattern is paused. A closed one is disabled as a whole.
    if (type == 5) {
        if (pgBox_->isChecked()) {
            for (QWidget* w : patternGeneratorControls())
                w->setEnabled(false);
            pgResume_->setEnabled(workspace_->get_device()->family().pattern_paused());
        } else {
            disable(pgBox_);
        }
    }
}

void DockPageTools::rememberMenuBeforeLock()
{
    // Disabling collapses the sections: the expansion the user had is kept
    // in the workspace once, when the run begins, and comes back at its end.
    if (!menuLocked_)
        storeMenuState(workspace_);
    // From here on writeWSMenuState() refuses to store. The further reports of the same run also
    // skip the store above, which would now save collapsed sections.
    menuLocked_ = true;
}

// The controls that are switched together around a run. pgResume_ is left out on purpose, as
// callers set it from pattern_paused() instead.
QList<QWidget*> DockPageTools::patternGeneratorControls() const
{
    return {ociList_, pgAdd_, pgGenerateOnTrigger_, pgExit_};
}

// Section states.

void DockPageTools::updateButtonState()
{
    if (!workspace_) {
        startStop_->setEnabled(false);
        warnMemory_->hide();
        warnTimings_->hide();
        warnBusses_->hide();
        // The workspace section is the one left usable and open when nothing is bound, unless
        // server mode holds the page. The shared trigger section and the general ones stay visible
        // but greyed.
        setSectionState(wsBox_, true, unlocked());
        setExpandedQuietly(wsBox_, unlocked());
        for (Vel_toolbox* box : deviceSections())
            hideSection(box);
        for (DockTriggerSection* s : {&trigRMx_, &trigVT7G_, &trigRM5x_, &trigPE6_})
            hideSection(s->box);
        for (Vel_toolbox* box : {trigSingle_.box, protoBox_, viewBox_, annBox_, ovlBox_, sbBox_})
            setSectionState(box, true, false);
        hideSection(pgBox_);
        onRefreshOverlay();
        updateViewButtonState();
        content_->adjustSize();
        return;
    }

    const int type = deviceType();
    // Hides the warnings a family does not use, before its update decides on the start button. A
    // warning left visible by the previous tab would otherwise block a device it says nothing
    // about. The remaining ones keep their state.
    const auto hideWarnings = [](std::initializer_list<Vel_widgets::Vel_warningbutton*> buttons) {
        for (Vel_widgets::Vel_warningbutton* w : buttons)
            w->hide();
    };
    switch (type) {
    case 0: hideWarnings({warnTimings_, warnMemory_, warnBusses_, warnProtocols_, warnTrigger_}); break;
    case 2:
        hideWarnings({warnTimings_, warnMemory_, warnBusses_, warnProtocols_, warnTrigger_});
        updateButtonStateRM();
        break;
    case 3:
        hideWarnings({warnBusses_, warnProtocols_, warnTrigger_});
        updateButtonStateKT();
        break;
    case 4:
        hideWarnings({warnTimings_, warnMemory_});
        updateButtonStateRMx();
        break;
    case 5:
        hideWarnings({warnTimings_, warnMemory_});
        updateButtonStateVT7();
        break;
    case 6:
        hideWarnings({warnTimings_, warnMemory_, warnBusses_, warnProtocols_, warnTrigger_});
        updateButtonStatePA2();
        break;
    case 7:
        hideWarnings({warnTimings_, warnMemory_});
        updateButtonStateRM5x();
        break;
    case 8:
        hideWarnings({warnTimings_, warnMemory_});
        updateButtonStatePE6();
        break;
    default: break;
    }
    // The sections a run locked stay locked whatever updates them (a
    // capturing workspace made current again, a script list changing).
    if (menuLocked_)
        onReport();
    content_->adjustSize();
}

bool DockPageTools::isEditingOverlay() const
{
    return workspace_ && workspace_->get_device()->get_trs_editor().is_enabled();
}

// First step of the family methods: hides what belongs to other families. It leaves the device
// section of the given type alone, since the editing or working helpers decide on that later. The
// type must have a trigger section, as the result is used unchecked.
void DockPageTools::showFamilySections(int type)
{
    Vel_toolbox* ownDevice = deviceSectionOf(type);
    DockTriggerSection* ownTrigger = triggerSectionOf(type);

    // Reset for every family, so that the generate look does not survive a tab change.
    // updateButtonStateVT7() sets it again when its pattern generator section is open.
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
    if (type == 5)
        setSectionState(pgBox_, true, unlocked());
    else
        hideSection(pgBox_);
    ownTrigger->modeList->setCurrentIndex(workspace_->get_device()->get_trigger_mode() ? 1 : 0);
}

// Layout while the overlay is edited: the given sections are greyed and closed, and the overlay
// section is forced open. Unlike in the working layout, it does not need samples here.
void DockPageTools::showEditingSections(const QList<Vel_toolbox*>& greyed)
{
    const Overlay_manager::tool_t tool = workspace_->get_device()->get_trs_editor().get_tool();
    ovlDraw_->setChecked(tool == Overlay_manager::tool_edit);
    ovlEdit_->setChecked(tool == Overlay_manager::tool_move);
    for (Vel_toolbox* box : greyed) {
        setSectionState(box, true, false);
        setExpandedQuietly(box, false);
    }
    setSectionState(annBox_, true, hasSamplesOnEveryChannel() && unlocked());
    setSectionState(ovlBox_, true, unlocked());
    setExpandedQuietly(ovlBox_, true);
}

// Makes the given sections usable unless server mode holds the page, without opening or closing
// them. With overlayToo false the overlay section keeps whatever state it had.
void DockPageTools::showWorkingSections(const QList<Vel_toolbox*>& usable, bool overlayToo)
{
    for (Vel_toolbox* box : usable)
        setSectionState(box, true, unlocked());
    setSectionState(annBox_, true, hasSamplesOnEveryChannel() && unlocked());
    if (overlayToo)
        setSectionState(ovlBox_, true, hasSamplesOnEveryChannel() && unlocked());
}

void DockPageTools::uncheckOverlayTools()
{
    ovlDraw_->setChecked(false);
    ovlEdit_->setChecked(false);
}

void DockPageTools::showCenterOnTrigger(DockTriggerSection& section)
{
    // Shows the flag stored in trigger set 0. Blocked signals keep this from passing for a user's
    // click.
    const QSignalBlocker blocker(section.center);
    section.center->setChecked(workspace_->get_device()->get_trigger_set(0).center_on_trigger);
}

void DockPageTools::restoreTriggerControls(DockTriggerSection& section, double preTriggerShare)
{
    // The slider shows the configuration; moving it here must not write the
    // configuration back.
    const QSignalBlocker blocker(section.position);
    // The slider has positions 1 to 9, each a tenth of the depth. A share of 0.25 rounds to 3,
    // 0.02 is raised to 1 and 0.97 is cut to 9. Since position 3 reads back as 0.3, letting the
    // signal through would alter a stored 0.25.
    section.position->setValue(qBound(1, qRound(preTriggerShare * 10.0), 9));
}

void DockPageTools::updateButtonStateRM()
{
    showFamilySections(2);
    showCenterOnTrigger(trigSingle_);
    updateViewButtonState();
    updateRMInfo();
    updateTrigInfo();
    const QList<Vel_toolbox*> family = {rmBox_, trigSingle_.box, protoBox_, viewBox_};
    // Overlay editing and capturing exclude each other for this family, so start is off as long as
    // the editor is enabled. The next update after editing ends takes the other branch and
    // restores the sections.
    if (isEditingOverlay()) {
        startStop_->setEnabled(false);
        showEditingSections(family);
    } else {
        enableStartUnlessWarned();
        uncheckOverlayTools();
        showWorkingSections(family, true);
    }
    onRefreshOverlay();
}

void DockPageTools::updateButtonStateKT()
{
    showFamilySections(3);
    Workspace_device* device = workspace_->get_device();
    const kt::config cfg = device->get_kt_config();
    // The list order differs from a plain cast of the mode: capture is entry 0, mixed is entry 2,
    // and any other mode falls on entry 1.
    ktModeList_->setCurrentIndex(cfg.mode == kt::opmode::capture ? 0 : cfg.mode == kt::opmode::mixed ? 2 : 1);
    showCenterOnTrigger(trigSingle_);
    updateViewButtonState();
    // The summary runs the timing and memory checks the start depends on.
    updateKTInfo();
    updateTrigInfo();
    const QList<Vel_toolbox*> family = {ktBox_, trigSingle_.box, protoBox_, viewBox_};
    if (isEditingOverlay()) {
        startStop_->setEnabled(false);
        showEditingSections(family);
        // Handled apart from the family list because, outside editing, its state also depends on
        // the mode.
        setSectionState(sbBox_, true, false);
        setExpandedQuietly(sbBox_, false);
    } else {
        // isHidden() tells whether the warning itself was hidden, regardless of its parents. A
        // test with isVisible() would miss a raised warning inside a closed section and allow the
        // start.
        startStop_->setEnabled(warnTimings_->isHidden() && warnMemory_->isHidden());
        uncheckOverlayTools();
        showWorkingSections(family, true);
        // In pure capture mode this section has no use, so it is greyed and closed but still
        // shown. The other modes make it available.
        if (cfg.mode == kt::opmode::capture) {
            setSectionState(sbBox_, true, false);
            setExpandedQuietly(sbBox_, false);
        } else {
            setSectionState(sbBox_, true, unlocked());
        }
    }
    onRefreshOverlay();
}

void DockPageTools::updateButtonStateRMx()
{
    showFamilySections(4);
    setSectionState(rmxBox_, true, unlocked());
    rmxInputs_->setVisible(workspace_->get_device()->get_model() == hw::model_t::rm3i);
    const QList<Vel_toolbox*> family = {rmxBox_, trigRMx_.box, protoBox_, viewBox_};
    if (isEditingOverlay()) {
        // Unlike most families, this one may start while the overlay is being edited, as long as
        // none of these three warnings is raised.
        startStop_->setEnabled(warnBusses_->isHidden() && warnProtocols_->isHidden() && warnTrigger_->isHidden());
        showEditingSections(family);
    } else {
        enableStartUnlessWarned();
        uncheckOverlayTools();
        showWorkingSections(family, true);
    }
    showCenterOnTrigger(trigRMx_);
    updateViewButtonState();
    updateRMxInfo();
    updateRMxTrigInfo();
    onRefreshOverlay();
}

void DockPageTools::updateButtonStateVT7()
{
    showFamilySections(5);
    Workspace_device* device = workspace_->get_device();
    // Adding is possible only while there is no builder. oci_list_changed leads back here, so the
    // button follows when a script is added or removed.
    pgAdd_->setEnabled(device->get_script_manager().oci_builders_count() == 0);
    {
        const vt7g::config cfg = device->get_vt7g_config();
        const QSignalBlocker blocker(pgGenerateOnTrigger_);
        bool onTrigger = false;
        // The setting is read from the first master group, and without a master the box is
        // unchecked. Signals are blocked so that showing the configuration does not write it.
        for (const vt7g::group_t& group : cfg.groups) {
            if (group.master) {
                onTrigger = group.oci_start_on_trigger;
                break;
            }
        }
        pgGenerateOnTrigger_->setChecked(onTrigger);
    }
    const QList<Vel_toolbox*> family = {vt7Box_, trigVT7G_.box, protoBox_, viewBox_};
    if (isEditingOverlay()) {
        startStop_->setGenerate(false);
        showEditingSections(family);
    } else if (pgBox_->isChecked()) {
        // An open pattern generator section turns the start button into a generate button. The
        // inputs are greyed meanwhile and come back in the branch below once the section is
        // closed.
        startStop_->setGenerate(true);
        showWorkingSections(family, false);
        vt7Inputs_->setEnabled(false);
    } else {
        startStop_->setGenerate(false);
        uncheckOverlayTools();
        showWorkingSections(family, true);
        vt7Inputs_->setEnabled(unlocked());
    }
    showCenterOnTrigger(trigVT7G_);
    updateViewButtonState();
    updateVT7GInfo();
    updateVT7GTrigInfo();
    onRefreshOverlay();
    // Reports set the button during a run; between runs a warning that
    // kept it off (one of the previous tab's, hidden for this family) is
    // gone now.
    const unsigned code = workspace_->get_status()->status_code();
    if (!startStop_->isChecked() && (code == Workspace_Status::ready || code == Workspace_Status::demo))
        enableStartUnlessWarned();
}

void DockPageTools::updateButtonStatePA2()
{
    showFamilySections(6);
    showCenterOnTrigger(trigSingle_);
    updateViewButtonState();
    updatePA2Info();
    // This family shares the single trigger section with types 2 and 3, hence the common trigger
    // summary.
    updateTrigInfo();
    if (isEditingOverlay()) {
        startStop_->setEnabled(false);
        showEditingSections({pa2Box_, trigSingle_.box, protoBox_, viewBox_});
    } else {
        enableStartUnlessWarned();
        uncheckOverlayTools();
        showWorkingSections({pa2Box_, trigSingle_.box, protoBox_, viewBox_}, true);
    }
    onRefreshOverlay();
}

// Variant for types 7 and 8, where the device section disappears during overlay editing instead of
// being greyed.
void DockPageTools::updateEditingHiddenFamily(Vel_toolbox* device, DockTriggerSection& trigger)
{
    if (isEditingOverlay()) {
        startStop_->setEnabled(false);
        // The device section goes while the overlay is edited and comes back
        // as open as it was.
        if (!deviceHiddenWhileEditing_) {
            // Updates can arrive repeatedly during editing. The flag makes only the first one
            // record whether the section was open; a later one would find it already collapsed and
            // record closed.
            deviceHiddenWhileEditing_ = true;
            deviceOpenBeforeEditing_ = device->isChecked();
        }
        setEnabledQuietly(device, false);
        device->setVisible(false);
        showEditingSections({trigger.box, protoBox_, viewBox_});
    } else {
        enableStartUnlessWarned();
        uncheckOverlayTools();
        // Includes the device section, making it visible and enabled again before it is reopened
        // below.
        showWorkingSections({device, trigger.box, protoBox_, viewBox_}, true);
        if (deviceHiddenWhileEditing_) {
            deviceHiddenWhileEditing_ = false;
            // In server mode the section stays closed, and the remembered state is dropped all the
            // same.
            if (unlocked())
                setExpandedQuietly(device, deviceOpenBeforeEditing_);
        }
    }
}

void DockPageTools::updateButtonStateRM5x()
{
    showFamilySections(7);
    rm5Inputs_->setVisible(workspace_->get_device()->get_model() == hw::model_t::rm5i);
    showCenterOnTrigger(trigRM5x_);
    updateViewButtonState();
    updateRM5xInfo();
    updateRM5xTrigInfo();
    // Comes after both summaries, so the start button goes by the warnings as they stand once
    // those have run.
    updateEditingHiddenFamily(rm5Box_, trigRM5x_);
    onRefreshOverlay();
}

void DockPageTools::updateButtonStatePE6()
{
    showFamilySections(8);
    showCenterOnTrigger(trigPE6_);
    updateViewButtonState();
    updatePE6Info();
    updatePE6TrigInfo();
    // Same order as for type 7: summaries first, then the choice between editing and working
    // layout.
    updateEditingHiddenFamily(pe6Box_, trigPE6_);
    onRefreshOverlay();
}

void DockPageTools::onShortCutProtocol()
{
    // A shortcut bypasses the greyed section, so the check is made here. It covers runs that lock
    // the section, server mode and overlay editing, as well as a file job, because a widget inside
    // a disabled frame counts as disabled.
    if (!workspace_ || !protoBox_->isEnabled())
        return;
    // Opens the section first, so that the user sees where the decoder is being added.
    protoBox_->setChecked(true);
    onDecoderAdd();
}
