// One RM3 capture run against the emulated FPGA: the record stream, the
// post-trigger count and progress, the sink modes, and every way a run ends.

#include "rm3_fixture.h"

#include "hw/driver_exceptions.h"
#include "hw/exception.h"
#include "hw/rm3/rm3_capture.h"
#include "hw/rm3/rm3_record_parser.h"
#include "vel_cpp/utils/vel_progress.h"

#include <thread>

namespace {

using namespace rm3_test;

// Records of a stream given as {channel word, delay, after the trigger}.
struct rec
{
    // Bit 0 is channel 1 and bit 8 is channel 9.
    std::uint16_t word;
    std::uint8_t delay;
    bool after;
};

// Encodes with the emulated device's own function, so the parser tests and the capture runs use
// the same two-byte records.
bytes stream_of(const std::vector<rec>& records)
{
    bytes out;
    for (const rec& r : records) {
        const bytes b = sim::rm3_device::record_bytes(r.word, r.delay, r.after);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// Collects the records that the parser hands on; skipped ones do not appear. The parser keeps its
// counts, so a second call continues the same stream.
std::vector<rm3::record_t> parse_all(rm3::record_parser& parser, const bytes& stream)
{
    std::vector<rm3::record_t> taken;
    parser.parse(stream.data(), stream.size(), [&](rm3::record_t& r) { taken.push_back(r); });
    return taken;
}

TEST(Rm3Records, TwoBytesGiveLevelsDelayAndTrigger)
{
    // In both pairs the low six bits of the second byte equal the delay (0xC5 gives 5, 0xFF gives
    // 63) and the top bit of the first byte equals the trigger flag, set in 0xC0 and clear in
    // 0x7F. The other nine bits carry the channels.
    const rm3::record_t r = rm3::decode_record(0xC0, 0xC5);
    EXPECT_EQ(r.word, 0x103); // channels 9, 2 and 1 high
    EXPECT_EQ(r.delay, 5);
    EXPECT_EQ(r.is_trigger, 1);
    // The emulated device has to encode exactly what the decoder reads, or the capture tests would
    // check one mistake against another.
    EXPECT_EQ(sim::rm3_device::record_bytes(0x103, 5, true), (bytes{0xC0, 0xC5}));
    const rm3::record_t all = rm3::decode_record(0x7F, 0xFF);
    EXPECT_EQ(all.word, 0x1FF);
    EXPECT_EQ(all.delay, 63);
    EXPECT_EQ(all.is_trigger, 0);
}

TEST(Rm3Records, ParsingStopsOnceThePostTriggerSamplesAreIn)
{
    // Internal clock, with ten samples wanted after the trigger. The delays add up to 4, 8 and 12,
    // so the third record completes the count and the fourth is not handed on.
    rm3::record_parser parser(false, 0, 10);
    const bytes stream = stream_of({{1, 4, true}, {2, 4, true}, {3, 4, true}, {4, 4, true}});
    const std::vector<rm3::record_t> taken = parse_all(parser, stream);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken.back().word, 3);
    EXPECT_EQ(parser.post_trigger_count(), 12u);
    EXPECT_TRUE(parser.complete());
    // Stays at 100 although 12 of 10 samples were counted.
    EXPECT_EQ(parser.percent(), 100);
}

TEST(Rm3Records, RecordsBeforeTheTriggerAdvanceNothing)
{
    rm3::record_parser parser(false, 0, 10);
    const bytes stream = stream_of({{1, 30, false}, {2, 63, false}, {3, 63, false}});
    // The records are still handed on, as they belong to the time before the trigger, but their
    // 156 samples do not count.
    EXPECT_EQ(parse_all(parser, stream).size(), 3u);
    EXPECT_EQ(parser.post_trigger_count(), 0u);
    EXPECT_EQ(parser.percent(), 0);
    EXPECT_FALSE(parser.last_record_triggered());
    // The same parser goes on: 5 of 10 samples after the trigger make 50 percent.
    parse_all(parser, stream_of({{1, 5, true}}));
    EXPECT_EQ(parser.percent(), 50);
    EXPECT_TRUE(parser.last_record_triggered());
}

TEST(Rm3Records, ExternalClockTakesTheChosenEdgesOfChannelNine)
{
    // Channel 9 at 0, 1, 1, 0, 1; channel 1 numbers the records.
    const std::vector<int> levels = {0, 1, 1, 0, 1};
    std::vector<rec> records;
    // Bit 8 carries the level of channel 9. The delay of 7 is there to be replaced, as the check
    // for 1 below shows.
    for (std::size_t i = 0; i < levels.size(); ++i)
        records.push_back({static_cast<std::uint16_t>((levels[i] << 8) | (i & 1)), 7, true});
    const bytes stream = stream_of(records);
    struct edge_case
    {
        std::uint8_t edge;
        std::vector<std::size_t> taken;
    };
    // Edge 1 takes the rises at 1 and 4, edge 0 the fall at 3, edge 2 both kinds, and 3 takes
    // nothing. Edge 2 also takes the very first record, which has no level before it, while edge 0
    // does not take it although it is low.
    const edge_case cases[] = {{1, {1, 4}}, {2, {0, 1, 3, 4}}, {0, {3}}, {3, {}}};
    for (const edge_case& c : cases) {
        SCOPED_TRACE(int(c.edge));
        // A limit of 100 cannot be reached with five records, so the parser does not stop early.
        rm3::record_parser parser(true, c.edge, 100);
        const std::vector<rm3::record_t> taken = parse_all(parser, stream);
        ASSERT_EQ(taken.size(), c.taken.size());
        for (std::size_t k = 0; k < taken.size(); ++k) {
            EXPECT_EQ(taken[k].word, records[c.taken[k]].word);
            // With an external clock a taken edge is one sample, whatever delay the record
            // carried. The post-trigger count therefore equals the number of records taken.
            EXPECT_EQ(taken[k].delay, 1);
        }
        EXPECT_EQ(parser.post_trigger_count(), c.taken.size());
    }
}

// A capture part on a link to an emulated FPGA, as the core builds it.
class Rm3Capture : public ::testing::Test
{
protected:
    explicit Rm3Capture(const hw::timing_profile& timing = sim::fast_timing()) : env(timing)
    {
        device = std::make_shared<sim::rm3_device>(rm3_serial, sim::rm3_device::revision::a);
        device->plug_into(env);
        link.open(rm3_serial);
        progress.set_observer([this](std::uint8_t value) {
            // Some tests run the capture on a thread of their own, so the list is guarded.
            std::lock_guard<std::mutex> lock(seen_mutex);
            progress_seen.push_back(value);
        });
    }

    // Prepares and runs a capture on this thread, as the core's start does;
    // the hw::exception code it ended with.
    int capture(const rm3::config& cfg, hw::trigger_mode_t trigger_mode = hw::trigger_mode_t::single,
                std::uint32_t clock_a = 200000000, const std::vector<std::uint64_t>& steps_a = {})
    {
        // Clears an abort left from before. Tests that abort use run_prepared() and reset for
        // themselves, because a reset at the start of the run would wipe out an abort already
        // asked for.
        run.reset();
        return run_prepared(cfg, trigger_mode, clock_a, steps_a);
    }

    int run_prepared(const rm3::config& cfg, hw::trigger_mode_t trigger_mode = hw::trigger_mode_t::single,
                     std::uint32_t clock_a = 200000000, const std::vector<std::uint64_t>& steps_a = {})
    {
        // Turns hw::exception into its code. Other exceptions pass through to the test, which the
        // refusal of an odd clock relies on.
        try {
            run.do_capture(
                cfg, [this] { ++industrial_calls; }, steps_a, clock_a, {}, 200000000, rm3_serial,
                trigger_mode);
        } catch (const hw::exception& e) {
            return e.code();
        }
        return 0;
    }

    std::vector<std::uint8_t> seen()
    {
        std::lock_guard<std::mutex> lock(seen_mutex);
        return progress_seen;
    }

    // samples is the whole length: 100 before and 500 after the trigger give 600.
    static rm3::config config_for(std::uint64_t pre, std::uint64_t post)
    {
        rm3::config cfg;
        cfg.samples = pre + post;
        cfg.post_trig_samples = post;
        return cfg;
    }

    sim::environment env;
    std::shared_ptr<sim::rm3_device> device;
    d2xx::device link;
    workspace_side ws;
    std::timed_mutex busy;
    hw::status status{ws.event};
    vel::progress progress{ws.progress_event};
    std::mutex seen_mutex;
    std::vector<std::uint8_t> progress_seen;
    int industrial_calls = 0;
    // Built from the members above, so it has to stay below them; as the last one it is also
    // destroyed first.
    rm3::capture run{link, ws.sink, busy, status, progress};
};

TEST_F(Rm3Capture, ARunEndsWhenThePostTriggerSamplesAreIn)
{
    // One record before the trigger, then five of four samples each. Ten samples are wanted, so
    // the third of the five ends the run at 12.
    device->play_records(stream_of({{0x1FF, 0, false},
                                    {0x001, 4, true},
                                    {0x002, 4, true},
                                    {0x003, 4, true},
                                    {0x004, 4, true},
                                    {0x005, 4, true}}));
    EXPECT_EQ(capture(config_for(10, 10)), 0);
    EXPECT_TRUE(run.cfg_done());
    EXPECT_TRUE(run.trig_flag());
    EXPECT_TRUE(run.ready_flag());
    EXPECT_FALSE(run.running());
    EXPECT_EQ(status.get().state, 1);
    EXPECT_EQ(industrial_calls, 1);
    // Progress reached 100, and the stop of the end set it back.
    EXPECT_EQ(seen(), (std::vector<std::uint8_t>{100, 0}));
    // The fourth post-trigger record never reached the store: it ends at
    // the third, 12 samples after the trigger's neighbour.
    const capture_test::channel_timeline ch1 = capture_test::read_channel(ws.store.manager, 0);
    EXPECT_EQ(ch1.end, 12);
    // Channel 1 is bit 0 of the word. 0x1FF at 0 and 0x001 at 4 are both high and make no change;
    // 0x002 lowers it at 8 and 0x003 raises it at 12.
    EXPECT_EQ(ch1.changes, (std::vector<std::pair<std::int64_t, int>>{{0, 1}, {8, 0}, {12, 1}}));

    // What went to the FIFO, in order.
    const std::vector<bytes> writes = device->writes();
    // Four writes to start and two to stop are the least there can be. The last two are taken from
    // the end, so others may lie between.
    ASSERT_GE(writes.size(), 6u);
    EXPECT_EQ(writes[0], bytes(100, 0x00));
    EXPECT_EQ(writes[1], (bytes{0xE4, 0xF3, 0xFF, 0x00, 0xE6}));
    bytes frame = rm3::frame(config_for(10, 10), {}, {});
    // These two bytes go out in the same write as the frame but are not part of it: the frame the
    // device loaded, checked next, ends before them.
    frame.insert(frame.end(), {0xF0, 0xE3});
    EXPECT_EQ(writes[2], frame);
    EXPECT_EQ(device->loaded_frame(), rm3::frame(config_for(10, 10), {}, {}));
    EXPECT_EQ(writes[3], bytes{0x5A});
    EXPECT_EQ(writes[writes.size() - 2], bytes{0xE4});
    EXPECT_EQ(writes.back(), bytes{0xF3});
}

TEST_F(Rm3Capture, TheKnownSignalArrivesInOddPiecesAndASingleByteIsNeverRead)
{
    const sim::known_signal signal = sim::known_signal::pattern(9, 9000, 3000, 11);
    device->play(signal);
    // Pieces of one to seven bytes split the two-byte records at odd places, so the capture has to
    // join halves from different reads.
    device->set_chunks(1, 7);
    std::atomic<int> short_reads{0};
    std::atomic<int> reads{0};
    env.faults().on_every_call("FT_Read", [&] {
        ++reads;
        // A read with fewer than two bytes queued could not yield a whole record, so it counts as
        // a mistake.
        if (device->queued() < 2)
            ++short_reads;
    });
    EXPECT_EQ(capture(config_for(1000, 4000)), 0);
    // Shows that the data did arrive in many small pieces; otherwise a count of no short reads
    // would mean little.
    EXPECT_GT(reads.load(), 100);
    EXPECT_EQ(short_reads.load(), 0);
    const std::int64_t end = expect_store_holds(signal, ws, 1000);
    EXPECT_LE(end, 5000);
    // At least the 4000 samples after the trigger are stored, and the whole stays within 1000 +
    // 4000.
    EXPECT_GE(end, 4000 + ws.trig_log.triggers().front());
}

TEST_F(Rm3Capture, AbortWhileWaitingForTheTrigger)
{
    device->play(sim::known_signal::pattern(9, 2000, 500, 1));
    device->hold_trigger(true);
    int code = -1;
    // Done before the thread starts. Inside the thread it could run after the abort and cancel it.
    run.reset();
    std::thread runner([&] { code = run_prepared(config_for(100, 500)); });
    // The device is configured but its trigger is held back, so from here on the run can only
    // wait.
    ASSERT_TRUE(test_wait::until([&] { return run.cfg_done(); }));
    // Marks where the start sequence ends, so that only what the abort causes is compared.
    const std::size_t before = device->writes().size();
    run.abort();
    // The code may be read only after the join, as the other thread writes it.
    runner.join();
    EXPECT_EQ(code, hw::HW_aborted_by_user);
    const std::vector<bytes> writes = device->writes();
    EXPECT_EQ(std::vector<bytes>(writes.begin() + static_cast<std::ptrdiff_t>(before), writes.end()),
              (std::vector<bytes>{{0xE4}, {0xF3}}));
    EXPECT_FALSE(run.ready_flag());
    EXPECT_FALSE(run.trig_flag());
    EXPECT_EQ(status.get().state, 1);
}

TEST_F(Rm3Capture, AnAbortAlreadyAskedForSendsOnlyTheStopBytes)
{
    run.abort();
    // Uses run_prepared(), as capture() would reset the abort first. The run ends before it
    // configures anything, so the industrial callback is not called either.
    EXPECT_EQ(run_prepared(config_for(100, 500)), hw::HW_aborted_by_user);
    EXPECT_EQ(device->writes(), (std::vector<bytes>{{0xE4}, {0xF3}}));
    EXPECT_EQ(industrial_calls, 0);
}

TEST_F(Rm3Capture, RefusedConfigurationsSendNothing)
{
    // A previous capture stays in the store.
    device->play(sim::known_signal::pattern(9, 3000, 500, 2));
    ASSERT_EQ(capture(config_for(100, 1000)), 0);
    const capture_test::channel_timeline before = capture_test::read_channel(ws.store.manager, 0);
    const std::size_t written = device->writes().size();

    // Each refusal has to come before the first write and before the store is cleared. A check
    // made later would cost the user the previous capture.
    EXPECT_EQ(capture(config_for(100, 1000), hw::trigger_mode_t::single, 3000), hw::HW_invalid_configration);
    EXPECT_EQ(capture(config_for(100, 1000), hw::trigger_mode_t::single, 200000000,
                      std::vector<std::uint64_t>(256, 0)),
              hw::HW_invalid_configration);
    rm3::config bad = config_for(100, 1000);
    bad.trig_out_level = 2;
    EXPECT_EQ(capture(bad), hw::HW_invalid_configration);
    // This clock is refused with a std::runtime_error instead of a code, so it passes the catch in
    // run_prepared().
    EXPECT_THROW(capture(config_for(100, 1000), hw::trigger_mode_t::single, 100000001), std::runtime_error);

    EXPECT_EQ(device->writes().size(), written);
    // The one call comes from the successful capture at the start.
    EXPECT_EQ(industrial_calls, 1);
    EXPECT_EQ(capture_test::read_channel(ws.store.manager, 0), before);
    EXPECT_EQ(status.get().state, 1);
}

TEST_F(Rm3Capture, AClosedLinkIsNotOpen)
{
    link.close();
    EXPECT_EQ(capture(config_for(100, 500)), hw::HW_not_open);
    EXPECT_TRUE(device->writes().empty());
    EXPECT_FALSE(run.running());
}

TEST_F(Rm3Capture, NormalModeKeepsThePreviousCaptureUntilTheTrigger)
{
    const sim::known_signal first = sim::known_signal::pattern(9, 4000, 1000, 3);
    device->play(first);
    ASSERT_EQ(capture(config_for(200, 1500)), 0);
    const std::int64_t first_end = capture_test::read_channel(ws.store.manager, 0).end;
    // An empty first capture would make the comparison during the wait meaningless.
    ASSERT_GT(first_end, 0);

    // Channel 9 changes about every 20 samples: 50 of its edges come well
    // within the signal.
    rm3::config next = config_for(20, 50);
    next.ext_clock = true;
    next.ext_clock_edge = 2;
    device->play(sim::known_signal::pattern(9, 4000, 1000, 4));
    device->hold_trigger(true);
    int code = -1;
    run.reset();
    std::thread runner([&] { code = run_prepared(next, hw::trigger_mode_t::normal); });
    ASSERT_TRUE(test_wait::until([&] { return run.cfg_done(); }));
    // The second run is configured and waiting, yet the store still holds the first capture with
    // its sampling period.
    EXPECT_EQ(capture_test::read_channel(ws.store.manager, 0).end, first_end);
    EXPECT_EQ(ws.sink.get_sampling_period(), rm3::sample_period_s);
    // Only now may the old data go: in normal mode the trigger, not the start, clears the store.
    device->fire_trigger();
    runner.join();
    EXPECT_EQ(code, 0);
    // Reset at the trigger, for a clock without a fixed period.
    EXPECT_EQ(ws.sink.get_sampling_period(), -1.0);
    EXPECT_TRUE(run.ready_flag());
}

// Only the limit a test reaches is short: a busy machine may pause the run
// longer than that anywhere else.
class Rm3CaptureLimits : public Rm3Capture
{
protected:
    // Takes a pointer to the member, so that a test names the one limit to cut to 30 ms while the
    // others keep their values. Has to be called before the capture starts.
    void shorten(std::int64_t hw::rm3_timing::*limit)
    {
        hw::timing_profile timing = hw::timing();
        timing.rm3.*limit = 30;
        hw::set_timing(timing); // the environment puts the previous profile back
    }
};

TEST_F(Rm3CaptureLimits, NoDataAfterTheTriggerStopsTheRun)
{
    shorten(&hw::rm3_timing::no_data_ms);
    const sim::known_signal signal = sim::known_signal::pattern(9, 20000, 2000, 5);
    device->play(signal);
    device->set_chunks(2048, 2048);
    // The device delivers for one poll and then falls silent, before the 15000 samples after the
    // trigger are in.
    device->stall_after_polls(1);
    EXPECT_EQ(capture(config_for(500, 15000)), hw::HW_no_data);
    const std::vector<bytes> writes = device->writes();
    // A run that fails for lack of data still sends the two stop bytes, so the device is not left
    // capturing.
    EXPECT_EQ(writes[writes.size() - 2], bytes{0xE4});
    EXPECT_EQ(writes.back(), bytes{0xF3});
    EXPECT_FALSE(run.ready_flag());
    EXPECT_EQ(status.get().state, 1);
    // What came before the silence is in the store.
    EXPECT_GT(expect_store_holds(signal, ws, 500), 0);
}

TEST_F(Rm3CaptureLimits, AFifoThatNeverDrainsFailsTheEnd)
{
    shorten(&hw::rm3_timing::drain_limit_ms);
    device->play(sim::known_signal::pattern(9, 3000, 500, 6));
    device->set_endless_drain(true);
    // All samples arrive, but the FIFO never runs empty at the end. The run then counts as failed
    // and ready_flag stays false.
    EXPECT_EQ(capture(config_for(100, 1000)), hw::HW_startup_flush_timeout);
    EXPECT_FALSE(run.ready_flag());
    EXPECT_FALSE(run.running());
    // The last write is 0xFF here, not the 0xF3 that closes the other runs.
    EXPECT_EQ(device->writes().back(), bytes{0xFF});
}

} // namespace
