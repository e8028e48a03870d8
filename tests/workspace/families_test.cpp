/*
 * Makes workspaces from serial numbers of each device family, on simulated libraries, and checks
 * what they start with. The serial number decides the family, and with it the channels, time base,
 * trigger slots and default configuration. A device keeps two configurations, the current one,
 * which the setters replace, and that of the last capture, which they leave alone; the tests
 * change the first and read both. Two tests plug in a simulated RM3 board, which the devices
 * monitor must list before the workspace is made, since the workspace opens a listed board at
 * creation.
 */
#include "workspace_fixture.h"

#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/kt/kt_config.h"
#include "hw/pe6/config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"
#include "hw/simulated/rm3/rm3_device.h"

using namespace workspace_test;

namespace {

// The families as they are bound for real, on the simulated libraries.
class Families : public ::testing::Test
{
protected:
    // Called for its effect alone, before any test makes a workspace.
    void SetUp() override { shared_environment(); }

    box_answers boxes;
};

TEST_F(Families, Vt7gModelsGetOneGroupEntryPerCaptureCoreTheLastOneMaster)
{
    struct row
    {
        const char* serial;
        std::size_t groups;
        std::int64_t channels;
    };
    // Each capture core brings 18 channels: 1, 2 and 3 groups give 18, 36 and 54.
    const row rows[] = {{"6405731A0001", 1, 18}, {"6405732A0001", 2, 36}, {"6405733A0001", 3, 54}};
    for (const row& r : rows) {
        Workspace workspace(QString::fromLatin1(r.serial), nullptr);
        Workspace_device* device = workspace.get_device();
        EXPECT_EQ(device->get_type(), hw::device_t::vt7g);
        EXPECT_EQ(device->get_channels_count(), r.channels);
        for (const vt7g::config& config : {device->get_vt7g_config(), device->get_vt7g_capture_config()}) {
            ASSERT_EQ(config.groups.size(), r.groups) << r.serial;
            for (std::size_t i = 0; i < r.groups; ++i) {
                // With three groups, entries 0 and 1 must be false and entry 2 true.
                EXPECT_EQ(config.groups[i].master, i + 1 == r.groups) << r.serial << " entry " << i;
            }
            EXPECT_EQ(config.sampling_rate, 250000000u);
        }
        // 1 / 250 MHz is 4 ns, and the transaction manager has to agree with the device.
        EXPECT_DOUBLE_EQ(device->get_sampling_period(), 4e-9);
        EXPECT_DOUBLE_EQ(device->get_trs_manager().get_sampling_period(), 4e-9);
        // Different addresses mean two separate trigger slots.
        EXPECT_NE(&device->get_trigger(0), &device->get_trigger(1));
        EXPECT_FALSE(device->get_external_clock_mode());
        EXPECT_EQ(workspace.get_file_info().name, workspace.get_device()->get_model_name() + " Workspace");
    }
}

TEST_F(Families, Vt7gConfigurationSetterKeepsTheRecordAReaderHolds)
{
    Workspace workspace(QStringLiteral("6405732A0001"), nullptr);
    Workspace_device* device = workspace.get_device();
    vt7g::config changed = device->get_vt7g_config();
    changed.sampling_rate = 100000000;
    const vt7g::config before = device->get_vt7g_config();
    device->set_vt7g_config(changed);
    EXPECT_EQ(before.sampling_rate, 250000000u);
    EXPECT_EQ(device->get_vt7g_config().sampling_rate, 100000000u);
    // The period follows the current configuration: 100 MHz gives 10 ns. The capture record still
    // says 250 MHz, as no capture has run with the new rate.
    EXPECT_DOUBLE_EQ(device->get_sampling_period(), 1e-8);
    EXPECT_EQ(device->get_vt7g_capture_config().sampling_rate, 250000000u);
}

TEST_F(Families, Vt7gInformationTextBeforeAnyStatusFrame)
{
    Workspace workspace(QStringLiteral("6405731-DEMO"), nullptr);
    const QStringList lines = workspace.get_device()->get_device_info_text().split('\n');
    // An ASSERT, because the lines up to index 7 are read next and a shorter list would be indexed
    // past its end.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("Device model: VT7L"));
    EXPECT_EQ(lines[1], QStringLiteral("Device Serial Number: 6405731-DEMO"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Controler version: ")));
    EXPECT_EQ(lines[5], QStringLiteral("Motherboard clock: False"));
    EXPECT_EQ(lines[6], QStringLiteral("Probe A: N/A"));
    EXPECT_EQ(lines[7], QStringLiteral("Probe B: N/A"));
}

// Every family but VT7G (above): its channels, time base, trigger lists and
// trigger settings B as a new workspace has them.
TEST_F(Families, EachFamilyStartsWithItsTimeBaseAndTriggerSlots)
{
    struct row
    {
        const char* serial;
        hw::device_t type;
        std::int64_t channels;
        // In seconds: 4e-8 is a 25 MHz clock, 8e-9 is 125 MHz and 1e-6 is 1 MHz.
        double period_s;
        // False where both trigger indexes lead to the same slot.
        bool two_slots;
    };
    const row rows[] = {
        {"6403124A0001", hw::device_t::kt, 4, 4e-8, false},
        {"6403121-DEMO", hw::device_t::kt, 4, 4e-8, false},
        {"6403125A0001", hw::device_t::pe6, 4, 8e-9, true},
        {"6404610A0001", hw::device_t::rm3x, 9, 5e-9, true},
        {"6404611-DEMO", hw::device_t::rm3x, 9, 5e-9, true},
        {"6401317A0001", hw::device_t::pa, 4, 1e-6, false},
        {"6404620A0001", hw::device_t::rm5x, 9, 4e-9, true},
        {"6404621-DEMO", hw::device_t::rm5x, 9, 4e-9, true},
    };
    for (const row& r : rows) {
        Workspace workspace(QString::fromLatin1(r.serial), nullptr);
        Workspace_device* device = workspace.get_device();
        EXPECT_EQ(device->get_type(), r.type) << r.serial;
        EXPECT_EQ(device->get_channels_count(), r.channels) << r.serial;
        EXPECT_EQ(device->get_trs_manager().channels_count(), static_cast<std::uint64_t>(r.channels));
        EXPECT_DOUBLE_EQ(device->get_sampling_period(), r.period_s) << r.serial;
        EXPECT_DOUBLE_EQ(device->get_trs_manager().get_sampling_period(), r.period_s) << r.serial;
        // A family with one slot returns the same object for index 0 and index 1.
        EXPECT_EQ(&device->get_trigger(0) != &device->get_trigger(1), r.two_slots) << r.serial;
        // None of these serial numbers is plugged in, so the device stays offline.
        EXPECT_EQ(device->get_dev_state(), Workspace_device::offline) << r.serial;
        EXPECT_FALSE(device->get_external_clock_mode()) << r.serial;

        TriggerSet b;
        b.bus = 3;
        device->set_trigger_set(b, 1);
        // With two slots the bus 3 is read back; with one slot the settings for index 1 are
        // dropped and a default TriggerSet's bus comes back.
        EXPECT_EQ(device->get_trigger_set(1).bus, r.two_slots ? 3 : TriggerSet().bus) << r.serial;
    }
}

TEST_F(Families, ConfigurationsStartAtTheRecordsDefaultsAndSettersReplaceOnlyTheCurrentOne)
{
    {
        // Each block has a workspace of its own, destroyed before the next family's is made.
        Workspace workspace(kt4_serial, nullptr);
        Workspace_device* device = workspace.get_device();
        EXPECT_EQ(device->get_kt_config().cap_depth, kt::config(hw::model_t::kt4).cap_depth);
        EXPECT_EQ(device->get_kt_capture_config().cap_depth, kt::config(hw::model_t::kt4).cap_depth);
        kt::config slower = device->get_kt_config();
        slower.clk = 10000000;
        device->set_kt_config(slower);
        // 10 MHz gives 100 ns, while the capture record stays at the default 25 MHz.
        EXPECT_DOUBLE_EQ(device->get_sampling_period(), 1e-7);
        EXPECT_EQ(device->get_kt_capture_config().clk, 25000000u);
        // The sample count comes from the current record's gen_depth, not from cap_depth.
        EXPECT_EQ(device->get_samples_count(), static_cast<qint64>(slower.gen_depth));
    }
    {
        // The current record samples at the alternative clock, the record of
        // the last capture keeps the default.
        Workspace workspace(QStringLiteral("6403125A0001"), nullptr);
        Workspace_device* device = workspace.get_device();
        EXPECT_EQ(device->get_pe6_config().sample_clock.get_frequency(), 125000000u);
        EXPECT_EQ(device->get_pe6_capture_config().sample_clock.get_frequency(),
                  pe6::config_t().sample_clock.get_frequency());
        EXPECT_EQ(device->get_pe6_capture_config().samples, pe6::config_t().samples);
    }
    {
        Workspace workspace(QStringLiteral("6401317A0001"), nullptr);
        Workspace_device* device = workspace.get_device();
        EXPECT_EQ(device->get_pa2_config().sampling_rate, pa2::config().sampling_rate);
        pa2::config faster;
        faster.sampling_rate = 2000000;
        device->set_pa2_config(faster);
        // 2 MHz gives 500 ns; the capture record keeps the default 1 MHz.
        EXPECT_DOUBLE_EQ(device->get_sampling_period(), 5e-7);
        EXPECT_EQ(device->get_pa2_capture_config().sampling_rate, 1000000u);
    }
    {
        Workspace workspace(QStringLiteral("6404610A0001"), nullptr);
        Workspace_device* device = workspace.get_device();
        rm3::config external = device->get_rm3x_config();
        EXPECT_FALSE(external.ext_clock);
        external.ext_clock = true;
        device->set_rm3x_config(external);
        EXPECT_TRUE(device->get_rm3x_config().ext_clock);
        // Views count samples by the configuration of the last capture.
        EXPECT_FALSE(device->get_external_clock_mode());
    }
    {
        Workspace workspace(QStringLiteral("6404620A0001"), nullptr);
        Workspace_device* device = workspace.get_device();
        // A copy taken before the setter runs, which must still say 250 MHz afterwards, while the
        // device's period goes from 4 ns to 8 ns.
        const rm5::config_t held = device->get_rm5x_config();
        rm5::config_t slower = held;
        slower.sample_clock.set_frequency(125000000);
        device->set_rm5x_config(slower);
        EXPECT_EQ(held.sample_clock.get_frequency(), 250000000u);
        EXPECT_DOUBLE_EQ(device->get_sampling_period(), 8e-9);
        EXPECT_EQ(device->get_rm5x_capture_config().sample_clock.get_frequency(), 250000000u);
    }
}

// A listed RM3 board is opened (revision, power, firmware) and closed again
// when its workspace is made, each step through the error guard.
TEST_F(Families, ListedRm3IsOpenedAndClosedOnceAtCreation)
{
    const std::string serial = "6404610A0042";
    auto board = std::make_shared<sim::rm3_device>(serial, sim::rm3_device::revision::b);
    board->plug_into(shared_environment());
    devices_monitor::instance()->start();
    // Without this wait the workspace could be made before the board is listed, and nothing would
    // open it.
    ASSERT_TRUE(test_wait::until([&] { return devices_monitor::instance()->is_connected(serial); }));
    {
        Workspace workspace(QString::fromStdString(serial), nullptr);
        // The device is preparing while the creation job opens it, ready
        // again once the job has closed it.
        ASSERT_TRUE(test_wait::until([&] {
            // Power shows that the open took place and ready that the close is over, so both must
            // hold together; closing leaves the board powered.
            return board->powered() && workspace.get_device()->get_dev_state() == Workspace_device::ready;
        }));
        EXPECT_TRUE(
            test_wait::until([&] { return workspace.get_device()->get_hw_status().get().state == 1; }));
    }
    // The creation job reports its errors through boxes shown by this thread, so the queue is
    // served before the list is checked to be empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts().empty());
    board->pull_out_of(shared_environment());
    // The environment and the monitor are shared with other tests, so the board must be gone from
    // the list before this one ends.
    EXPECT_TRUE(test_wait::until([&] { return !devices_monitor::instance()->is_connected(serial); }));
}

TEST_F(Families, ListedRm3ThatCannotBeOpenedIsReportedOnce)
{
    const std::string serial = "6404610A0043";
    auto board = std::make_shared<sim::rm3_device>(serial, sim::rm3_device::revision::b);
    board->plug_into(shared_environment());
    devices_monitor::instance()->start();
    ASSERT_TRUE(test_wait::until([&] { return devices_monitor::instance()->is_connected(serial); }));
    // Set once the monitor has listed the board and before the workspace opens it, so the creation
    // job meets the failure. The 4 is the error code that returns in the box text below.
    shared_environment().faults().fail_call("FT_OpenEx", 1, 4);
    {
        Workspace workspace(QString::fromStdString(serial), nullptr);
        // The events must be served while waiting, or the box would never be shown.
        ASSERT_TRUE(test_wait::until_serving_events([&] { return !boxes.texts().empty(); }));
        EXPECT_TRUE(
            test_wait::until([&] { return workspace.get_device()->get_hw_status().get().state == 1; }));
        // The open fails before the step that powers the board.
        EXPECT_FALSE(board->powered());
    }
    QCoreApplication::processEvents();
    // Comparing the whole list also proves that the failure is reported once and not again by a
    // later step.
    EXPECT_EQ(boxes.texts(),
              std::vector<QString>{QStringLiteral("D2XX Error : \nFTDI Error (Code error: 4, FT_IO_ERROR)")});
    board->pull_out_of(shared_environment());
    EXPECT_TRUE(test_wait::until([&] { return !devices_monitor::instance()->is_connected(serial); }));
}

TEST_F(Families, OtherFamilysConfigurationStopsTheProgram)
{
    // The threadsafe style runs the test program anew for the child instead of going on from a
    // bare fork, which would carry over only the calling thread and could leave locks held by the
    // others.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    stand_in_family kt{hw::device_t::kt, make_one_slot};
    // The workspace is made inside the statement, so it exists only in the child. The text is a
    // pattern looked for in the child's error output, so it must follow the wording of the
    // assertion in the getter.
    EXPECT_DEATH(
        {
            Workspace workspace(kt4_serial, nullptr);
            workspace.get_device()->get_vt7g_config();
        },
        "_type == hw::device_t::vt7g");
}

} // namespace
