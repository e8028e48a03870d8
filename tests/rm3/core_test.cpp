// Opening an RM3: revision detection, the power-up of both board revisions,
// the firmware start of revision A and the initialisation both share.

#include "rm3_fixture.h"

#include "features/devices/rm3_serials.h"
#include "hw/driver_exceptions.h"
#include "hw/exception.h"

namespace {

using namespace rm3_test;
using revision = sim::rm3_device::revision;
using reg_write = sim::i2c_expander::register_write;

// A simulated board is plugged in, a core opens it, and the tests then compare the log, the USB
// writes and the expander's register writes with the expected sequence. The process-wide list
// hw::rm3_serials() decides much of the outcome: a serial enters it after a successful open, and a
// listed device is not prepared again by the same core. Tests that take it off the list reach the
// check of the board's real state instead. In loops over several boards the core is destroyed
// before its device is pulled out, so each round starts with a new pair.
class Rm3Core : public Rm3Fixture
{
protected:
    // Turns the outcome of an open into a number: the code of a hw::exception, or 0 for success.
    // Other exception types pass through and fail the test.
    int open_error(const std::string& serial = rm3_serial)
    {
        try {
            core->open(serial);
        } catch (const hw::exception& e) {
            return e.code();
        }
        return 0;
    }
};

TEST_F(Rm3Core, TheStrapTellsTheRevision)
{
    for (revision r : {revision::a, revision::b}) {
        const bool a = r == revision::a;
        SCOPED_TRACE(a ? "A" : "B");
        plug(rm3_serial, r);
        make_core();
        core->open(rm3_serial);
        EXPECT_EQ(core->revision(), a ? rm3::revision_t::rev_a : rm3::revision_t::rev_b);
        EXPECT_EQ(log.count(a ? "RM3 Device Revision A" : "RM3 Device Revision B"), 1u);
        EXPECT_TRUE(core->initialised());
        EXPECT_TRUE(device->powered());
        EXPECT_EQ(core->status().get().state, 1);
        EXPECT_EQ(log.lines().back(), "init done");
        core.reset();
        device->pull_out_of(env);
        log.clear();
    }
}

TEST_F(Rm3Core, ColdRevisionABoardPowersUpThroughTheExpander)
{
    plug(rm3_serial, revision::a);
    device->set_pulses_to_power(3);
    make_core();
    core->open(rm3_serial);

    // The four set-up writes come first, in this order. Each pulse then drops bit 0 of register 1
    // (0x3E) and raises it again (0x3F). Power arrives with the third pulse, so the list ends at 4
    // + 3 * 2 = 10 writes; a further pulse would break the equality.
    std::vector<reg_write> expected = {{3, 0xFC}, {1, 0x3F}, {3, 0x3C}, {1, 0x3C}};
    for (int pulse = 0; pulse < 3; ++pulse) {
        expected.push_back({1, 0x3E});
        expected.push_back({1, 0x3F});
    }
    EXPECT_EQ(device->board_expander().writes(), expected);
    EXPECT_EQ(core->variant(), rm3::fw_variant::standard);
}

TEST_F(Rm3Core, StandardFirmwareStartsAtItsImageAddress)
{
    plug(rm3_serial, revision::a);
    make_core();
    core->open(rm3_serial, rm3::fw_variant::standard);

    const std::ptrdiff_t loading = log.index("Loading firmware at 0x60000");
    const std::ptrdiff_t jumping = log.index("Juming to app at 0x60000");
    ASSERT_GE(loading, 0);
    EXPECT_GT(jumping, loading);
    EXPECT_LT(log.index("Flush done"), loading);
    const std::vector<bytes> writes = device->writes();
    // The image address travels low byte first between 0x95 and 0x94: 00 00 06 is 0x060000, the
    // address the device reports for the jump below.
    EXPECT_GE(find_write(writes, {0x95, 0x00, 0x00, 0x06, 0x94}), 0);
    EXPECT_GE(find_write(writes, {0x5A}), 0);
    EXPECT_EQ(device->jump_address(), 0x060000u);

    EXPECT_EQ(rm3::image_address(1), 0x180000u);
    EXPECT_EQ(rm3::image_address(2), 0x240000u);
    // An index without an image yields address 0 instead of an exception, so a caller has to check
    // for it.
    EXPECT_EQ(rm3::image_address(3), 0u);
}

TEST_F(Rm3Core, SharedInitialisationOrder)
{
    plug(rm3_serial, revision::b);
    // The version byte holds two numbers, one in each half: 0x47 reads as 4 and 7, giving 4.7.0.
    device->set_version_byte(0x47);
    make_core();
    core->open(rm3_serial);

    const std::vector<std::string> lines = log.lines();
    const std::vector<std::string> expected = {"Second flush start", "Second flush done",
                                               "firmware_v = 4.7.0", "Final device init",
                                               "firmware_v = 4.7.0", "init done"};
    ASSERT_GE(lines.size(), expected.size());
    // Only the last six lines are compared, since the revision-specific power-up logs ahead of
    // them. The version appears twice because it is read again after the final init.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 6, lines.end()), expected);
    EXPECT_EQ(core->firmware_version().to_string("."), "4.7.0");
    EXPECT_EQ(core->board_version().to_string("."), "15.0.0");

    const std::vector<bytes> writes = device->writes();
    // The positions of these writes prove the order: the 0x91 command, then a block of 100 zero
    // bytes, then the final init.
    const std::ptrdiff_t second_flush = find_write(writes, {0x91});
    const std::ptrdiff_t zeros = find_write(writes, bytes(100, 0x00));
    const std::ptrdiff_t final_init = find_write(writes, {0xE8, 0x0A});
    ASSERT_GE(second_flush, 0);
    EXPECT_GT(zeros, second_flush);
    EXPECT_GT(final_init, zeros);
    // Lines 4, 6 and 5 driven low, then let go one after another.
    const std::vector<bytes> lines_after(writes.begin() + final_init + 1, writes.begin() + final_init + 10);
    // Zeros go to 0x21 first, so a line is already low when 0x20 turns it into an output. 0xEF,
    // 0xAF and 0x8F clear bits 4, 6 and 5 one after another; 0x10, 0x50 and 0x70 then raise the
    // same bits in the same order.
    const std::vector<bytes> expected_lines = {{0x21, 0x00}, {0x21, 0x00}, {0x21, 0x00},
                                               {0x20, 0xEF}, {0x20, 0xAF}, {0x20, 0x8F},
                                               {0x21, 0x10}, {0x21, 0x50}, {0x21, 0x70}};
    EXPECT_EQ(lines_after, expected_lines);
}

TEST_F(Rm3Core, PoweredAndInitialisedBoardIsLeftAlone)
{
    plug(rm3_serial, revision::a);
    make_core();
    core->open(rm3_serial);
    // The device was reconnected: the process no longer counts it as prepared.
    hw::rm3_serials().remove(rm3_serial);
    device->board_expander().clear_log();
    const std::size_t written = device->writes().size();

    core->open(rm3_serial);
    EXPECT_TRUE(device->board_expander().writes().empty());
    // A single read of the expander's inputs is enough to see that the board has power; nothing is
    // written to find out.
    EXPECT_EQ(device->board_expander().input_reads(), 1);
    EXPECT_EQ(device->writes().size(), written);
    EXPECT_TRUE(hw::rm3_serials().contains(rm3_serial));

    // Without power good the whole sequence runs again.
    hw::rm3_serials().remove(rm3_serial);
    device->cut_power();
    core->open(rm3_serial);
    // The open before this one wrote nothing to the expander, so the first logged write belongs to
    // the new power-up.
    EXPECT_EQ(device->board_expander().writes().front(), (reg_write{3, 0xFC}));
    EXPECT_TRUE(device->powered());
    EXPECT_GT(device->writes().size(), written);
}

TEST_F(Rm3Core, ASecondOpenOfAPreparedDeviceSendsNothing)
{
    plug(rm3_serial, revision::a);
    make_core();
    core->open(rm3_serial);
    EXPECT_TRUE(hw::rm3_serials().contains(rm3_serial));
    env.log().clear();
    device->clear_i2c_trace();

    core->open(rm3_serial);
    // rfind with position 0 is a prefix test: apart from modem status queries no driver call may
    // happen, not even a new FT_OpenEx.
    for (const std::string& call : env.log().texts())
        EXPECT_EQ(call.rfind("FT_GetModemStatus", 0), 0u) << call;
    // Stricter than for a board missing from the list, where the expander is still read once.
    EXPECT_TRUE(device->i2c_trace().empty());
    EXPECT_EQ(core->status().get().state, 1);

    // A new core prepares the board again.
    core.reset();
    make_core();
    device->board_expander().clear_log();
    core->open(rm3_serial);
    EXPECT_EQ(device->board_expander().writes().front(), (reg_write{3, 0xFC}));
}

TEST_F(Rm3Core, FailuresOfTheRevisionABoard)
{
    struct fault
    {
        const char* name;
        std::function<void(sim::rm3_device&)> make;
        int code;
    };
    // Each fault has to surface with its own code. A lock count of -1 stands for a PLL that never
    // locks.
    const fault faults[] = {
        {"no PLL lock", [](sim::rm3_device& d) { d.set_pll_lock_looks(-1); }, hw::HW_pll_fail},
        {"no board expander", [](sim::rm3_device& d) { d.remove_board_expander(); }, hw::HW_hardware_fault},
        {"power lost while the PLL locks", [](sim::rm3_device& d) { d.set_power_lost_while_locking(true); },
         hw::HW_power_fail},
    };
    for (const fault& f : faults) {
        SCOPED_TRACE(f.name);
        plug(rm3_serial, revision::a);
        f.make(*device);
        make_core();
        EXPECT_EQ(open_error(), f.code);
        EXPECT_FALSE(core->initialised());
        // A failed open must not list the serial, or the next open would skip the preparation that
        // never finished.
        EXPECT_FALSE(hw::rm3_serials().contains(rm3_serial));
        // The lock is free again: the next open fails the same way, not busy.
        EXPECT_EQ(open_error(), f.code);
        core.reset();
        device->pull_out_of(env);
    }
    // The log is kept across all the faults. Only the missing expander writes this line, once for
    // each of its two opens.
    EXPECT_EQ(log.count("ERROR: IO EXP test failed"), 2u);
}

TEST_F(Rm3Core, EveryPowerOnPulseIsTriedBeforeGivingUp)
{
    plug(rm3_serial, revision::a);
    // Zero pulses means that power never arrives, so the loop runs to its limit of 102 pulses,
    // each writing 0x3E and then 0x3F.
    device->set_pulses_to_power(0);
    make_core();
    EXPECT_EQ(open_error(), hw::HW_power_fail);
    const std::vector<std::uint8_t> outputs = device->board_expander().writes_to(1);
    EXPECT_EQ(std::count(outputs.begin(), outputs.end(), 0x3E), 102);
    EXPECT_EQ(std::count(outputs.begin(), outputs.end(), 0x3F), 103); // with the power-up's own
}

TEST_F(Rm3Core, RevisionBWithoutPllLockFails)
{
    plug(rm3_serial, revision::b);
    device->set_pll_lock_looks(-1);
    make_core();
    EXPECT_EQ(open_error(), hw::HW_pll_fail);
    // The count is exact: one more FT_GetBitMode anywhere in the open path changes it.
    EXPECT_EQ(env.log().count("FT_GetBitMode"), 1u + 12u); // the strap, then twelve looks
}

TEST_F(Rm3Core, RevisionBReopenLoopLeavesAtTheFirstConnectedPass)
{
    plug(rm3_serial, revision::b);
    device->set_extra_reenumerations(2);
    make_core();
    core->open(rm3_serial);
    // Power-on and two more restarts of the chip: the fourth pass keeps its link.
    EXPECT_EQ(log.count("RM3 REVB Powering up"), 4u);
    EXPECT_TRUE(core->initialised());
    EXPECT_TRUE(core->link().is_connected());
}

TEST_F(Rm3Core, RevisionBStillPowersOnAfterEveryPassFailed)
{
    plug(rm3_serial, revision::b);
    // Power-on plus 54 further restarts make 55, one for each pass, so no pass keeps its link. The
    // open must still finish after the loop.
    device->set_extra_reenumerations(54);
    make_core();
    core->open(rm3_serial);
    EXPECT_EQ(log.count("RM3 REVB Powering up"), 55u);
    EXPECT_TRUE(device->powered());
    EXPECT_EQ(log.lines().back(), "init done");
    EXPECT_TRUE(core->initialised());
}

TEST_F(Rm3Core, RevisionBThatNeverComesBackIsAClearError)
{
    plug(rm3_serial, revision::b);
    make_core();
    // The device leaves the bus when the first pass reopens it and never
    // comes back.
    env.faults().on_call("FT_OpenEx", 2, [this] { device->pull_out_of(env); });
    try {
        core->open(rm3_serial);
        FAIL() << "opened a device that is gone";
    } catch (const d2xx::exception& e) {
        EXPECT_EQ(e.status(), d2xx::status::device_not_found);
    }
    // A lost device does not cut the loop short: all 55 passes run before the driver's own status
    // reaches the caller.
    EXPECT_EQ(log.count("RM3 REVB Powering up"), 55u);
}

TEST_F(Rm3Core, LateVersionRepliesCountAsUnknown)
{
    // A reply seen by the 20th look still counts; from the 21st on the version is taken as
    // 15.15.0, which is a byte of 0xFF split into its halves.
    const std::pair<int, std::string> cases[] = {
        {1, "2.3.0"}, {20, "2.3.0"}, {21, "15.15.0"}, {22, "15.15.0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        plug(rm3_serial, revision::b);
        device->set_version_reply_look(c.first);
        make_core();
        core->open(rm3_serial);
        EXPECT_EQ(core->firmware_version().to_string("."), c.second);
        EXPECT_EQ(log.count("firmware_v = " + c.second), 2u);
        // The late reply must not stay queued, where a later read could take it for its own
        // answer.
        EXPECT_EQ(device->queued(), 0u);
        core.reset();
        device->pull_out_of(env);
        // The first two cases expect the same line, so without clearing, the second would count
        // four of them instead of two.
        log.clear();
    }
}

TEST_F(Rm3Core, SerialNumberOfAnotherModelIsRefused)
{
    plug(rm3_serial, revision::a);
    make_core(hw::model_t::rm3i);
    EXPECT_EQ(open_error(rm3_serial), hw::HW_invalid_serial_number);
    EXPECT_EQ(open_error("6404620-0001"), hw::HW_invalid_serial_number);
    EXPECT_EQ(open_error("not a serial"), hw::HW_invalid_serial_number);
    // The serial is checked against the model before the driver is asked to open anything.
    EXPECT_EQ(env.log().count("FT_OpenEx"), 0u);
    // A model that this core does not serve is refused at construction, before there is any serial
    // to look at.
    EXPECT_THROW(hw::make_core<rm3::core>(hw::model_t::rm5, log.fn(), ws.progress_event, ws.event,
                                          &ws.trigger_mode, ws.sink),
                 hw::exception);
}

TEST_F(Rm3Core, ClosingAndDisposing)
{
    plug(rm3_serial, revision::a);
    make_core();
    core->open(rm3_serial);
    core->close();
    EXPECT_FALSE(core->link().is_connected());
    EXPECT_EQ(env.d2xx().open_handle_count(), 0u);

    // Disposing of an open core switches a revision A board off.
    core->open(rm3_serial);
    device->board_expander().clear_log();
    core.reset();
    // Destruction makes exactly one expander write: 0x3C clears the two low bits that 0x3F had
    // set, and the board loses power. The handle is released as well, without a call to close().
    EXPECT_EQ(device->board_expander().writes(), (std::vector<reg_write>{{1, 0x3C}}));
    EXPECT_FALSE(device->powered());
    EXPECT_EQ(env.d2xx().open_handle_count(), 0u);
}

} // namespace
