#include "workspace_fixture.h"

#include "hw/drivers/driver-rmxg/vt7g_config.h"

using namespace workspace_test;

namespace {

// The families as they are bound for real, on the simulated libraries.
class Families : public ::testing::Test
{
protected:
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
    const row rows[] = {{"6405731A0001", 1, 18}, {"6405732A0001", 2, 36}, {"6405733A0001", 3, 54}};
    for (const row& r : rows) {
        Workspace workspace(QString::fromLatin1(r.serial), nullptr);
        Workspace_device* device = workspace.get_device();
        EXPECT_EQ(device->get_type(), hw::device_t::vt7g);
        EXPECT_EQ(device->get_channels_count(), r.channels);
        for (const vt7g::config& config : {device->get_vt7g_config(), device->get_vt7g_capture_config()}) {
            ASSERT_EQ(config.groups.size(), r.groups) << r.serial;
            for (std::size_t i = 0; i < r.groups; ++i) {
                EXPECT_EQ(config.groups[i].master, i + 1 == r.groups) << r.serial << " entry " << i;
            }
            EXPECT_EQ(config.sampling_rate, 250000000u);
        }
        EXPECT_DOUBLE_EQ(device->get_sampling_period(), 4e-9);
        EXPECT_DOUBLE_EQ(device->get_trs_manager().get_sampling_period(), 4e-9);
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
    EXPECT_DOUBLE_EQ(device->get_sampling_period(), 1e-8);
    EXPECT_EQ(device->get_vt7g_capture_config().sampling_rate, 250000000u);
}

TEST_F(Families, Vt7gInformationTextBeforeAnyStatusFrame)
{
    Workspace workspace(QStringLiteral("6405731-DEMO"), nullptr);
    const QStringList lines = workspace.get_device()->get_device_info_text().split('\n');
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("Device model: VT7L"));
    EXPECT_EQ(lines[1], QStringLiteral("Device Serial Number: 6405731-DEMO"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Controler version: ")));
    EXPECT_EQ(lines[5], QStringLiteral("Motherboard clock: False"));
    EXPECT_EQ(lines[6], QStringLiteral("Probe A: N/A"));
    EXPECT_EQ(lines[7], QStringLiteral("Probe B: N/A"));
}

TEST_F(Families, OtherFamilysConfigurationStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    stand_in_family kt{hw::device_t::kt, make_one_slot};
    EXPECT_DEATH(
        {
            Workspace workspace(kt4_serial, nullptr);
            workspace.get_device()->get_vt7g_config();
        },
        "_type == hw::device_t::vt7g");
}

} // namespace
