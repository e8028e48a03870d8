/*
 * Handles the clicks and signals of the dock's tool page: opening device popups and trigger
 * editors, driving the signal overlay editor, starting the script and decoder wizards, and
 * toggling the data views. A slot first tests the device type or the workspace pointer and does
 * nothing when it does not apply. Popups are then refreshed and shown through their bubble, while
 * configuration changes copy the device's configuration, alter the copy and set it back. The
 * overlay slots work on the current device's overlay manager, and the undo and redo buttons are
 * brought in line with it after a step.
 */
#include "highlevel/mainwindow/dock/dock_page_tools.h"

#include "global/app_settings.h"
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
#include "highlevel/mainwindow/splitterview/csvexport/export_to_csv_widget.h"
#include "highlevel/scripts/wizard/builder/addscriptbuilderwizzard.h"
#include "highlevel/scripts/wizard/decoder/decoderwizard.h"
#include "highlevel/workspace/family_vt7g.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "vel_widgets/bubbles/vel_bubblebox.h"
#include "vel_widgets/bubbles/vel_bubbleinfo.h"
#include "vel_widgets/controls/vel_doublestatebutton.h"
#include "vel_widgets/controls/vel_toolbutton.h"
#include "vel_widgets/controls/vel_toolbutton_editor.h"
#include "vel_widgets/sections/vel_toolbox.h"

// The popup openers, the overlay editor, the generators and the data views.

namespace {

// The openers check the family first, so the popup exists once
// familyPopup() has built it; the check below is a safety net.
template <typename Popup>
void openPopup(Popup* popup, Vel_widgets::Vel_bubblebox* bubble)
{
    if (!popup)
        return;
    // The refresh comes before the bubble shows, so that the popup does not appear with values
    // from an earlier opening.
    popup->actualise();
    bubble->show();
}

void openEditor(VarnetWidget* editor, Vel_widgets::Vel_bubblebox* bubble, int slot)
{
    if (!editor)
        return;
    // The slot tells the editor which trigger to load: 0 for A or for a family's single trigger, 1
    // for B. It has to be passed before the bubble shows.
    editor->actualise(slot);
    bubble->show();
}

} // namespace

void DockPageTools::onVT7GSample()
{
    // familyPopup() is an argument of the guarded call, so it runs only for a matching device
    // type. A click that arrives with another family current asks for no popup at all. The openers
    // below keep to the same order.
    if (deviceType() == 5)
        openPopup(familyPopup(vt7PeriodWidget_), vt7PeriodBubble_);
}

void DockPageTools::onVT7GSamplingRate()
{
    if (deviceType() == 5)
        openPopup(familyPopup(vt7SamplingRateWidget_), vt7SamplingRateBubble_);
}

void DockPageTools::onVT7GThreshold()
{
    if (deviceType() == 5)
        openPopup(familyPopup(vt7ThresholdWidget_), vt7ThresholdBubble_);
}

void DockPageTools::onRM5xSample()
{
    if (deviceType() == 7)
        openPopup(familyPopup(rm5PeriodWidget_), rm5SamplesBubble_);
}

void DockPageTools::onRM5xSamplingRate()
{
    if (deviceType() == 7)
        openPopup(familyPopup(rm5SamplingRateWidget_), rm5SamplingRateBubble_);
}

void DockPageTools::onRM5xLogiclevel()
{
    if (deviceType() == 7)
        openPopup(familyPopup(rm5LogicLevelWidget_), rm5LogicLevelBubble_);
}

void DockPageTools::onRMxLogiclevel()
{
    if (deviceType() == 4)
        openPopup(familyPopup(rmxLogicLevelWidget_), rmxLogicLevelBubble_);
}

void DockPageTools::onKTMemoryOrg()
{
    if (deviceType() == 3)
        openPopup(familyPopup(ktMemoryWidget_), ktMemoryBubble_);
}

void DockPageTools::onPA2Sample()
{
    if (deviceType() == 6)
        openPopup(familyPopup(pa2PeriodWidget_), pa2SamplesBubble_);
}

void DockPageTools::onPE6Sample()
{
    if (deviceType() == 8)
        openPopup(familyPopup(pe6PeriodWidget_), pe6SamplesBubble_);
}

void DockPageTools::onPE6Logiclevel()
{
    if (deviceType() == 8)
        openPopup(familyPopup(pe6LogicLevelWidget_), pe6LogicLevelBubble_);
}

void DockPageTools::onPE6SamplingRate()
{
    if (deviceType() == 8)
        openPopup(familyPopup(pe6SamplingRateWidget_), pe6SamplingRateBubble_);
}

void DockPageTools::onClearSetChannel()
{
    if (deviceType() == 3)
        openPopup(familyPopup(sbClearSetWidget_), sbClearSetBubble_);
}

void DockPageTools::onGenSetting()
{
    const int type = deviceType();
    // The grid popup serves all types from 2 to 8, so it is passed directly and not through
    // familyPopup(). Here the null check in openPopup() is what covers a widget that is not there.
    if (type >= 2 && type <= 8)
        openPopup(ovlGridWidget_, ovlGridBubble_);
}

void DockPageTools::onConfigIO()
{
    // One button serves four families, each with its own popup and bubble. The other types, for
    // instance 2, 6 and 8, reach the default and nothing opens.
    switch (deviceType()) {
    case 3: openPopup(familyPopup(ktInOutWidget_), ktInOutBubble_); break;
    case 4: openPopup(familyPopup(rmxInputWidget_), rmxInputsBubble_); break;
    case 5: openPopup(familyPopup(vt7InputWidget_), vt7InputsBubble_); break;
    case 7: openPopup(familyPopup(rm5InputWidget_), rm5InputsBubble_); break;
    default: break;
    }
}

void DockPageTools::onTriggerBubble()
{
    const int type = deviceType();
    // These three types share the single trigger section, which has one slot only. That is why
    // slot 0 and bubbleA are fixed here, whereas the A and B slots below look their section up by
    // type.
    if (type == 2 || type == 3 || type == 6)
        openEditor(triggerEditor(trigSingle_, 0), trigSingle_.bubbleA, 0);
}

void DockPageTools::onTriggerABubble()
{
    const int type = deviceType();
    // Types 4, 5, 7 and 8 pass, the ones with two trigger slots; 6 lies inside the range but has a
    // single trigger. The test has to stay in step with triggerSectionOf(), because its result is
    // dereferenced below without a null check.
    if (type < 4 || type == 6 || type > 8)
        return;
    // The family's editor, whichever section's button was pressed.
    DockTriggerSection* s = triggerSectionOf(type);
    openEditor(triggerEditor(*s, 0), s->bubbleA, 0);
}

void DockPageTools::onTriggerBBubble()
{
    const int type = deviceType();
    if (type < 4 || type == 6 || type > 8)
        return;
    DockTriggerSection* s = triggerSectionOf(type);
    // The 1 appears twice and must agree with bubbleB: it selects which editor is fetched and
    // which trigger set that editor loads.
    openEditor(triggerEditor(*s, 1), s->bubbleB, 1);
}

void DockPageTools::onExport()
{
    if (!workspace_)
        return;
    // The export widget is given the current workspace at every opening, before actualise(), so
    // that its refresh works on this workspace and not on one from an earlier opening.
    exportWidget_->workspaceChanged(nullptr, workspace_);
    exportWidget_->actualise();
    exportBubble_->show();
}

void DockPageTools::onRMLogiclevel() {}

void DockPageTools::onRMsampleApply(qlonglong)
{
    // No workspace is ever made for this family: the value is dropped.
}

// Signal overlay editor.

void DockPageTools::onGenEdit()
{
    toggleOverlayTool(Overlay_manager::tool_edit, ovlEdit_);
}

void DockPageTools::onGenMove()
{
    toggleOverlayTool(Overlay_manager::tool_move, ovlDraw_);
}

// One overlay tool at a time: choosing one unchecks the other's button, and
// choosing the current one again leaves no tool.
void DockPageTools::toggleOverlayTool(Overlay_manager::tool_t tool, Vel_widgets::Vel_toolbutton_editor* other)
{
    if (!workspace_)
        return;
    Overlay_manager& editor = workspace_->get_device()->get_trs_editor();
    // A disabled editor ends the call before the other button is unchecked, so neither the buttons
    // nor the chosen tool change.
    if (!editor.is_enabled())
        return;
    other->setChecked(false);
    editor.set_tool(editor.get_tool() == tool ? Overlay_manager::tool_none : tool);
}

void DockPageTools::onGenUndo()
{
    if (!workspace_)
        return;
    Overlay_manager& editor = workspace_->get_device()->get_trs_editor();
    // The conditions run left to right: undo() is tried only when the editor is enabled and has a
    // step, and the workspace reports a change only when undo() says it succeeded.
    if (editor.is_enabled() && editor.can_undo() && editor.undo())
        emit workspace_->signalChanged(true);
    // Runs even when nothing was undone. A successful undo can alter both what may be undone and
    // what may be redone, so both buttons are worked out again.
    onRefreshOverlay();
}

void DockPageTools::onGenRedo()
{
    if (!workspace_)
        return;
    Overlay_manager& editor = workspace_->get_device()->get_trs_editor();
    // Mirrors onGenUndo(): a redo that reports failure leaves the workspace's change signal
    // unsent.
    if (editor.is_enabled() && editor.can_redo() && editor.redo())
        emit workspace_->signalChanged(true);
    onRefreshOverlay();
}

void DockPageTools::onShortCutEditorUndo()
{
    // The shortcut goes through the button's slot, so the checks for workspace, enabled editor and
    // available step hold for the keyboard too.
    onGenUndo();
}

void DockPageTools::onShortCutEditorRedo()
{
    onGenRedo();
}

void DockPageTools::onRefreshOverlay()
{
    // Both start as false, so without a workspace, or with a disabled editor, the two buttons end
    // up disabled.
    bool undo = false;
    bool redo = false;
    if (workspace_) {
        Overlay_manager& editor = workspace_->get_device()->get_trs_editor();
        undo = editor.is_enabled() && editor.can_undo();
        redo = editor.is_enabled() && editor.can_redo();
    }
    ovlUndo_->setEnabled(undo);
    ovlRedo_->setEnabled(redo);
}

// Signal builder and pattern generator.

void DockPageTools::onScriptAdd()
{
    if (!workspace_)
        return;
    // The last argument is all that separates this slot from onOCIBuilderAdd(), which opens the
    // same wizard with true.
    AddScriptBuilderWizzard::showAdd(workspace_, this, false);
}

void DockPageTools::onOCIBuilderAdd()
{
    if (!workspace_)
        return;
    AddScriptBuilderWizzard::showAdd(workspace_, this, true);
}

void DockPageTools::onDecoderAdd()
{
    if (!workspace_)
        return;
    // A decoder added without state-mode support shows its warning as soon
    // as the wizard closes.
    DecoderWizard* wizard = DecoderWizard::showAdd(workspace_, this);
    // QDialog emits finished on cancel as well as on accept, so the check runs after either. The
    // connection is made after showAdd() returns, which works only as long as that call does not
    // wait for the dialog to close.
    connect(wizard, &QDialog::finished, this, &DockPageTools::ensureStateModeProtocols);
}

void DockPageTools::onOCIBuilderExit()
{
    // The section collapses whatever the device type is; only the configuration change further
    // down is limited to type 5.
    setExpandedQuietly(pgBox_, false);
    // The section serves VT7G workspaces only; another family's
    // configuration is never asked for.
    if (deviceType() != 5)
        return;
    // workspace_ is used without a null check of its own: the type test above stands in for it, so
    // deviceType() must not answer 5 when there is no workspace. The same holds for the two slots
    // below.
    Workspace_device* device = workspace_->get_device();
    vt7g::config cfg = device->get_vt7g_config();
    cfg.oci_builder_active = 0;
    // cfg is a copy, so the cleared flag reaches the device only through this call.
    device->set_vt7g_config(cfg);
}

void DockPageTools::onStartOCIOnTrigger(bool b)
{
    if (deviceType() != 5)
        return;
    Workspace_device* device = workspace_->get_device();
    vt7g::config cfg = device->get_vt7g_config();
    // The flag is written to every group and not just to the master group, so the groups agree
    // whichever of them is master.
    for (vt7g::group_t& group : cfg.groups)
        group.oci_start_on_trigger = b;
    device->set_vt7g_config(cfg);
    markModified();
}

void DockPageTools::onOCIResume()
{
    if (deviceType() != 5)
        return;
    // The cast is unchecked and valid only because type 5 was established above. Moving it ahead
    // of that test would treat another family's object as a vt7g_part.
    auto& family = static_cast<workspace_family::vt7g_part&>(workspace_->get_device()->family());
    family.core().resume_oci();
}

// Data views.

namespace {

// Shows a page, or hides it when it is the one already showing: asking for hex while hex is up
// gives none, asking for hex while raw is up switches straight to hex. The comparison sits inside
// the callback, so it uses the page current when change_display() runs it. The callback holds a
// plain pointer to the workspace's UI, which must still exist at that moment.
void toggleSplitter(Workspace* ws, ws_splitter_page_t page)
{
    Workspace_UI* ui = ws->get_ui();
    ws->change_display(
        [ui, page] { ui->setSplitter(ui->get_splitter_page() == page ? ws_splitter_page_t::none : page); });
}

} // namespace

// The button's checked state is ignored; the page the workspace shows decides whether this opens
// or closes the view.
void DockPageTools::showHidePV(bool)
{
    if (workspace_)
        toggleSplitter(workspace_, ws_splitter_page_t::packet);
    // Called outside the test, so the view buttons are brought back in line even when there is no
    // workspace and the click changed nothing.
    updateViewButtonState();
}

void DockPageTools::showHideHV(bool)
{
    if (workspace_)
        toggleSplitter(workspace_, ws_splitter_page_t::hex);
    updateViewButtonState();
}

void DockPageTools::showHideDV(bool)
{
    if (workspace_)
        toggleSplitter(workspace_, ws_splitter_page_t::raw);
    updateViewButtonState();
}

void DockPageTools::showHideAV(bool)
{
    if (workspace_)
        toggleSplitter(workspace_, ws_splitter_page_t::fourth);
    updateViewButtonState();
}

void DockPageTools::onPacketModelChanged()
{
    viewPacket_->setHighlight(true);
    // The box's highlight is shared by the three model slots and does not tell which view has
    // news; the highlight on the view's own button does.
    viewBox_->setHighlight(true);
}

void DockPageTools::onHexModelChanged()
{
    viewHex_->setHighlight(true);
    viewBox_->setHighlight(true);
}

void DockPageTools::onRawModelChanged()
{
    viewRaw_->setHighlight(true);
    viewBox_->setHighlight(true);
}

// Small reactions.

void DockPageTools::onKTTargetVoltageWhileDisabled()
{
    // While the start button is checked the notice is left out; it belongs to the unchecked state
    // only.
    if (startStop_->isChecked())
        return;
    // A popup: it holds the keys while it shows and gives them back after.
    ktTargetVoltageInfo_->show();
}

void DockPageTools::onNewMarkChanged(QWidget* w_n_m)
{
    AppSettings* settings = AppSettings::global();
    if (!settings)
        return;
    // The flag is cleared and stored before it is read back below, so using the annotation button
    // updates the box's mark within this same call. For any other widget only the stored flag
    // counts.
    if (w_n_m == annShowHide_) {
        NewMark mark;
        mark.button_showannotation = false;
        settings->actualiseNewMark(mark);
    }
    if (!settings->getNewMarkSet().button_showannotation)
        annBox_->updateMark();
}
