// What a capture run refuses to start with: nothing reaches the device.

#include "hw/exception.h"
#include "hw/vt7g/capture.h"
#include "hw/vt7g/config_loader.h"

#include "capture_test_util.h"
#include "vt7g_fixture.h"

namespace {

using namespace vt7g_test;

// Drives a capture object directly, with the sink, status, progress and lock it works on held as
// members, so a test can take the lock or read the status itself.
class Vt7gCaptureInput : public Vt7gFixture
{
protected:
    void SetUp() override
    {
        Vt7gFixture::SetUp();
        open_alive();
        // With one port in place, a refusal comes from the input under test; without any, a run
        // ends with HW_not_open.
        host->link.create_usb3_interfaces(1);
        loader = std::make_unique<vt7g::config_loader>(host->link);
        part = std::make_unique<vt7g::capture<vt7g::sink_t>>(host->link, *loader, sink, board, status,
                                                             progress, core_lock, &log_fn);
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the capture goes before the loader it was given, and both go
        // before the base fixture is torn down.
        part.reset();
        loader.reset();
        Vt7gFixture::TearDown();
    }

    // The code a run with these inputs ends with.
    int run(const vt7g::config& cfg, std::vector<std::uint64_t> words_a, std::uint32_t clock_a,
            std::vector<std::uint64_t> words_b = {}, std::uint32_t clock_b = 250000000)
    {
        // The table test runs its cases on one capture object, so each run starts from a reset
        // one.
        part->reset();
        try {
            part->do_capture(cfg, std::move(words_a), clock_a, std::move(words_b), clock_b, serial,
                             hw::trigger_mode_t::single);
        } catch (const hw::exception& e) {
            // Only hw::exception becomes a code; another exception type leaves run and fails the
            // test.
            return e.code();
        }
        return 0;
    }

    // Members are built in declaration order: the sink needs the store and sink_log, status and
    // progress need event. The 18 channels are one core's group, which makes a two-core config too
    // large for this sink.
    capture_test::store_holder store{18};
    capture_test::callback_log sink_log;
    vt7g::sink_t sink{18, store.manager, 1000, sink_log.add_trig_fn(), sink_log.log_fn()};
    vt7g::status_board board;
    vel::semaphore event{1, 0};
    hw::status status{event};
    vel::progress progress{event};
    std::timed_mutex core_lock;
    std::function<void(std::string)> log_fn = log.fn();
    std::unique_ptr<vt7g::config_loader> loader;
    std::unique_ptr<vt7g::capture<vt7g::sink_t>> part;
};

TEST_F(Vt7gCaptureInput, BrokenRunInputIsRefusedBeforeAnythingIsSent)
{
    const std::vector<std::uint64_t> words{0x1234, 0x5678};
    struct refusal
    {
        const char* name;
        vt7g::config cfg;
        std::vector<std::uint64_t> words_a;
        std::uint32_t clock_a;
        std::vector<std::uint64_t> words_b;
        std::uint32_t clock_b;
        int code;
    };
    // Each config departs from its plain form in one setting, so a failing case points at that
    // setting.
    vt7g::config no_master(1);
    no_master.groups[0].master = false;
    vt7g::config fast_a(1);
    fast_a.groups[0].trigger.select_fast[0] = true;
    vt7g::config fast_b(1);
    fast_b.groups[0].trigger.select_fast[1] = true;
    vt7g::config no_rate(1);
    no_rate.sampling_rate = 0;
    vt7g::config two_cores(2);

    // The fast input cases pass words for the same engine, index 0 being A and 1 being B. The long
    // list has 256 words, one above the 255 that a byte can hold.
    const refusal cases[] = {
        {"no master entry", no_master, {}, 250000000, {}, 250000000, hw::HW_invalid_configration},
        {"fast input for engine A with words",
         fast_a,
         words,
         250000000,
         {},
         250000000,
         hw::HW_invalid_configration},
        {"fast input for engine B with words",
         fast_b,
         {},
         250000000,
         words,
         250000000,
         hw::HW_invalid_configration},
        {"engine A clock zero", vt7g::config(1), {}, 0, {}, 250000000, hw::HW_invalid_configration},
        {"engine B clock zero", vt7g::config(1), {}, 250000000, {}, 0, hw::HW_invalid_configration},
        {"sampling rate zero", no_rate, {}, 250000000, {}, 250000000, hw::HW_invalid_configration},
        {"more words than a byte counts",
         vt7g::config(1),
         std::vector<std::uint64_t>(256, 1),
         250000000,
         {},
         250000000,
         hw::HW_invalid_configration},
        {"more cores than the sink has groups",
         two_cores,
         {},
         250000000,
         {},
         250000000,
         hw::HW_invalid_configration},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.cfg, c.words_a, c.clock_a, c.words_b, c.clock_b), c.code);
        EXPECT_FALSE(part->cfg_done());
        EXPECT_FALSE(part->is_running());
    }
    // The counts are taken once, after the loop, so a command sent by one of the cases would show
    // here.
    flush_link();
    for (std::uint8_t command :
         {vt7g::command::trigger_word, vt7g::command::capture_enable, vt7g::command::config})
        EXPECT_EQ(device->link().count(command), 0u) << int(command);
}

TEST_F(Vt7gCaptureInput, ARunWithoutPortsIsRefused)
{
    host->link.clear_usb3_interfaces();
    EXPECT_EQ(run(vt7g::config(1), {}, 250000000), hw::HW_not_open);
    flush_link();
    EXPECT_EQ(device->link().count(vt7g::command::capture_enable), 0u);
}

TEST_F(Vt7gCaptureInput, ABusyCoreLockEndsTheRun)
{
    core_lock.lock();
    EXPECT_EQ(run(vt7g::config(1), {}, 250000000), hw::HW_busy);
    // Released before the fixture goes, since destroying a locked mutex is undefined behaviour.
    core_lock.unlock();
    // State 1 is also where a completed run ends, so the refused run does not leave a busy state
    // showing.
    EXPECT_EQ(status.get().state, 1);
    EXPECT_FALSE(part->is_running());
}

} // namespace
