/*
 * Exercises the page's coherence warnings on demo devices. A test configures a device, runs one
 * check through the probe, and looks at the warning button and at what it blocks: the start button
 * and, for generator warnings, "Add builder". Several tests then press the warning and answer its
 * box, to see that Yes repairs the mismatch while No or Cancel leaves things as they were. Binding
 * a workspace or changing its configuration can run checks by itself, so the helpers and tests
 * take care of which warnings are already up.
 */
#include "checks_fixture.h"

#include "features/scripting/decoder/decoder.h"
#include "features/trs/manager.h"
#include "features/varnet/vnt_core.h"
#include "global/workspace_settings/trigger_set.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/kt/kt_config.h"
#include "hw/rm5/config.h"
#include "vel_widgets/controls/vel_toolbutton.h"

using namespace dock_test;

namespace {

// Adds ready-made device states. Each helper clears the modified flag last, so a later modified()
// reports only what the test itself caused.
class Checks : public ChecksTest
{
protected:
    // The test's KT (made and bound once) set to that mode at 25 MHz,
    // showing signals of that period and length (by default the length the
    // mode plays: the capture count in mixed mode, else the generator's).
    Workspace* kt(kt::opmode mode, double shownPeriod, qint64 shownSamples = -1)
    {
        // These lengths must stay equal to cap_depth and gen_depth below, or the default would
        // itself be a memory mismatch in a mode that plays signals.
        if (shownSamples < 0)
            shownSamples = mode == kt::opmode::mixed ? 1000 : 2000;
        if (!ktWorkspace) {
            ktWorkspace = workspace(kt1_demo);
            bind(ktWorkspace);
        }
        Workspace* ws = ktWorkspace;
        Workspace_device* device = ws->get_device();
        kt::config cfg = device->get_kt_config();
        cfg.mode = mode;
        // At 25 MHz one sample lasts 1 / 25e6 s = 40 ns, so a shown period of 40e-9 agrees with
        // the device and 50e-9, which is 20 MHz, does not.
        cfg.clk = 25000000;
        cfg.cap_depth = 1000;
        cfg.gen_depth = 2000;
        device->set_kt_config(cfg);
        // Set after the configuration, so the shown length and period are those of the case
        // whatever the configuration change did to them.
        device->get_trs_manager().resize(shownSamples, false);
        device->get_trs_manager().set_sampling_period(shownPeriod);
        ws->set_modified(false);
        // The configuration change ran the page's own checks: each case
        // starts from no warning.
        checks().hideAllWarnings();
        return ws;
    }
    // Not owned here: the workspaces vector holds it. Each test gets a new fixture, so this starts
    // out null every time.
    Workspace* ktWorkspace = nullptr;

    // An RM5x sampling on its external clock.
    Workspace* stateModeRM5x()
    {
        // Returned unbound, so a test can add triggers or decoders first and have the page meet
        // them all on binding.
        Workspace* ws = workspace(rm5_demo);
        rm5::config_t cfg = ws->get_device()->get_rm5x_config();
        cfg.ext_clock = 1;
        ws->get_device()->set_rm5x_config(cfg);
        ws->set_modified(false);
        return ws;
    }

    // A VT7G whose master group samples on its external clock.
    Workspace* stateModeVT7G()
    {
        Workspace* ws = workspace(vt7l_demo);
        vt7g::config cfg = ws->get_device()->get_vt7g_config();
        // 1 selects the external clock; the protocols test writes 0 to return to the internal one.
        cfg.master_group().state_clk_mode = static_cast<vt7g::state_clk_mode_t>(1);
        ws->get_device()->set_vt7g_config(cfg);
        ws->set_modified(false);
        return ws;
    }

    // Uses isEnabled(), which unlike ownEnabled is also false when a parent is disabled.
    bool startEnabled() { return checks().startStop()->isEnabled(); }
};

TEST_F(Checks, GeneratingKTComparesTheShownPeriodWithTheDeviceRate)
{
    struct Row
    {
        kt::opmode mode;
        double period;
        bool incoherent;
    };
    // The tolerance row differs from 40 ns by 0.0000001 ns, a few parts in a billion, and must
    // pass: the comparison cannot be an exact one. Capture mode plays nothing, so even 1 ms
    // against 40 ns raises no warning.
    const Row rows[] = {
        {kt::opmode::gen, 40e-9, false},     {kt::opmode::gen, 50e-9, true},
        {kt::opmode::mixed, 50e-9, true},    {kt::opmode::gen_once, 40.0000001e-9, false},
        {kt::opmode::capture, 50e-9, false}, {kt::opmode::capture, 1e-3, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << int(row.mode) << " period " << row.period);
        // Leaves all warnings hidden, so what is seen below comes from the explicit check that
        // follows.
        kt(row.mode, row.period);
        checks().unsureKTSamplingRate(25e6f);
        EXPECT_EQ(shown(checks().timings()), row.incoherent);
        EXPECT_EQ(page().hasBlockingWarning(), row.incoherent);
        EXPECT_EQ(startEnabled(), !row.incoherent);
        EXPECT_EQ(ownEnabled(checks().addBuilder()), !row.incoherent);
        checks().hideAllWarnings();
    }
}

TEST_F(Checks, TimingsAnswerYesSetsTheDevicePeriodAndMarksEveryChannelRescaled)
{
    Workspace* ws = kt(kt::opmode::gen, 50e-9);
    trs::manager& transitions = ws->get_device()->get_trs_manager();
    const auto channels = static_cast<std::uint64_t>(ws->get_device()->get_channels_count());
    // Cleared first, so that finding the marks set at the end proves the Yes answer set them.
    for (std::uint64_t ch = 0; ch < channels; ++ch)
        transitions.set_rescaled(ch, false);
    checks().unsureKTSamplingRate(25e6f);
    ASSERT_TRUE(shown(checks().timings()));
    ASSERT_FALSE(startEnabled());

    {
        // No changes nothing.
        BoxAnswers no({QStringLiteral("No")});
        // The box opens and is answered within this call, so its effects can be checked on the
        // next line.
        checks().timings()->pressed();
        EXPECT_EQ(no.titles, QStringList{QStringLiteral("Timings incoherence")});
        EXPECT_DOUBLE_EQ(transitions.get_sampling_period(), 50e-9);
        EXPECT_TRUE(shown(checks().timings()));
    }
    // Created after the No answer, so the spies count only what Yes emits.
    QSignalSpy changed(ws, QOverload<bool>::of(&Workspace::signalChanged));
    QSignalSpy status(ws, &Workspace::needUpdateStatusInfo);
    BoxAnswers yes({QStringLiteral("Yes")});
    checks().timings()->pressed();
    EXPECT_EQ(yes.texts,
              QStringList{QStringLiteral("The signals displayed do not reflect device sampling rate. "
                                         "Adjust signals timings to match device configuration ?")});
    EXPECT_DOUBLE_EQ(transitions.get_sampling_period(), 1.0 / 25e6);
    // The period is narrowed to float and printed with six significant digits: 1 / 25e6 must still
    // read as 4e-08, with no rounding noise.
    EXPECT_EQ(
        QString::number(static_cast<double>(static_cast<float>(transitions.get_sampling_period())), 'g', 6),
        QStringLiteral("4e-08"));
    for (std::uint64_t ch = 0; ch < channels; ++ch)
        EXPECT_TRUE(transitions.is_rescaled(ch)) << ch;
    // Fatal on purpose: first() below needs at least one recorded signal. More than one is
    // accepted.
    ASSERT_GE(changed.count(), 1);
    EXPECT_EQ(changed.first().first().toBool(), true);
    EXPECT_GE(status.count(), 1);
    EXPECT_FALSE(shown(checks().timings()));
    EXPECT_TRUE(startEnabled());
    EXPECT_TRUE(ownEnabled(checks().addBuilder()));
    EXPECT_TRUE(modified(*ws));
}

TEST_F(Checks, MemoryComparesTheShownLengthWithTheCountTheKTPlays)
{
    // cap_depth 1000, gen_depth 2000: mixed plays the capture count, the
    // generator modes the generator count.
    struct Row
    {
        kt::opmode mode;
        qint64 shown;
        qint64 count;
        bool incoherent;
    };
    // The last two rows have the same numbers, 1000 shown against 2000, and differ only in mode:
    // the generator is flagged, capture is not.
    const Row rows[] = {
        {kt::opmode::mixed, 1000, 1000, false},
        {kt::opmode::gen, 2000, 2000, false},
        {kt::opmode::gen, 1000, 2000, true},
        {kt::opmode::capture, 1000, 2000, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << int(row.mode) << " shown " << row.shown);
        kt(row.mode, 40e-9, row.shown);
        checks().unsureKTSamples(row.count);
        EXPECT_EQ(shown(checks().memory()), row.incoherent);
        EXPECT_EQ(startEnabled(), !row.incoherent);
        EXPECT_EQ(ownEnabled(checks().addBuilder()), !row.incoherent);
        checks().hideAllWarnings();
    }

    // Yes resizes the shown signals to the generator count.
    Workspace* ws = kt(kt::opmode::gen, 40e-9, 1000);
    checks().unsureKTSamples(2000);
    ASSERT_TRUE(shown(checks().memory()));
    BoxAnswers yes({QStringLiteral("Yes")});
    checks().memory()->pressed();
    EXPECT_EQ(yes.titles, QStringList{QStringLiteral("Memory incoherence")});
    EXPECT_EQ(ws->get_device()->get_trs_manager().get_available_samples(), 2000);
    EXPECT_FALSE(shown(checks().memory()));
    EXPECT_TRUE(startEnabled());
}

// Slot A's mode (B without trigger) on a device in state mode.
TEST_F(Checks, TimeDependentTriggersAreIncompatibleWithTheStateMode)
{
    // A default step is an event. Only is_delay makes a step depend on time, which is why the two
    // sequence rows below differ.
    vnt::step_t event;
    vnt::step_t delay;
    delay.is_delay = true;
    struct Row
    {
        vnt::mode_t mode;
        std::vector<vnt::step_t> steps;
        bool incompatible;
    };
    // On an external clock the spacing of samples is not a known time, so pulse widths and delays
    // cannot be measured. Edges, logic changes, bus values and plain event sequences need no time
    // and stay allowed.
    const Row rows[] = {
        {vnt::mode_t::none, {}, false},
        {vnt::mode_t::edge_falling, {}, false},
        {vnt::mode_t::edge_rising, {}, false},
        {vnt::mode_t::logic_change, {}, false},
        {vnt::mode_t::pulse_high, {}, true},
        {vnt::mode_t::pulse_low, {}, true},
        {vnt::mode_t::sequence, {event, event}, false},
        {vnt::mode_t::sequence, {event, delay, event}, true},
        {vnt::mode_t::bus, {}, false},
        {vnt::mode_t::protocol, {}, true},
        {vnt::mode_t::accessory, {}, false},
        {vnt::mode_t::external_rising, {}, false},
        {vnt::mode_t::external_falling, {}, false},
    };
    Workspace* ws = stateModeRM5x();
    bind(ws);
    // A reference to the device's own trigger: the loop edits it in place, without binding again.
    vnt_core& a = ws->get_device()->get_trigger(0);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << int(row.mode) << " steps " << row.steps.size());
        a.mode = row.mode;
        a.steps.assign(row.steps);
        // Warnings are not hidden between rows, so the check must also take one down. After
        // pulse_low raised it, the sequence of two events has to clear it.
        checks().ensureStateModeTrigger();
        EXPECT_EQ(shown(checks().trigger()), row.incompatible);
        EXPECT_EQ(startEnabled(), !row.incompatible);
    }

    // The internal clock accepts any trigger.
    Workspace* internal = workspace(rm5_demo);
    // A pulse trigger would be refused in state mode, so a hidden warning here is due to the clock
    // alone. The first workspace stays alive in the fixture while the page moves to this one.
    internal->get_device()->get_trigger(1).mode = vnt::mode_t::pulse_high;
    bind(internal);
    checks().ensureStateModeTrigger();
    EXPECT_FALSE(shown(checks().trigger()));
}

TEST_F(Checks, TriggerAnswerYesLeavesBothSlotsWithoutTrigger)
{
    Workspace* ws = stateModeRM5x();
    Workspace_device* device = ws->get_device();
    // Slot 0 is compatible and only slot 1 raises the warning, yet Yes must clear both.
    device->get_trigger(0).mode = vnt::mode_t::edge_rising;
    device->get_trigger(1).mode = vnt::mode_t::pulse_high;
    // The trigger set is stored apart from the live trigger, so slot 1 gets the pulse mode in both
    // places and both are checked after the answer.
    TriggerSet pulse;
    pulse.mode = static_cast<quint8>(vnt::mode_t::pulse_high);
    device->set_trigger_set(pulse, 1);
    bind(ws);
    // The page is shared: "Add builder" is as the tests before left it.
    const bool addBuilderBefore = ownEnabled(checks().addBuilder());
    checks().ensureStateModeTrigger();
    ASSERT_TRUE(shown(checks().trigger()));
    EXPECT_FALSE(startEnabled());
    // Not a generator warning: "Add builder" keeps its state.
    EXPECT_EQ(ownEnabled(checks().addBuilder()), addBuilderBefore);

    BoxAnswers yes({QStringLiteral("Yes")});
    checks().trigger()->pressed();
    EXPECT_EQ(yes.titles, QStringList{QStringLiteral("Incompatible trigger")});
    for (int slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(device->get_trigger(slot).mode.load(), vnt::mode_t::none) << slot;
        EXPECT_EQ(device->get_trigger_set(slot).mode, static_cast<quint8>(vnt::mode_t::none)) << slot;
    }
    EXPECT_FALSE(shown(checks().trigger()));
    EXPECT_FALSE(page().hasBlockingWarning());
    EXPECT_TRUE(startEnabled());
}

TEST_F(Checks, ProtocolsWithoutStateModeSupportAreOfferedForRemovalOneByOne)
{
    Workspace* ws = stateModeVT7G();
    const auto plain = scripts(ws).add_decoder(QStringLiteral("plain.js"));
    const auto stated = scripts(ws).add_decoder(QStringLiteral("state.js"));
    ASSERT_TRUE(plain && stated);
    ASSERT_TRUE(stated->get_descriptor().has_capability(script::capability::state_mode));
    bind(ws);
    // The list's refresh on binding checked the decoders already.
    EXPECT_TRUE(shown(checks().protocols()));
    checks().ensureStateModeProtocols();
    EXPECT_TRUE(shown(checks().protocols()));
    EXPECT_FALSE(startEnabled());

    {
        // Yes, then Cancel for the one decoder: it stays, so does the warning.
        BoxAnswers answers({QStringLiteral("Yes"), QStringLiteral("Cancel")});
        // The first box asks about the warning, the second about one decoder. Only plain.js gets a
        // second box, as state.js supports the mode, so two titles are expected and not three.
        checks().protocols()->pressed();
        EXPECT_EQ(answers.titles,
                  (QStringList{QStringLiteral("Mode incoherence"), QStringLiteral("Zelvaro: Protocols")}));
        EXPECT_EQ(answers.texts.value(1), QStringLiteral("Are you sure you want to delete this protocol?"));
        EXPECT_EQ(scripts(ws).decoders_count(), 2);
        EXPECT_TRUE(shown(checks().protocols()));
        EXPECT_FALSE(modified(*ws));
    }
    BoxAnswers answers({QStringLiteral("Yes"), QStringLiteral("Ok")});
    checks().protocols()->pressed();
    EXPECT_EQ(answers.titles.size(), 2);
    ASSERT_EQ(scripts(ws).decoders_count(), 1);
    // With plain.js removed, the supported decoder moves from index 1 to 0.
    EXPECT_EQ(scripts(ws).get_decoder(0), stated);
    EXPECT_FALSE(shown(checks().protocols()));
    EXPECT_TRUE(startEnabled());
    EXPECT_TRUE(modified(*ws));

    // Back to the internal clock: no decoder is incompatible.
    scripts(ws).add_decoder(QStringLiteral("plain.js"));
    // An incompatible decoder was just added back, so the hidden warning below must come from the
    // clock mode and not from an empty list of offenders.
    vt7g::config cfg = ws->get_device()->get_vt7g_config();
    cfg.master_group().state_clk_mode = static_cast<vt7g::state_clk_mode_t>(0);
    ws->get_device()->set_vt7g_config(cfg);
    checks().ensureStateModeProtocols();
    EXPECT_FALSE(shown(checks().protocols()));
}

TEST_F(Checks, ADecoderAddedThroughTheWizardRaisesTheWarningAsItCloses)
{
    Workspace* ws = stateModeVT7G();
    bind(ws);
    // State mode without decoders raises nothing, so the warning awaited later can only come from
    // the decoder the wizard adds.
    ASSERT_FALSE(shown(checks().protocols()));
    checks().onDecoderAdd();
    DecoderWizard* wizard = page().findChild<DecoderWizard*>();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(chooseDecoder(*wizard, QStringLiteral("plain.js")));
    wizard->nextButton()->click();
    // Keeps a box that may come up during the finish from blocking the test; none is required.
    BoxAnswers any({QStringLiteral("No")});
    wizard->finishButton()->click();
    // The warning may follow the click only after further events, hence the wait instead of a
    // direct check.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return shown(checks().protocols()); }));
    EXPECT_EQ(scripts(ws).decoders_count(), 1);
    EXPECT_FALSE(startEnabled());
    // The closed wizard goes before its workspace does.
    QPointer<DecoderWizard> closed = wizard;
    // Deferred deletions normally wait for control to return to the event loop, so they are sent
    // by hand here. The QPointer turns null once the wizard is gone.
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return closed.isNull();
    }));
}

TEST_F(Checks, BussesWarningIsNeverRaisedAndItsAnswerChangesNothing)
{
    Workspace* ws = stateModeVT7G();
    scripts(ws).add_decoder(QStringLiteral("state.js"));
    bind(ws);
    // Both the workspace's signal and the direct check are tried; neither may raise the warning.
    emit ws->bussesUpdated();
    checks().ensureStateModeBusses();
    EXPECT_FALSE(shown(checks().busses()));

    // Forced through the handler, as the check does not raise it. This shows that the warning,
    // once up, still blocks the start button.
    checks().onIncoherentModeBusses(true);
    EXPECT_TRUE(page().hasBlockingWarning());
    EXPECT_FALSE(startEnabled());
    // Yes behaves like No here: the decoder stays, the warning stays and the workspace is
    // unmodified, so only the handler call below takes it down.
    for (const QString& answer : {QStringLiteral("Yes"), QStringLiteral("No")}) {
        BoxAnswers box({answer});
        checks().busses()->pressed();
        EXPECT_EQ(box.titles, QStringList{QStringLiteral("Mode incoherence")});
        EXPECT_EQ(scripts(ws).decoders_count(), 1);
        EXPECT_TRUE(shown(checks().busses()));
        EXPECT_FALSE(modified(*ws));
    }
    checks().onIncoherentModeBusses(false);
    EXPECT_FALSE(page().hasBlockingWarning());
    EXPECT_TRUE(startEnabled());
}

TEST_F(Checks, UnbindingHidesEveryWarning)
{
    Workspace* ws = stateModeRM5x();
    ws->get_device()->get_trigger(0).mode = vnt::mode_t::pulse_low;
    scripts(ws).add_decoder(QStringLiteral("plain.js"));
    bind(ws);
    checks().ensureStateModeTrigger();
    ASSERT_TRUE(shown(checks().trigger()));
    // No protocols check is called here: binding already ran it. Two different warnings are
    // therefore up before the page is unbound.
    ASSERT_TRUE(shown(checks().protocols()));
    bind(nullptr);
    // Covers every blocking warning at once, so one left behind by either check would fail the
    // test.
    EXPECT_FALSE(page().hasBlockingWarning());
}

} // namespace
