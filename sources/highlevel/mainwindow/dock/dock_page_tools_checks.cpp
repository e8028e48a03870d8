/*
 * Compares the workspace's settings with what the device can do, and blocks starting while they
 * conflict. A check reduces the settings to one yes or no and hands it to a small slot, which
 * passes it to showWarning. That method shows or hides the button and updates the start button.
 * The hidden flags of the warning buttons are the only record of a conflict, so hasBlockingWarning
 * reads them back. Pressing a warning asks first, then changes the workspace and, where something
 * was changed, runs the check again instead of hiding the warning directly.
 */
#include "highlevel/mainwindow/dock/dock_page_tools.h"

#include "features/scripting/decoder/decoder.h"
#include "features/varnet/vnt_core.h"
#include "global/workspace_settings/trigger_set.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_modes.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetwidget.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/mainwindow/dock/customdockwidget/decoderdocklistwidget.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/controls/vel_toolbutton.h"
#include "vel_widgets/controls/vel_warningbutton.h"

// The five warnings shown above the sections when the workspace's settings
// cannot go together: a KT that plays signals shown at another rate or
// length, and a device on an external clock (state mode) with decoders or
// triggers that need time. Each check shows or hides its warning; pressing
// a warning offers to put things right.

namespace {

bool isGeneratingKT(kt::opmode mode)
{
    return mode == kt::opmode::gen || mode == kt::opmode::mixed || mode == kt::opmode::gen_once;
}

// Whether a trigger slot's mode needs a time base the external clock does
// not give.
bool isTimeDependentTrigger(const vnt_core& trigger)
{
    // The mode is loaded once, so the whole switch works on a single value even if the trigger is
    // changed meanwhile.
    switch (trigger.mode.load()) {
    case vnt::mode_t::pulse_high:
    case vnt::mode_t::pulse_low:
    case vnt::mode_t::protocol:
        return true;
    case vnt::mode_t::sequence:
        for (std::size_t i = 0; i < trigger.steps.size(); ++i) {
            // One delay step is enough: with steps edge, edge, delay the loop returns true at
            // index 2. A sequence without delays, or with no steps, can run on an external clock.
            if (trigger.steps.get_step(static_cast<std::uint16_t>(i)).is_delay)
                return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace

bool DockPageTools::hasBlockingWarning() const
{
    for (const auto* warning : warningButtons()) {
        // isHidden reflects the button's own flag, not whether it is on screen. A raised warning
        // therefore still blocks while the page around it is not displayed, which isVisible would
        // miss.
        if (!warning->isHidden())
            return true;
    }
    return false;
}

bool DockPageTools::askQuestion(int type, const QString& title, const QString& text)
{
    // The box lives on the stack and owns both buttons through their parent, so the pointer to the
    // Yes button may be compared only before this method returns.
    Vel_widgets::Vel_messagebox box(type, title, text);
    auto* yes = new Vel_widgets::Vel_button(&box, Vel_widgets::Vel_icon_id::check, tr("Yes"));
    box.addButton(yes, QMessageBox::YesRole);
    box.addButton(new Vel_widgets::Vel_button(&box, Vel_widgets::Vel_icon_id::close, tr("No")),
                  QMessageBox::NoRole);
    box.exec();
    // Only a press on Yes gives true; any other way of closing the box counts as a refusal.
    return box.clickedButton() == yes;
}

bool DockPageTools::inStateMode() const
{
    // The null test comes first, so a true result also tells callers that workspace_ can be
    // dereferenced.
    return workspace_ && varnet::state_mode(*workspace_);
}

qint64 DockPageTools::ktGeneratedSamples() const
{
    // The caller must have made sure that there is a workspace. In mixed mode the capture depth is
    // the length that counts: with cap_depth 4000 and gen_depth 1000 the result is 4000, while in
    // other modes it is 1000.
    const kt::config cfg = workspace_->get_device()->get_kt_config();
    return static_cast<qint64>(cfg.mode == kt::opmode::mixed ? cfg.cap_depth : cfg.gen_depth);
}

void DockPageTools::showWarning(Vel_widgets::Vel_warningbutton* warning, bool shown, bool generatorGroup)
{
    // This must be read before setVisible. A hidden warning that is to be shown gives true ==
    // true, a change; a hidden one that stays hidden gives true == false, no change.
    const bool changed = warning->isHidden() == shown;
    warning->setVisible(shown);
    // The trigger warning counts for both groups. Beyond it, a generator check looks at timings
    // and memory, and a state mode check at busses and protocols.
    const bool blocked = !warnTrigger_->isHidden() ||
                         (generatorGroup ? !warnTimings_->isHidden() || !warnMemory_->isHidden()
                                         : !warnBusses_->isHidden() || !warnProtocols_->isHidden());
    if (generatorGroup)
        sbAdd_->setEnabled(!blocked);
    // A run under way keeps its Stop.
    if (blocked && !startStop_->isChecked())
        startStop_->setEnabled(false);
    else if (!blocked && changed && !warningRefresh_) {
        // The warning went: the start/stop button follows the device again.
        warningRefresh_ = true;
        // The flag stops a check that runs inside onReport from calling onReport again. Requiring
        // a change as well keeps repeated checks with the same result from refreshing the button
        // each time.
        onReport();
        warningRefresh_ = false;
    }
}

// Timings.

void DockPageTools::unsureKTSamplingRate(float rate)
{
    if (!workspace_)
        return;
    // Starting from false means that another device, or a KT that only captures, withdraws a
    // warning raised earlier.
    bool incoherent = false;
    if (deviceType() == 3 && isGeneratingKT(workspace_->get_device()->get_kt_config().mode)) {
        // Compared as shown to the user: six significant digits.
        const float devicePeriod = 1.0f / rate;
        const auto shownPeriod =
            static_cast<float>(workspace_->get_device()->get_trs_manager().get_sampling_period());
        // Comparing texts hides differences the user could not see: 1.000001e-8 and 1e-8 both
        // print as 1e-08 and agree, while 1.00001e-8 differs.
        incoherent = QString::number(static_cast<double>(devicePeriod), 'g', 6) !=
                     QString::number(static_cast<double>(shownPeriod), 'g', 6);
    }
    onIncoherentSamplingRate(incoherent);
}

void DockPageTools::onIncoherentSamplingRate(bool incoherent)
{
    showWarning(warnTimings_, incoherent, true);
}

void DockPageTools::onWarningSamplingRate()
{
    if (!askQuestion(
            Vel_widgets::Vel_messagebox::Warning, tr("Timings incoherence"),
            tr("The signals displayed do not reflect device sampling rate. Adjust signals timings to match "
               "device configuration ?")))
        return;
    // Tested after the question, because the box runs its own event loop and the device may have
    // changed before the answer.
    if (deviceType() != 3)
        return;
    Workspace_device* device = workspace_->get_device();
    const std::uint32_t rate = device->get_kt_config().clk;
    trs::manager& transitions = device->get_trs_manager();
    // The signals take the device's period, so a clk of 100000000 gives 1e-8 s. The samples are
    // not touched; only their time base moves.
    transitions.set_sampling_period(1.0 / rate);
    for (std::int64_t channel = 0; channel < device->get_channels_count(); ++channel)
        transitions.set_rescaled(static_cast<std::uint64_t>(channel), true);
    markModified();
    // Emitted after the period and the channel flags are set, so whoever redraws on this signal
    // reads the new timing.
    emit workspace_->signalChanged(true);
    emit workspace_->needUpdateStatusInfo();
    unsureKTSamplingRate(static_cast<float>(rate));
}

// Memory.

void DockPageTools::unsureKTSamples(qint64 count)
{
    if (!workspace_)
        return;
    bool incoherent = false;
    // Sample counts are whole numbers, so they are compared exactly, unlike the sampling periods.
    if (deviceType() == 3 && isGeneratingKT(workspace_->get_device()->get_kt_config().mode))
        incoherent = workspace_->get_device()->get_trs_manager().get_available_samples() != count;
    onIncoherentMemory(incoherent);
}

void DockPageTools::onIncoherentMemory(bool incoherent)
{
    showWarning(warnMemory_, incoherent, true);
}

void DockPageTools::onWarningMemory()
{
    // Adapting resizes the store that the job reads.
    if (heldForJob())
        return;
    if (!askQuestion(
            Vel_widgets::Vel_messagebox::Warning, tr("Memory incoherence"),
            tr("Device generator memory doesn't match displayed signals. Adapt signals to match device "
               "configuration ?")))
        return;
    if (deviceType() != 3)
        return;
    // Uses the same choice of depth as the check, so the resized signals and the count passed to
    // unsureKTSamples agree.
    const qint64 count = ktGeneratedSamples();
    workspace_->get_device()->get_trs_manager().resize(count, true);
    markModified();
    unsureKTSamples(count);
}

// Busses: no bus is known to need time, so nothing raises this warning and
// its answer changes nothing.

void DockPageTools::ensureStateModeBusses() {}

void DockPageTools::onIncoherentModeBusses(bool incoherent)
{
    showWarning(warnBusses_, incoherent, false);
}

void DockPageTools::onWarningStateModeBusses()
{
    askQuestion(
        Vel_widgets::Vel_messagebox::Warning, tr("Mode incoherence"),
        tr("Some busses in this workspace are not compatible with External clock (state mode).\nRemove "
           "incompatible busses?"));
}

// Protocols.

void DockPageTools::ensureStateModeProtocols()
{
    bool incoherent = false;
    if (inStateMode()) {
        const Script_manager& scripts = workspace_->get_device()->get_script_manager();
        // The search stops at the first decoder lacking the state mode capability. Empty entries
        // are skipped, and with no decoders the warning is withdrawn.
        for (int i = 0; i < scripts.decoders_count() && !incoherent; ++i) {
            const auto decoder = scripts.get_decoder(i);
            incoherent = decoder && !decoder->get_descriptor().has_capability(script::capability::state_mode);
        }
    }
    onIncoherentModeProtocols(incoherent);
}

void DockPageTools::onIncoherentModeProtocols(bool incoherent)
{
    showWarning(warnProtocols_, incoherent, false);
}

void DockPageTools::onWarningStateModeProtocols()
{
    if (!askQuestion(Vel_widgets::Vel_messagebox::Warning, tr("Mode incoherence"),
                     tr("Some protocoles in this workspace are not compatible with External clock (state "
                        "mode).\nRemove incompatible protocoles?")))
        return;
    if (!workspace_)
        return;
    // The ids first: each removal changes the manager's list.
    QList<script::id> ids;
    for (const auto& decoder : workspace_->get_device()->get_script_manager().get_decoders()) {
        // The same test as in ensureStateModeProtocols; the two must stay alike, or a decoder
        // could raise the warning without being offered for removal.
        if (decoder && !decoder->get_descriptor().has_capability(script::capability::state_mode))
            ids << decoder->get_id();
    }
    // Each removal asks the user on its own; a kept decoder keeps the warning.
    for (const script::id id : ids)
        removeDecoderFromList(id);
    ensureStateModeProtocols();
}

// Triggers.

void DockPageTools::ensureStateModeTrigger()
{
    bool incompatible = false;
    if (inStateMode()) {
        Workspace_device* device = workspace_->get_device();
        // Either slot is enough to raise the warning, so both have to be free of timing before it
        // goes.
        incompatible =
            isTimeDependentTrigger(device->get_trigger(0)) || isTimeDependentTrigger(device->get_trigger(1));
    }
    onIncompatibleTrigger(incompatible);
}

void DockPageTools::onIncompatibleTrigger(bool incompatible)
{
    // The false leaves sbAdd_ as it is, yet the start button is still held back, since showWarning
    // consults the trigger warning for either group.
    showWarning(warnTrigger_, incompatible, false);
}

void DockPageTools::onWarningStateModeTrigger()
{
    if (!askQuestion(
            Vel_widgets::Vel_messagebox::Warning, tr("Incompatible trigger"),
            tr("Timing related triggers are not compatible with external sampling clock (state-mode).\nDo "
               "you want to disable trigger to continue?")))
        return;
    if (!workspace_)
        return;
    Workspace_device* device = workspace_->get_device();
    // Both slots are cleared, even if only one of them needs time, and their stored trigger sets
    // are then replaced by default ones.
    for (int slot = 0; slot < 2; ++slot)
        device->get_trigger(slot).mode = vnt::mode_t::none;
    for (int slot = 0; slot < 2; ++slot)
        device->set_trigger_set(TriggerSet(), slot);
    markModified();
    const int type = deviceType();
    DockTriggerSection* section = type == 4 || type == 5 || type == 7 ? triggerSectionOf(type) : nullptr;
    if (section) {
        // An editor not opened yet shows the workspace's trigger when it is.
        for (VarnetWidget* editor : {section->editorA, section->editorB}) {
            // Editor A shows slot 0 and editor B slot 1, so each is refreshed from the trigger
            // that was just cleared.
            if (editor)
                editor->actualise(editor == section->editorA ? 0 : 1);
        }
        if (type == 4)
            updateRMxTrigInfo();
        else if (type == 5)
            updateVT7GTrigInfo();
        else
            updateRM5xTrigInfo();
    }
    // The slots are read again, so the warning goes only if both ended in a mode that needs no
    // timing.
    ensureStateModeTrigger();
}
