// A KT device from its boot stage to the transitions store: the known signal
// the emulator records must come back from the store with the trigger at its
// sample, a drawn pattern must land in the device's pattern memory, and an
// abort or a device pulled out during the download must leave what arrived.

#include "kt_fixture.h"

#include "hw/driver_exceptions.h"
#include "hw/drivers/ftdi/d2xx_api.h"
#include "hw/kt/kt_pattern.h"

#include <functional>

namespace {

using namespace kt_test;
using capture_test::channel_timeline;
using capture_test::describe;
using capture_test::read_channel;

// The ring of the small capture: 1024 + 1 words, 513 pre-trigger words, the
// stream carrying words 0 to 1023.
constexpr std::int64_t ring_words = 1025;
constexpr std::int64_t stream_samples = 4096;
constexpr std::int64_t pre_trigger_words = 513;
constexpr std::int64_t post_trigger_words = 513;

// Where a capture lands: the trigger sample of the signal is at ring word
// trigger_word. The device's newest word is the trigger's report word plus
// post_trigger_words - 1; the oldest follows it in the ring. The stream
// leaves out the ring's top word (1024), so the store holds the signal
// without those four samples unless they are the oldest or the newest.
struct placement
{
    std::int64_t trigger_sample;
    std::int64_t trigger_word;

    std::int64_t report_word() const { return trigger_sample % 4 != 0 ? trigger_word : trigger_word - 1; }
    std::int64_t oldest_word() const
    {
        return ((report_word() + post_trigger_words) % ring_words + ring_words) % ring_words;
    }
    // The signal sample of ring word w's first sample.
    std::int64_t sample_of_word(std::int64_t w) const
    {
        const std::int64_t words_after_oldest = ((w - oldest_word()) % ring_words + ring_words) % ring_words;
        const std::int64_t oldest_sample =
            trigger_sample - (trigger_sample % 4) -
            4 * (((trigger_word - oldest_word()) % ring_words + ring_words) % ring_words);
        return oldest_sample + 4 * words_after_oldest;
    }
    // The signal sample stored at store sample j: the stream runs from the
    // oldest word to word 1023, then from word 0.
    std::int64_t stored_sample(std::int64_t j) const
    {
        const std::int64_t first_words = oldest_word() <= 1023 ? 1024 - oldest_word() : 0;
        const std::int64_t word_index = j / 4;
        const std::int64_t w =
            word_index < first_words ? oldest_word() + word_index : word_index - first_words;
        return sample_of_word(w) + j % 4;
    }
};

channel_timeline expected_store(const sim::known_signal& signal, std::size_t ch, const placement& p,
                                std::int64_t samples)
{
    channel_timeline t;
    for (std::int64_t j = 0; j < samples; ++j) {
        const int level = signal.level(ch, p.stored_sample(j));
        if (t.changes.empty() || t.changes.back().second != level)
            t.changes.emplace_back(j, level);
    }
    t.end = samples - 1;
    return t;
}

void expect_store(kt_host& host, const sim::known_signal& signal, const placement& p, std::int64_t samples)
{
    for (std::size_t ch = 0; ch < 4; ++ch) {
        const channel_timeline expected = expected_store(signal, ch, p, samples);
        const channel_timeline actual = read_channel(host.store.manager, ch);
        EXPECT_EQ(actual, expected) << "channel " << ch << "\nexpected " << describe(expected)
                                    << "\nactual   " << describe(actual);
    }
}

// The store sample that holds the signal's trigger sample.
std::int64_t stored_trigger(const placement& p)
{
    for (std::int64_t j = 0; j < stream_samples; ++j) {
        if (p.stored_sample(j) == p.trigger_sample)
            return j;
    }
    return -1;
}

class KtEndToEnd : public KtTest
{
protected:
    KtEndToEnd() : KtTest(sim::kt_device::stage_t::boot) {}
};

TEST_F(KtEndToEnd, TheKnownSignalComesBackWithTheTriggerAtItsSample)
{
    struct row
    {
        const char* name;
        placement where;
        bool whole; // the ring's top word is the oldest or the newest: nothing missing
    };
    const row rows[] = {
        {"mid-ring, the stream starting at the oldest word", {6000 + 2, 512}, true},
        {"wrapped, the stream ending at the newest word", {6000 + 1, 511}, true},
        {"trigger on a word's first sample", {6000, 513}, true},
        {"mid-ring", {6000 + 3, 800}, false},
        {"wrapped", {6000 + 1, 100}, false},
    };
    ASSERT_NO_THROW(core().open(serial));
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const sim::known_signal signal = sim::known_signal::pattern(4, 12000, r.where.trigger_sample, 11);
        device->set_capture(signal, static_cast<std::uint32_t>(r.where.trigger_word));
        ASSERT_NO_THROW(core().open(serial));
        core().start(small_capture(), {});
        ASSERT_EQ(run_error(core()), 0);
        EXPECT_TRUE(core().capture.ready_flag);

        expect_store(*host, signal, r.where, stream_samples);
        const std::int64_t trigger_at = stored_trigger(r.where);
        ASSERT_GE(trigger_at, 1);
        EXPECT_EQ(core().capture.trig_index, static_cast<std::uint32_t>(trigger_at));
        // The sink's marker is the newest sample before the trigger.
        EXPECT_EQ(host->log.triggers().back(), trigger_at - 1);
        if (r.whole) {
            for (std::int64_t j = 1; j < stream_samples; ++j)
                ASSERT_EQ(r.where.stored_sample(j), r.where.stored_sample(0) + j) << j;
        }
    }
    // Only the bring-up's one start of the application.
    std::size_t starts = 0;
    for (const auto& c : device->commands())
        starts += c.kind == command_kind::start_application;
    EXPECT_EQ(starts, 1u);
}

TEST_F(KtEndToEnd, ADrawnPatternIsPlayed)
{
    capture_test::store_holder drawing(4);
    drawing.manager.reset(1.0 / 25000000, trs::manager::all_channels);
    const sim::known_signal drawn = sim::known_signal::pattern(4, 1000, 0, 5, 9);
    for (std::size_t ch = 0; ch < 4; ++ch) {
        trs::store& s = *drawing.manager.get_channel_store(ch).transitions;
        for (const auto& change : drawn.changes(ch))
            s.add(static_cast<std::uint64_t>(change.first), change.second);
        s.set_end(1000, static_cast<std::uint8_t>(drawn.level(ch, 999)));
    }
    kt::config c = small_capture();
    c.mode = kt::opmode::gen;
    c.gen_depth = 800;
    const std::vector<std::uint8_t> pattern = kt::build_pattern(drawing.manager, c.gen_depth);

    ASSERT_NO_THROW(core().open(serial));
    core().start(c, pattern);
    ASSERT_TRUE(test_wait::until([&] { return device->playing(); }));
    std::vector<std::uint8_t> expected;
    for (std::int64_t s = 0; s < 800; ++s)
        expected.push_back(static_cast<std::uint8_t>(drawn.word(s, 0, 4)));
    EXPECT_EQ(device->pattern(), expected);

    core().abort();
    EXPECT_EQ(run_error(core()), 0);
    EXPECT_TRUE(core().generator.done_flag);
    EXPECT_FALSE(device->playing());
}

// A KT1 serial number names model 110: a core built for it opens the device
// from its boot stage and captures with the KT1 defaults its parts start from
// (256000 samples, 230400 after the trigger).
TEST(KtModelOne, AKt1CoreOpensItsDeviceAndCapturesWithTheKt1Defaults)
{
    const std::string kt1_serial = "6403121-0042";
    sim::environment env;
    auto device = std::make_shared<sim::kt_device>(kt1_serial, sim::kt_device::stage_t::boot);
    device->plug_into(env);
    kt_host host(hw::model_t::kt1);
    core_t& core = *host.core;
    const kt::config defaults(hw::model_t::kt1);
    EXPECT_EQ(core.capture.config.cap_depth, defaults.cap_depth);
    EXPECT_EQ(core.generator.config.post_trig_depth, defaults.post_trig_depth);

    ASSERT_NO_THROW(core.open(kt1_serial));
    EXPECT_EQ(device->stage(), sim::kt_device::stage_t::application);

    // 6401 pre-trigger words: with the trigger on the third sample of word
    // 6400 the stream starts at the ring's first word, signal sample 0.
    ASSERT_EQ(defaults.pre_trig_words(), 6401);
    const std::int64_t samples = 256000;
    const sim::known_signal signal = sim::known_signal::pattern(4, samples + 8, 25602, 17);
    device->set_capture(signal, 6400);
    core.start(defaults, {});
    ASSERT_EQ(run_error(core), 0);
    EXPECT_EQ(core.capture.trig_index, 25602u);
    EXPECT_EQ(core.capture.sample_count, static_cast<std::uint32_t>(samples));
    for (std::size_t ch = 0; ch < 4; ++ch) {
        const channel_timeline expected = capture_test::expected_channel(signal, ch, 0, samples - 1);
        const channel_timeline actual = read_channel(host.store.manager, ch);
        EXPECT_EQ(actual, expected) << "channel " << ch;
    }
    // The frame of the run carries the KT1 capture words (64000).
    const auto frames = device->frames();
    const auto& run_frame = frames.at(frames.size() - 3);
    EXPECT_EQ(run_frame[6] | run_frame[7] << 8 | run_frame[8] << 16, 64000);
    EXPECT_NO_THROW(core.close());
}

// Interrupting the download three quarters through: the samples decoded in
// time order up to there are in the store.
class KtInterruptedDownload : public KtEndToEnd
{
protected:
    void SetUp() override
    {
        signal = sim::known_signal::pattern(4, 12000, where.trigger_sample, 21);
        device->set_capture(signal, static_cast<std::uint32_t>(where.trigger_word));
        device->set_stream_fifo(64);
        open();
    }

    void interrupt_at_three_quarters(std::function<void()> act)
    {
        env.faults().on_every_call("FT_GetQueueStatus", [this, act] {
            if (device->streamed_bytes() >= 3 * stream_samples / 8 && !interrupted.exchange(true))
                act();
        });
    }

    void expect_received_part_stored()
    {
        const std::int64_t stored = host->store.manager.get_max_samples_count() + 1;
        EXPECT_GT(stored, stream_samples / 2);
        EXPECT_LT(stored, stream_samples);
        expect_store(*host, signal, where, stored);
    }

    const placement where{6002, 512};
    sim::known_signal signal{4, 0, 0};
    std::atomic<bool> interrupted{false};
};

TEST_F(KtInterruptedDownload, AnAbortKeepsWhatArrived)
{
    interrupt_at_three_quarters([this] { core().abort(); });
    core().start(small_capture(), {});
    EXPECT_EQ(run_error(core()), hw::HW_aborted_by_user);
    env.faults().clear();
    EXPECT_FALSE(core().capture.ready_flag);
    EXPECT_EQ(run_modes(), (std::vector<std::uint8_t>{1, 0, 6, 0}));
    expect_received_part_stored();
}

TEST_F(KtInterruptedDownload, ADevicePulledOutGivesAnErrorKeepsWhatArrivedAndCloses)
{
    interrupt_at_three_quarters([this] { device->pull_out_of(env); });
    core().start(small_capture(), {});
    core().wait_start_thread();
    env.faults().clear();
    try {
        core().exception_holder.rethrow_if_set();
        ADD_FAILURE() << "no error";
    } catch (const d2xx::exception& e) {
        EXPECT_EQ(e.status(), d2xx::status::io_error);
    }
    EXPECT_FALSE(core().capture.ready_flag);
    expect_received_part_stored();

    EXPECT_NO_THROW(core().close());
    EXPECT_EQ(env.d2xx().open_handle_count(), 0u);
    host.reset();
}

} // namespace
