#include "workspace_fixture.h"

#include "highlevel/workspace/workspace_status.h"

#include <QSignalSpy>

using namespace workspace_test;

namespace {

TEST(WorkspaceStatusTable, CodeOfStateFirstStageListedAndDemo)
{
    struct row
    {
        std::uint8_t state;
        bool first_stage, listed, demo;
        const char* text;
    };
    // The flags decide before the state does in several rows. For state 1, demo gives "Demo mode"
    // in either stage; without demo, an unlisted device is offline, and a listed one is ready in
    // the first stage and "Waiting next Trigger" after it. State 2 after the first stage gives
    // "Waiting next Trigger" even for an unlisted demo.
    const row rows[] = {
        {1, true, false, true, "Demo mode"},
        {1, true, false, false, "Device is offline"},
        {1, false, false, false, "Device is offline"},
        {1, false, false, true, "Demo mode"},
        {1, true, true, false, "Device is ready"},
        {1, false, true, false, "Waiting next Trigger"},
        {2, true, true, false, "Loading..."},
        {2, false, true, false, "Waiting next Trigger"},
        {2, false, false, true, "Waiting next Trigger"},
        {0, true, true, false, "An error occured"},
        {0, false, false, true, "An error occured"},
        {3, true, true, false, "Aborting..."},
        {4, true, true, false, "Waiting Trigger"},
        {4, false, true, false, "Waiting next Trigger"},
        {5, false, true, false, "Collecting samples"},
        {6, true, true, false, "Downloading samples"},
        {7, true, true, false, "Uploading samples"},
        {8, true, false, true, "Live acquisition..."},
        {9, true, true, false, "Generating"},
        {10, true, true, false, "Updating firmware"},
        {11, true, true, false, "Device is offline"},
        {255, false, false, true, "Device is offline"},
    };
    for (const row& r : rows) {
        const unsigned code = Workspace_Status::code_of(r.state, r.first_stage, r.listed, r.demo);
        // Only the resulting text is compared, so code numbers may change as long as code_of and
        // status_text stay in step. The state is cast to int because a uint8_t would be streamed
        // as a character.
        EXPECT_EQ(Workspace_Status::status_text(code), QString::fromLatin1(r.text))
            << int(r.state) << r.first_stage << r.listed << r.demo;
    }
}

TEST(WorkspaceStatusTable, TextsOfCodesWithoutStateAndBeyondTheTable)
{
    // These arguments are codes, not device states: state 10 reads "Updating firmware" above,
    // while code 10 reads "Configuring device". A code past the table, such as 17, yields an empty
    // text.
    EXPECT_EQ(Workspace_Status::status_text(10), QStringLiteral("Configuring device"));
    EXPECT_EQ(Workspace_Status::status_text(11), QStringLiteral("Parsing samples"));
    EXPECT_EQ(Workspace_Status::status_text(12), QStringLiteral("Decoding signals"));
    EXPECT_TRUE(Workspace_Status::status_text(17).isEmpty());
}

TEST(WorkspaceStatusTable, DetailOfState)
{
    const QString message = QStringLiteral("device says");
    // States 0 and 10 pass the device's message through, and state 11 drops it. Details have their
    // own wording: state 3 is "Abort..." here but "Aborting..." as status text.
    const std::pair<std::uint8_t, QString> rows[] = {
        {0, message},
        {1, QStringLiteral("Device is ready")},
        {2, QStringLiteral("Loading...")},
        {3, QStringLiteral("Abort...")},
        {4, QStringLiteral("Waiting Trigger")},
        {5, QStringLiteral("Collecting samples")},
        {6, QStringLiteral("Downloading samples")},
        {7, QStringLiteral("Uploading samples")},
        {8, QStringLiteral("Streaming...")},
        {9, QStringLiteral("Generating samples")},
        {10, message},
        {11, QString()},
    };
    for (const auto& [state, detail] : rows) {
        EXPECT_EQ(Workspace_Status::detail_of(state, message), detail) << int(state);
    }
}

class WorkspaceStatus : public ::testing::Test
{
protected:
    stand_in_family kt{hw::device_t::kt, make_one_slot};
    box_answers boxes;
};

TEST_F(WorkspaceStatus, ErrorStateShowsTheDevicesOwnMessage)
{
    Workspace workspace(kt4_serial, nullptr);
    Workspace_device* device = workspace.get_device();
    // The bytes C2 B5 are one micro sign in UTF-8, so this fails if the message is decoded as
    // Latin-1, which would give two characters.
    device->get_hw_status().set(hw::state_t::unknown_error, "Lost sync \xC2\xB5s");
    Workspace_Status* status = workspace.get_status();
    EXPECT_EQ(status->get_status_text(), QStringLiteral("An error occured"));
    EXPECT_EQ(status->get_status_detail(), QString::fromUtf8("Lost sync \xC2\xB5s"));
    EXPECT_EQ(status->get_progress(), 42);

    // The earlier error message must not linger: state 11 has an empty detail.
    device->get_hw_status().set(11);
    EXPECT_EQ(status->get_status_text(), QStringLiteral("Device is offline"));
    EXPECT_TRUE(status->get_status_detail().isEmpty());
}

TEST_F(WorkspaceStatus, IdleUnlistedDeviceIsOfflineAndAnUnlistedDemoInDemoMode)
{
    // Neither serial is listed, so only the demo serial separates the two results.
    Workspace real(kt4_serial, nullptr);
    Workspace demo(kt4_demo, nullptr);
    EXPECT_FALSE(real.get_status()->is_device_connected());
    EXPECT_EQ(real.get_status()->get_status_text(), QStringLiteral("Device is offline"));
    EXPECT_EQ(demo.get_status()->get_status_text(), QStringLiteral("Demo mode"));
}

TEST_F(WorkspaceStatus, IdleListedDeviceIsReadyThenWaitsForTheNextTrigger)
{
    // The device is listed before the workspace is made and stays so while this object is in
    // scope.
    listed_device listed(kt4_serial.toStdString());
    ASSERT_TRUE(listed.listed);
    Workspace workspace(kt4_serial, nullptr);
    Workspace_Status* status = workspace.get_status();
    EXPECT_TRUE(status->is_device_connected());
    EXPECT_EQ(status->get_status_text(), QStringLiteral("Device is ready"));
    workspace.get_device()->set_first_stage(false);
    EXPECT_EQ(status->get_status_text(), QStringLiteral("Waiting next Trigger"));
    // The first-stage flag is still false, so preparing does not bring up a text of its own.
    workspace.get_device()->get_hw_status().set(hw::state_t::preparing);
    EXPECT_EQ(status->get_status_text(), QStringLiteral("Waiting next Trigger"));
}

TEST_F(WorkspaceStatus, EachStatusChangeGivesOneReportWithTheWorkspaceThenOneWithout)
{
    Workspace workspace(kt4_serial, nullptr);
    Workspace_Status* status = workspace.get_status();
    // Let reports the status thread may still have on their way arrive first.
    QCoreApplication::processEvents();
    std::vector<QString> order;
    // Sender and receiver share this thread, so the lambdas run inside the emit and the order is
    // complete when status_changed returns.
    QObject::connect(status, qOverload<Workspace*>(&Workspace_Status::report), status, [&](Workspace* ws) {
        EXPECT_EQ(ws, &workspace);
        order.push_back(QStringLiteral("with"));
    });
    QObject::connect(status, qOverload<>(&Workspace_Status::report), status,
                     [&] { order.push_back(QStringLiteral("without")); });

    workspace.get_device()->get_hw_status().set(hw::state_t::waiting_trigger);
    status->status_changed();
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("with"), QStringLiteral("without")}));
    EXPECT_EQ(status->get_last_detail(), QStringLiteral("Waiting Trigger"));
    EXPECT_EQ(workspace.get_last_status_detail(), QStringLiteral("Waiting Trigger"));
}

TEST_F(WorkspaceStatus, DeviceStatusChangeReachesTheStatusThroughTheStatusThread)
{
    Workspace workspace(kt4_serial, nullptr);
    // The spy is attached before the state is set so that no report is missed.
    QSignalSpy reports(workspace.get_status(), qOverload<Workspace*>(&Workspace_Status::report));
    workspace.get_device()->get_hw_status().set(hw::state_t::downloading);
    // Waiting has to serve events, since the change comes back from another thread.
    ASSERT_TRUE(test_wait::until_serving_events(
        [&] { return workspace.get_last_status_detail() == QStringLiteral("Downloading samples"); }));
    // A lower bound, because reports from creating the workspace may be counted too.
    EXPECT_GE(reports.count(), 1);
    EXPECT_EQ(workspace.get_device()->get_dev_state(), Workspace_device::busy);
}

} // namespace
