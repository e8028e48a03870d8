#include "workspace_fixture.h"

#include "common/no_secrets.h"
#include "features/scripting/builder/builder.h"
#include "features/scripting/decoder/builtin_scripts.h"
#include "features/scripting/decoder/decoder.h"
#include "features/scripting/source.h"
#include "features/trs/iterator.h"
#include "global/app_settings.h"
#include "highlevel/workspace/demo_offer.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"

#include "common/log_capture.h"
#include "common/script_gate.h"
#include "common/thread_count.h"

#include <QDir>
#include <QFile>
#include "common/signal_counter.h"

#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

using namespace workspace_test;

namespace {

// A KT demo that captures `samples`.
void set_capture_depth(Workspace_device& device, std::uint64_t samples)
{
    kt::config config = device.get_kt_config();
    config.cap_depth = samples;
    device.set_kt_config(config);
}

// A KT demo that captures 40,000 samples, the length its signal builders
// build too.
void set_depths(Workspace_device& device)
{
    kt::config config = device.get_kt_config();
    config.cap_depth = 40000;
    config.gen_depth = 40000;
    device.set_kt_config(config);
}

// Settings of their own with the demo offer switched as asked, and an offer
// that only counts its runs.
class DemoCapture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shared_environment();
        ASSERT_TRUE(folder.isValid());
        settings = std::make_unique<AppSettings>(folder.path(), std::make_shared<NoSecrets>());
        previous_settings = AppSettings::global();
        AppSettings::setGlobal(settings.get());
        set_offer_enabled(false);
        previous_offer = demo_offer::install([this](Workspace&) { ++offers; });
    }
    void TearDown() override
    {
        demo_offer::install(previous_offer);
        AppSettings::setGlobal(previous_settings);
    }
    void set_offer_enabled(bool on)
    {
        ZelvaroSet set = settings->getZelvaroSet();
        set.enable_demo_workspace = on;
        settings->setZelvaroSet(set);
    }
    // Starts and waits for the job's last report (the replay reports first),
    // then for the status thread to see the device part idle again: a start
    // before that waits for it.
    static bool run_demo(Workspace& workspace)
    {
        Workspace_device* device = workspace.get_device();
        signal_counter done(device, &Workspace_device::needUpdateStatusInfo);
        workspace.start();
        return test_wait::until_serving_events([&] { return done.count() >= 2; }) &&
               test_wait::until([&] { return device->get_dev_state() == Workspace_device::offline; });
    }

    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings;
    AppSettings* previous_settings = nullptr;
    demo_offer::runner previous_offer;
    std::atomic<int> offers{0};
    box_answers boxes;
};

struct channel_walk
{
    bool increasing = true;
    bool alternating = true;
    std::size_t transitions = 0;
    std::int64_t end = -1;
};

channel_walk walk_channel(const trs::manager& store, std::uint64_t channel)
{
    channel_walk result;
    trs::iterator it = store.get_iterator(channel);
    it.reset(0, 1e9, 0);
    trs::tr previous;
    bool first = true;
    while (true) {
        const trs::tr t = it.next();
        if (!first && t.sample == previous.sample && t.last) {
            break; // the last transition answered again
        }
        if (!first) {
            result.increasing = result.increasing && t.sample > previous.sample;
            result.alternating = result.alternating && t.level != previous.level;
        }
        ++result.transitions;
        previous = t;
        first = false;
        if (t.last && !it.has_next()) {
            break;
        }
    }
    result.end = it.get_end_state().sample;
    return result;
}

TEST_F(DemoCapture, KtDemoFillsEveryChannelToTheDepthWithAlternatingBurstsStatusPreparingStreamingIdle)
{
    Workspace workspace(kt4_demo, nullptr);
    Workspace_device* device = workspace.get_device();
    set_capture_depth(*device, 40000);
    std::mutex states_mutex;
    std::vector<int> states;
    device->get_hw_status().set_observer([&](std::uint8_t state, const std::string&) {
        std::lock_guard<std::mutex> lock(states_mutex);
        states.push_back(state);
    });

    ASSERT_TRUE(run_demo(workspace));

    trs::manager& store = device->get_trs_manager();
    EXPECT_EQ(store.get_available_samples(), 40000);
    EXPECT_DOUBLE_EQ(store.get_sampling_period(), 4e-8);
    std::size_t transitions = 0;
    for (std::uint64_t channel = 0; channel < store.channels_count(); ++channel) {
        const channel_walk walk = walk_channel(store, channel);
        EXPECT_TRUE(walk.increasing) << channel;
        EXPECT_TRUE(walk.alternating) << channel;
        EXPECT_EQ(walk.end, 40000) << channel;
        transitions += walk.transitions;
    }
    // Random bursts, not only the first and the closing transitions.
    EXPECT_GT(transitions, 2 * store.channels_count());
    EXPECT_EQ(device->get_kt_capture_config().cap_depth, 40000u);
    {
        std::lock_guard<std::mutex> lock(states_mutex);
        EXPECT_EQ(states, (std::vector<int>{2, 8, 1}));
    }
    EXPECT_EQ(offers, 0);
    device->get_hw_status().set_observer({});
}

// Each channel's transitions and end.
std::vector<std::vector<std::pair<std::int64_t, int>>> transitions_of(trs::manager& store)
{
    std::vector<std::vector<std::pair<std::int64_t, int>>> channels;
    for (std::uint64_t channel = 0; channel < store.channels_count(); ++channel) {
        trs::channel_store_t writer = store.get_channel_store(channel);
        std::lock_guard<std::mutex> lock(*writer.mutex);
        trs::iterator it(writer.transitions);
        std::vector<std::pair<std::int64_t, int>> list;
        while (it.has_next()) {
            const trs::tr t = it.next();
            list.emplace_back(t.sample, t.level);
        }
        list.emplace_back(writer.transitions->get_last_sample(), -1);
        channels.push_back(list);
    }
    return channels;
}

// A KT in a generator mode plays what the store holds for its outputs: a
// demo run keeps those channels and captures the inputs only (mixed mode).
// A loop plays until it is stopped, a single play ends by itself.
TEST_F(DemoCapture, KtGeneratorModesKeepTheSignalsOfTheOutputs)
{
    struct mode_case
    {
        const char* what;
        kt::opmode mode;
        std::array<std::uint8_t, 4> directions;
        std::vector<int> states;
    };
    const mode_case cases[] = {
        {"mixed, CH1 push-pull and CH2 open drain", kt::opmode::mixed, {1, 2, 0, 0}, {2, 8, 1}},
        {"generator once", kt::opmode::gen_once, {1, 1, 1, 1}, {2, 9, 1}},
        {"generator loop, stopped", kt::opmode::gen, {1, 1, 1, 1}, {2, 9, 1}},
    };
    for (const mode_case& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace workspace(kt4_demo, nullptr);
        Workspace_device* device = workspace.get_device();
        kt::config config = device->get_kt_config();
        config.mode = c.mode;
        config.probe_mode = c.directions;
        config.cap_depth = 40000;
        config.gen_depth = 40000;
        device->set_kt_config(config);
        // The signals built for the outputs: one pulse per channel.
        trs::manager& store = device->get_trs_manager();
        store.reset(1.0 / config.clk, trs::manager::all_channels);
        for (std::uint64_t channel = 0; channel < store.channels_count(); ++channel) {
            trs::channel_store_t writer = store.get_channel_store(channel);
            std::lock_guard<std::mutex> lock(*writer.mutex);
            writer.transitions->add(0, 0);
            writer.transitions->add(1000 * (channel + 1), 1);
            writer.transitions->add(1000 * (channel + 2), 0);
            writer.transitions->set_end(40000, 0);
        }
        const auto built = transitions_of(store);
        std::mutex states_mutex;
        std::vector<int> states;
        device->get_hw_status().set_observer([&](std::uint8_t state, const std::string&) {
            std::lock_guard<std::mutex> lock(states_mutex);
            states.push_back(state);
        });
        const auto seen = [&](std::size_t count) {
            std::lock_guard<std::mutex> lock(states_mutex);
            return states.size() >= count;
        };

        workspace.start();
        if (c.mode == kt::opmode::gen) {
            ASSERT_TRUE(test_wait::until_serving_events([&] { return seen(2); }));
            EXPECT_TRUE(device->has_running_job()) << "a loop plays until it is stopped";
            workspace.abort();
        }
        ASSERT_TRUE(test_wait::until_serving_events([&] { return seen(3) && !device->has_running_job(); }));
        device->get_hw_status().set_observer({});
        EXPECT_EQ(states, c.states);
        const auto after = transitions_of(store);
        for (std::uint64_t channel = 0; channel < store.channels_count(); ++channel) {
            if (c.directions[channel] != 0) {
                EXPECT_EQ(after[channel], built[channel]) << "output " << channel;
            } else {
                const channel_walk walk = walk_channel(store, channel);
                EXPECT_GT(walk.transitions, 4u) << "input " << channel << " holds the capture";
                EXPECT_EQ(walk.end, 40000) << channel;
            }
        }
    }
}

// What a saved workspace holds changes with a capture, not with a pattern
// the device only plays: a capture marks it modified, a generator's run
// leaves it saved. A save made as a capture ends stands for that capture,
// whatever notices of the capture are served after it.
TEST_F(DemoCapture, ACaptureMarksASavedWorkspaceModifiedAPlayedPatternDoesNot)
{
    Workspace workspace(kt4_demo, nullptr);
    Workspace_device* device = workspace.get_device();
    kt::config config = device->get_kt_config();
    config.cap_depth = 40000;
    device->set_kt_config(config);
    const QString file = folder.filePath(QStringLiteral("captured.orbel"));

    // Saved before this thread has served any notice of the capture.
    signal_counter done(device, &Workspace_device::needUpdateStatusInfo);
    workspace.start();
    ASSERT_TRUE(test_wait::until(
        [&] { return done.count() >= 2 && device->get_dev_state() == Workspace_device::offline; }));
    device->get_trs_manager().wait_until_watched();
    ASSERT_TRUE(workspace.saveFile(file));
    QCoreApplication::processEvents();
    EXPECT_TRUE(workspace.get_file_info().saved);

    ASSERT_TRUE(run_demo(workspace));
    EXPECT_TRUE(test_wait::until_serving_events([&] { return !workspace.get_file_info().saved; }));

    // Every channel an output, played once.
    config.mode = kt::opmode::gen_once;
    config.probe_mode = {1, 1, 1, 1};
    config.gen_depth = 40000;
    device->set_kt_config(config);
    ASSERT_TRUE(workspace.saveFile(file));
    const std::uint64_t resets = device->get_trs_manager().get_reset_count();
    workspace.start();
    ASSERT_TRUE(test_wait::until_serving_events(
        [&] { return !device->has_running_job() && device->get_dev_state() == Workspace_device::offline; }));
    device->get_trs_manager().wait_until_watched();
    QCoreApplication::processEvents();
    EXPECT_EQ(device->get_trs_manager().get_reset_count(), resets);
    EXPECT_TRUE(workspace.get_file_info().saved);
}

TEST_F(DemoCapture, OfferRunsOnlyWhenEnabledWithoutDecodersAndNotOnTheExternalClock)
{
    {
        Workspace workspace(kt4_demo, nullptr);
        kt::config config = workspace.get_device()->get_kt_config();
        config.cap_depth = 4000;
        workspace.get_device()->set_kt_config(config);
        ASSERT_TRUE(run_demo(workspace));
        EXPECT_EQ(offers, 0);
        set_offer_enabled(true);
        ASSERT_TRUE(run_demo(workspace));
        EXPECT_EQ(offers, 1);
    }
    // An RM3 on the external clock gets period -1.0 and no offer.
    Workspace rm3(QStringLiteral("6404610-DEMO"), nullptr);
    Workspace_device* device = rm3.get_device();
    rm3::config config = device->get_rm3x_config();
    config.ext_clock = true;
    config.samples = 4000;
    config.post_trig_samples = 3000;
    device->set_rm3x_config(config);
    ASSERT_TRUE(run_demo(rm3));
    EXPECT_EQ(offers, 1);
    EXPECT_DOUBLE_EQ(device->get_trs_manager().get_sampling_period(), -1.0);
    EXPECT_EQ(device->get_trs_manager().get_available_samples(), 4000);

    // So does an RM5 whose sampling-clock source is the external clock.
    Workspace rm5(QStringLiteral("6404620-DEMO"), nullptr);
    Workspace_device* rm5_device = rm5.get_device();
    rm5::config_t rm5_config = rm5_device->get_rm5x_config();
    rm5_config.ext_clock = 1;
    rm5_config.samples = 4000;
    rm5_device->set_rm5x_config(rm5_config);
    EXPECT_FALSE(rm5_device->get_external_clock_mode());
    ASSERT_TRUE(run_demo(rm5));
    EXPECT_EQ(offers, 1);
    EXPECT_DOUBLE_EQ(rm5_device->get_trs_manager().get_sampling_period(), -1.0);
    EXPECT_TRUE(rm5_device->get_external_clock_mode());
}

// A decoder whose script makes demo signals shapes its channel; one that
// only makes demo signals is removed afterwards, on the GUI thread.
TEST_F(DemoCapture, UartDecoderBuildsItsFramesOnItsChannelAndDemoOnlyScriptsGoAfterwards)
{
    script::register_builtin_scripts();
    QFile uart(script::builtin_scripts_folder() + QStringLiteral("uart.js"));
    ASSERT_TRUE(uart.open(QIODevice::ReadOnly));
    const QByteArray text = uart.readAll();
    const QString library = script::library_folder();
    ASSERT_TRUE(QDir().mkpath(library));
    QFile copy(library + QStringLiteral("uart.js"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(text);
    copy.close();
    QFile demo_only(library + QStringLiteral("demo_only.js"));
    ASSERT_TRUE(demo_only.open(QIODevice::WriteOnly));
    demo_only.write("function on_build_demo_signals() {}\n");
    demo_only.close();

    Workspace workspace(kt4_demo, nullptr);
    Workspace_device* device = workspace.get_device();
    set_capture_depth(*device, 2000000);
    Script_manager& manager = device->get_script_manager();
    const auto decoder = manager.add_decoder(QStringLiteral("uart.js")); // on channel 0
    manager.add_decoder(QStringLiteral("demo_only.js"));
    set_offer_enabled(true); // decoders are held: no offer

    ASSERT_TRUE(run_demo(workspace));
    EXPECT_EQ(offers, 0);
    EXPECT_TRUE(test_wait::until_serving_events([&] { return manager.decoders_count() == 1; }));
    EXPECT_EQ(manager.get_decoder(0), decoder);

    // 9600 baud at 25 MHz: every edge of the frames lies on the bit grid.
    const double bit = 25e6 / 9600;
    trs::iterator it = device->get_trs_manager().get_iterator(0);
    it.reset(0, 1e9, 0);
    std::vector<std::int64_t> edges;
    while (true) {
        const trs::tr t = it.next();
        if (!edges.empty() && t.sample == edges.back()) {
            break;
        }
        edges.push_back(t.sample);
        if (t.last) {
            break;
        }
    }
    ASSERT_GT(edges.size(), 100u);
    for (std::size_t i = 2; i + 1 < edges.size(); ++i) {
        const double bits = static_cast<double>(edges[i] - edges[1]) / bit;
        EXPECT_NEAR(bits, std::round(bits), 0.01) << i;
    }
}

using channel_transitions = std::vector<std::pair<std::int64_t, int>>;

channel_transitions transitions_of(const trs::manager& store, std::uint64_t channel)
{
    channel_transitions seen;
    trs::iterator it = store.get_iterator(channel);
    it.reset(0, 1e9, 0);
    while (it.has_next()) {
        const trs::tr t = it.next();
        seen.emplace_back(t.sample, t.level);
    }
    seen.emplace_back(it.get_end_state().sample, it.get_end_state().level);
    return seen;
}

std::vector<channel_transitions> every_channel(const trs::manager& store)
{
    std::vector<channel_transitions> all;
    for (std::uint64_t channel = 0; channel < store.channels_count(); ++channel)
        all.push_back(transitions_of(store, channel));
    return all;
}

bool write_file(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// A signal builder writes the store a capture writes. One that runs when a
// capture starts (here held at a gate after its first half, channel 0 full
// of its transitions) is stopped before the capture touches the store: the
// capture takes every channel whole, as without the builder, and the
// builder's second half never comes.
TEST_F(DemoCapture, ACaptureStartedWhileASignalBuilderRunsStopsItFirstAndIsWhole)
{
    script_gate gate;
    ASSERT_TRUE(gate.valid());
    const QString library = script::library_folder();
    ASSERT_TRUE(QDir().mkpath(library));
    const QString half =
        QStringLiteral("for (var i = 0; i < 10000; i++) Zelvaro.builder_add_samples(0, i % 2, 2);");
    ASSERT_TRUE(write_file(library + QStringLiteral("ahead.js"),
                           (QStringLiteral("function on_build_signals() {") + half +
                            gate.script_statements() + half + QStringLiteral("}"))
                               .toUtf8()));

    Workspace workspace(kt4_demo, nullptr);
    Workspace_device* device = workspace.get_device();
    set_depths(*device);
    ASSERT_TRUE(run_demo(workspace));
    trs::manager& store = device->get_trs_manager();
    const std::vector<channel_transitions> captured = every_channel(store);

    const auto builder = device->get_script_manager().add_builder(QStringLiteral("ahead.js"));
    builder->start(device->get_samples_count(), device->get_sampling_period());
    ASSERT_TRUE(test_wait::until([&] { return gate.reached(); }));
    ASSERT_GT(transitions_of(store, 0).size(), 10000u);

    signal_counter done(device, &Workspace_device::needUpdateStatusInfo);
    workspace.start();
    // A stop does not reach the builder at the gate: it goes on to its next
    // step once the gate opens, and ends there.
    ASSERT_TRUE(gate.open());
    ASSERT_TRUE(test_wait::until_serving_events([&] { return done.count() >= 2; }));
    ASSERT_TRUE(test_wait::until([&] { return device->get_dev_state() == Workspace_device::offline; }));
    EXPECT_FALSE(builder->get_engine().is_running());
    EXPECT_EQ(builder->get_status(), script::status::idle);
    EXPECT_EQ(every_channel(store), captured);
}

// The other order: a signal builder asked to start while a capture runs
// (held at a decoder's demo signals) does not start, as it would write the
// store the capture writes; the script log says why. The capture ends whole,
// and afterwards the builder starts.
TEST_F(DemoCapture, ASignalBuilderAskedToStartWhileACaptureRunsIsRefusedWithALogLine)
{
    script_gate gate;
    ASSERT_TRUE(gate.valid());
    const QString library = script::library_folder();
    ASSERT_TRUE(gate.write_held_demo_decoder(library));
    ASSERT_TRUE(write_file(library + QStringLiteral("high.js"),
                           "function on_build_signals() { Zelvaro.builder_add_samples(0, 1, 40000); }\n"));

    Workspace workspace(kt4_demo, nullptr);
    Workspace_device* device = workspace.get_device();
    set_depths(*device);
    ASSERT_TRUE(run_demo(workspace));
    trs::manager& store = device->get_trs_manager();
    const std::vector<channel_transitions> captured = every_channel(store);
    QStringList log;
    QObject::connect(device, &Workspace_device::script_console_msg,
                     [&log](const QString& text, const QString&, qint64, QtMsgType) { log << text; });
    Script_manager& manager = device->get_script_manager();
    manager.add_decoder(QStringLiteral("held.js"));
    const auto builder = manager.add_builder(QStringLiteral("high.js"));

    signal_counter done(device, &Workspace_device::needUpdateStatusInfo);
    workspace.start();
    ASSERT_TRUE(test_wait::until([&] { return gate.reached(); }));
    EXPECT_TRUE(device->capture_running());
    EXPECT_FALSE(device->start_signal_builder(*builder));
    EXPECT_FALSE(builder->run_in_progress());
    const QString refused = QStringLiteral("not started: a capture is running");
    EXPECT_TRUE(test_wait::until_serving_events([&] { return log.filter(refused).size() == 1; }))
        << log.join(QLatin1Char('\n')).toStdString();

    ASSERT_TRUE(gate.open());
    ASSERT_TRUE(
        test_wait::until_serving_events([&] { return done.count() >= 2 && !device->capture_running(); }));
    EXPECT_EQ(every_channel(store), captured);

    EXPECT_TRUE(device->start_signal_builder(*builder));
    ASSERT_TRUE(builder->wait_for_completion(vel::timeout{test_wait::generous_ms, false}));
    // No change after sample 0, high to the depth.
    EXPECT_EQ(transitions_of(store, 0), (channel_transitions{{40000, 1}}));
    EXPECT_EQ(log.filter(refused).size(), 1);
}

// The flag of an abort given before the signals are made stays set: nothing
// is replayed and the abort is not lost.
TEST_F(DemoCapture, AbortBeforeTheReplayLeavesTheStoreEmptyAndTheRequestSet)
{
    Workspace workspace(kt4_demo, nullptr);
    Workspace_device* device = workspace.get_device();
    device->abort_sequence();
    ASSERT_TRUE(test_wait::until([&] { return device->is_abort_requested(); }));
    device->generate_demo_signals(4e-8, 40000, 0.0);
    EXPECT_TRUE(device->is_abort_requested());
    for (std::uint64_t channel = 0; channel < device->get_trs_manager().channels_count(); ++channel) {
        EXPECT_TRUE(device->get_trs_manager().get_iterator(channel).is_empty()) << channel;
    }
}

// A stop during the replay keeps what was replayed, and no more: the store
// then holds less than the depth asked for, and says so.
TEST_F(DemoCapture, AbortOnceTheReplayRunsKeepsWhatWasReplayed)
{
    Workspace workspace(QStringLiteral("6405733-DEMO"), nullptr);
    Workspace_device* device = workspace.get_device();
    signal_counter done(device, &Workspace_device::needUpdateStatusInfo);
    workspace.start();
    trs::manager& store = device->get_trs_manager();
    // Every channel has had some of the replay (the store holds the time all
    // of them reached).
    ASSERT_TRUE(test_wait::until([&] { return store.get_available_samples() > 0; }));
    workspace.abort();
    EXPECT_TRUE(device->last_run_stopped());
    ASSERT_TRUE(test_wait::until_serving_events([&] { return done.count() >= 2; }));
    const qint64 samples = device->get_vt7g_capture_config().total_samples;
    const qint64 held = store.get_available_samples();
    EXPECT_GT(held, 0);
    EXPECT_LT(held, samples);
    for (std::uint64_t channel = 0; channel < store.channels_count(); ++channel) {
        const channel_walk walk = walk_channel(store, channel);
        EXPECT_TRUE(walk.increasing && walk.alternating) << channel;
        EXPECT_GE(walk.end, held) << channel;
        EXPECT_LE(walk.end, samples) << channel;
    }
    // A second abort while the first is in force starts nothing.
    workspace.abort();
    EXPECT_TRUE(device->is_abort_requested());
}

// A demo Start that comes while the status thread has not yet seen the
// last run end (the device part still counts itself busy) is kept: it runs
// once the state is back to offline, unless a Stop came first.
TEST_F(DemoCapture, StartWhileTheStateIsNotYetOfflineRunsOnceItIsUnlessStopped)
{
    for (const bool stopped_first : {false, true}) {
        SCOPED_TRACE(stopped_first ? "stopped first" : "not stopped");
        Workspace workspace(kt4_demo, nullptr);
        Workspace_device* device = workspace.get_device();
        set_capture_depth(*device, 40000);
        device->get_hw_status().set(hw::state_t::streaming);
        ASSERT_TRUE(test_wait::until([&] { return device->get_dev_state() == Workspace_device::busy; }));
        signal_counter done(device, &Workspace_device::needUpdateStatusInfo);

        workspace.start();
        EXPECT_TRUE(device->is_start_pending());
        EXPECT_FALSE(device->has_running_job());
        if (stopped_first) {
            workspace.abort();
            EXPECT_FALSE(device->is_start_pending());
        }
        device->get_hw_status().set(hw::state_t::idle);
        ASSERT_TRUE(test_wait::until_serving_events([&] {
            return device->get_dev_state() == Workspace_device::offline && !device->has_running_job() &&
                   (stopped_first || done.count() >= 2);
        }));
        // Whatever the status thread reports later starts nothing more.
        device->notify_status();
        ASSERT_TRUE(test_wait::until_serving_events([&] { return !device->has_running_job(); }));
        EXPECT_FALSE(device->is_start_pending());
        EXPECT_EQ(device->get_trs_manager().get_available_samples(), stopped_first ? 0 : 40000);
    }
}

TEST_F(DemoCapture, DeletingTheWorkspaceDuringADemoLeavesNoThread)
{
    Workspace probe(kt4_demo, nullptr); // the process's shared threads start with the first workspace
    const int before = thread_count();
    {
        Workspace workspace(QStringLiteral("6405733-DEMO"), nullptr);
        workspace.start();
        workspace.abort();
    }
    EXPECT_TRUE(test_wait::until([&] { return thread_count() <= before; }));
}

// A stand-in whose pattern-generator pause the test switches.
class pausing_part : public stand_in_part
{
public:
    explicit pausing_part(const workspace_family::context& ctx) : stand_in_part(ctx, false) {}
    bool pattern_paused() const override { return paused; }
    static inline std::atomic<bool> paused{false};
};

std::unique_ptr<workspace_family::part> make_pausing(const workspace_family::context& ctx)
{
    return std::make_unique<pausing_part>(ctx);
}

class Watchers : public ::testing::Test
{
protected:
    void TearDown() override { pausing_part::paused = false; }

    stand_in_family kt{hw::device_t::kt, make_pausing};
    box_answers boxes;
};

TEST_F(Watchers, StatusThreadMapsStatesLogsChangesOnlyAndSeesTheDeviceGo)
{
    auto listed = std::make_unique<listed_device>(kt4_serial.toStdString());
    ASSERT_TRUE(listed->listed);
    // The log outlives the workspace: its status thread logs into it until
    // the workspace has stopped it.
    LogCapture log;
    Workspace workspace(kt4_serial, nullptr);
    Workspace_device* device = workspace.get_device();
    ASSERT_EQ(device->get_dev_state(), Workspace_device::ready);
    signal_counter changed(device, &Workspace_device::status_changed);
    signal_counter drawn(device, qOverload<bool>(&Workspace_device::signalChanged));

    device->get_hw_status().set(hw::state_t::waiting_trigger);
    ASSERT_TRUE(test_wait::until([&] { return device->get_dev_state() == Workspace_device::busy; }));
    ASSERT_TRUE(test_wait::until_serving_events([&] { return changed.count() >= 1 && drawn.count() >= 1; }));
    EXPECT_EQ(log.startingWith(QStringLiteral("status")), QStringList{QStringLiteral("status 4 4")});

    // The same state again: both signals, no line.
    const int changes = changed.count();
    const int draws = drawn.count();
    device->notify_status();
    ASSERT_TRUE(
        test_wait::until_serving_events([&] { return changed.count() > changes && drawn.count() > draws; }));
    EXPECT_EQ(log.startingWith(QStringLiteral("status")).size(), 1);

    listed.reset();
    device->get_hw_status().set(hw::state_t::idle);
    EXPECT_TRUE(test_wait::until([&] { return device->get_dev_state() == Workspace_device::offline; }));
}

TEST_F(Watchers, AbortIsTakenOnceAndASecondAbortStartsNothing)
{
    listed_device listed(kt4_serial.toStdString());
    ASSERT_TRUE(listed.listed);
    Workspace workspace(kt4_serial, nullptr);
    Workspace_device* device = workspace.get_device();
    // The creation job runs until an abort.
    ASSERT_TRUE(test_wait::until([] { return stand_in_part::jobs_started > stand_in_part::jobs_ended; }));
    std::atomic<int> aborting{0};
    std::atomic<int> idle{0};
    device->get_hw_status().set_observer([&](std::uint8_t state, const std::string&) {
        if (state == static_cast<std::uint8_t>(hw::state_t::aborting)) {
            ++aborting;
        }
        if (state == static_cast<std::uint8_t>(hw::state_t::idle)) {
            ++idle;
        }
    });
    workspace.abort();
    workspace.abort();
    ASSERT_TRUE(test_wait::until([&] { return idle.load() == 1; }));
    workspace.abort();
    EXPECT_EQ(aborting, 1);
    EXPECT_EQ(stand_in_part::jobs_started, stand_in_part::jobs_ended);
    device->get_hw_status().set_observer({});
}

TEST_F(Watchers, PausedPatternProgramLogsOnceWithTrue)
{
    Workspace workspace(kt4_serial, nullptr);
    signal_counter changed(workspace.get_device(), &Workspace_device::status_changed);
    LogCapture log;
    pausing_part::paused = true;
    ASSERT_TRUE(
        test_wait::until([&] { return log.startingWith(QStringLiteral("OCI CHANGED")).size() >= 1; }));
    ASSERT_TRUE(test_wait::until_serving_events([&] { return changed.count() >= 1; }));
    EXPECT_EQ(log.startingWith(QStringLiteral("OCI CHANGED")),
              QStringList{QStringLiteral("OCI CHANGED ============================================= true")});
}

} // namespace

namespace {

class StartSequence : public ::testing::Test
{
protected:
    stand_in_family kt{hw::device_t::kt, make_one_slot};
    box_answers boxes;
};

TEST_F(StartSequence, GoneDeviceOffersListedDevicesOfItsModelInOrderUntilOneIsTaken)
{
    listed_device first("6403124A0002");
    listed_device other_model("6401317A0002");
    listed_device second("6403124A0003");
    ASSERT_TRUE(first.listed && other_model.listed && second.listed);
    const QString ask = QStringLiteral("New device %1 detected, would you like to connect it ?");
    Workspace workspace(QStringLiteral("6403124A0009"), nullptr);

    boxes.answer = false;
    workspace.start();
    EXPECT_EQ(boxes.texts(), (std::vector<QString>{ask.arg(QStringLiteral("6403124A0002")),
                                                   ask.arg(QStringLiteral("6403124A0003")),
                                                   QStringLiteral("Logic analyzer device not connected")}));
    EXPECT_EQ(workspace.get_device()->get_serial_number(), "6403124A0009");

    boxes.answer = true;
    workspace.start();
    EXPECT_EQ(boxes.texts().size(), 4u);
    EXPECT_EQ(workspace.get_device()->get_serial_number(), "6403124A0002");
}

} // namespace
