// A workspace's view of an RM3: a core opens a cold board of either
// revision, captures the emulator's known signal into the store, and ends
// cleanly when aborted or when the device is pulled out.

#include "rm3_fixture.h"

#include "hw/driver_exceptions.h"
#include "hw/exception.h"

namespace {

using namespace rm3_test;
using revision = sim::rm3_device::revision;
using reg_write = sim::i2c_expander::register_write;

struct board_case
{
    const char* name;
    std::string serial;
    hw::model_t model;
    revision board;
};

class Rm3EndToEnd : public Rm3Fixture, public ::testing::WithParamInterface<board_case>
{
protected:
    void SetUp() override
    {
        plug(GetParam().serial, GetParam().board);
        make_core(GetParam().model);
        core->open(GetParam().serial);
    }

    static rm3::config config_for(std::uint64_t pre, std::uint64_t post)
    {
        rm3::config cfg;
        cfg.samples = pre + post;
        cfg.post_trig_samples = post;
        cfg.industrial_port = {true, false, true};
        return cfg;
    }
};

TEST_P(Rm3EndToEnd, CapturesTheKnownSignal)
{
    const sim::known_signal signal = sim::known_signal::pattern(9, 14000, 4000, 21);
    device->play(signal);
    const rm3::config cfg = config_for(2500, 7000);
    core->start(cfg);
    ASSERT_TRUE(wait_run_end());
    EXPECT_EQ(run_error_code(), 0);
    EXPECT_TRUE(core->capture_part().cfg_done());
    EXPECT_TRUE(core->capture_part().trig_flag());
    EXPECT_TRUE(core->capture_part().ready_flag());
    EXPECT_EQ(core->status().get().state, 1);

    const std::int64_t end = expect_store_holds(signal, ws, 2500);
    const std::int64_t marker = ws.trig_log.triggers().front();
    EXPECT_GE(end, marker + 7000);
    EXPECT_LE(end, 2500 + 7000);

    if (GetParam().model == hw::model_t::rm3i) {
        // Before the capture the industrial ports follow the record: channels
        // 6 and 4 chosen, so pins 0 and 2 low.
        const std::vector<reg_write> writes = device->industrial_expander()->writes();
        ASSERT_GE(writes.size(), 4u);
        EXPECT_EQ(std::vector<reg_write>(writes.end() - 4, writes.end()),
                  (std::vector<reg_write>{{3, 0xFF}, {1, 0xFF}, {3, 0xF8}, {1, 0xFA}}));
    }

    // A second run on the same open core.
    core->start(cfg);
    ASSERT_TRUE(wait_run_end());
    EXPECT_EQ(run_error_code(), 0);
    EXPECT_EQ(device->frames_loaded(), 2);
}

TEST_P(Rm3EndToEnd, AbortWhileWaitingForTheTrigger)
{
    device->play(sim::known_signal::pattern(9, 3000, 1000, 22));
    device->hold_trigger(true);
    core->start(config_for(200, 1000));
    ASSERT_TRUE(test_wait::until([&] { return core->capture_part().cfg_done(); }));
    // A second start while the run waits is refused at once.
    EXPECT_THROW(core->start(config_for(200, 1000)), hw::exception);
    core->abort();
    ASSERT_TRUE(wait_run_end());
    EXPECT_EQ(run_error_code(), hw::HW_aborted_by_user);
    EXPECT_FALSE(core->capture_part().ready_flag());
    const std::vector<bytes> writes = device->writes();
    EXPECT_EQ(std::vector<bytes>(writes.end() - 2, writes.end()), (std::vector<bytes>{{0xE4}, {0xF3}}));
    EXPECT_FALSE(device->armed());
}

TEST_P(Rm3EndToEnd, DevicePulledOutMidCapture)
{
    const sim::known_signal signal = sim::known_signal::pattern(9, 30000, 3000, 23);
    device->play(signal);
    device->pull_out_at_poll(3);
    core->start(config_for(1000, 20000));
    ASSERT_TRUE(wait_run_end());
    try {
        core->exception_holder().rethrow_if_set();
        FAIL() << "the run did not fail";
    } catch (const d2xx::exception& e) {
        EXPECT_EQ(e.status(), d2xx::status::io_error);
    }
    EXPECT_FALSE(core->capture_part().ready_flag());
    // The records that came before are in the store.
    EXPECT_GT(expect_store_holds(signal, ws, 1000), 0);
    EXPECT_NO_THROW(core->close());
    EXPECT_EQ(env.d2xx().open_handle_count(), 0u);
    core.reset();
}

const board_case board_cases[] = {
    {"Rm3RevisionA", rm3_serial, hw::model_t::rm3, revision::a},
    {"Rm3RevisionB", rm3_serial, hw::model_t::rm3, revision::b},
    {"Rm3iRevisionA", rm3i_serial, hw::model_t::rm3i, revision::a},
    {"Rm3iRevisionB", rm3i_serial, hw::model_t::rm3i, revision::b},
};

INSTANTIATE_TEST_SUITE_P(Boards, Rm3EndToEnd, ::testing::ValuesIn(board_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
