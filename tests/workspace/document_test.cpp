#include "workspace_fixture.h"

#include "highlevel/workspace/workspace_ui.h"

#include <QSignalSpy>

using namespace workspace_test;

namespace {

class WorkspaceDocument : public ::testing::Test
{
protected:
    // As a fixture member it exists before the test body runs and outlives the workspaces created
    // there, which are built on it.
    stand_in_family kt{hw::device_t::kt, make_one_slot};
    box_answers boxes;
};

TEST_F(WorkspaceDocument, NewWorkspaceIsNamedAfterItsModelAndUnsaved)
{
    Workspace workspace(kt4_serial, nullptr);
    const WorkspaceFileSet info = workspace.get_file_info();
    EXPECT_EQ(info.name, QStringLiteral("KT4 Workspace"));
    EXPECT_TRUE(info.path.isEmpty());
    EXPECT_FALSE(info.saved);
    EXPECT_EQ(workspace.get_device()->get_serial_number(), kt4_serial.toStdString());
}

TEST_F(WorkspaceDocument, ModifiedFlagAnnouncesOnlyRealChanges)
{
    Workspace workspace(kt4_serial, nullptr);
    WorkspaceFileSet saved = workspace.get_file_info();
    // A new workspace counts as unsaved, so the saved state is set up by hand, before the spy
    // exists and could count the signal.
    saved.saved = true;
    workspace.set_file_info(saved);
    QSignalSpy spy(&workspace, &Workspace::updateTabText);

    struct step
    {
        bool modified;
        int signals_after;
        bool saved_after;
    };
    // The rows build on one another and must stay in this order. From saved, clearing the flag
    // changes nothing, setting it sends the first signal, setting it again sends none, and
    // clearing it sends the second.
    const step steps[] = {{false, 0, true}, {true, 1, false}, {true, 1, false}, {false, 2, true}};
    for (const step& s : steps) {
        workspace.set_modified(s.modified);
        EXPECT_EQ(spy.count(), s.signals_after) << s.modified;
        EXPECT_EQ(workspace.get_file_info().saved, s.saved_after);
    }
    ASSERT_FALSE(spy.isEmpty());
    EXPECT_EQ(spy.first().first().value<Workspace*>(), &workspace);
}

TEST_F(WorkspaceDocument, FileInfoAnnouncesNameAndSavedChangesNotThePath)
{
    Workspace workspace(kt4_serial, nullptr);
    QSignalSpy spy(&workspace, &Workspace::updateTabText);
    WorkspaceFileSet info = workspace.get_file_info();

    // The path is stored without a signal because the tab text does not depend on it, while a
    // changed name or saved state sends one signal each.
    info.path = QStringLiteral("/tmp/elsewhere.orbel");
    workspace.set_file_info(info);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(workspace.get_file_info().path, info.path);

    info.name = QStringLiteral("renamed");
    workspace.set_file_info(info);
    EXPECT_EQ(spy.count(), 1);

    info.saved = true;
    workspace.set_file_info(info);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(workspace.get_file_info().name, QStringLiteral("renamed"));
}

TEST_F(WorkspaceDocument, BareWorkspaceHasNoPartsAndDeletesOnlyItself)
{
    // The counter must be the same after the delete, which shows that this constructor built no
    // part.
    const int built = stand_in_part::built;
    auto* bare = new Workspace(nullptr);
    EXPECT_TRUE(bare->get_file_info().name.isEmpty());
    delete bare;
    EXPECT_EQ(stand_in_part::built, built);
}

TEST_F(WorkspaceDocument, GetterOfAMissingPartStopsTheProgram)
{
    // The threadsafe style runs the test binary again for the dying statement, which avoids
    // forking a process that has other threads. The pattern _device must appear in the error
    // output.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Workspace bare(nullptr);
            bare.get_device();
        },
        "_device");
}

TEST_F(WorkspaceDocument, StartCopiesTheCentringChoiceOfTriggerSetA)
{
    Workspace workspace(kt4_serial, nullptr);
    for (const bool centre : {true, false, true}) {
        TriggerSet set = workspace.get_device()->get_trigger_set(0);
        set.center_on_trigger = centre;
        workspace.get_device()->set_trigger_set(set, 0);
        WaveformsSet before = workspace.get_ui()->get_waveforms_set();
        // The flag is set to the opposite of the trigger choice, so it can match after the start
        // only if start has written it.
        before.capture_flag = !centre;
        before.v_grid = false;
        workspace.get_ui()->set_waveforms_set(before);

        workspace.start();

        const WaveformsSet after = workspace.get_ui()->get_waveforms_set();
        EXPECT_EQ(after.capture_flag, centre);
        EXPECT_FALSE(after.v_grid); // the other display flags stay
    }
}

// A start stops the job still running and returns at once; the start itself
// follows once the job has ended, with this thread's events.
TEST_F(WorkspaceDocument, StartStopsTheRunningJobFirstWithoutWaitingForIt)
{
    // The device has to be listed before the workspace is built, so that a job is already running
    // when start is called.
    listed_device device(kt4_serial.toStdString());
    ASSERT_TRUE(device.listed);
    const int ended = stand_in_part::jobs_ended;
    Workspace workspace(kt4_serial, nullptr);
    // More jobs started than had ended means one is running now. Without this wait, start might
    // find nothing to stop.
    ASSERT_TRUE(test_wait::until([&] { return stand_in_part::jobs_started > ended; }));
    workspace.start();
    EXPECT_TRUE(workspace.get_device()->is_abort_requested());
    EXPECT_TRUE(workspace.get_device()->is_start_pending());
    // The pending start is carried out by this thread's events, so a wait that did not serve them
    // would time out.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !workspace.get_device()->is_start_pending(); }));
    EXPECT_EQ(stand_in_part::jobs_ended, ended + 1);
    EXPECT_FALSE(workspace.get_device()->is_abort_requested());
}

TEST_F(WorkspaceDocument, DeviceSignalsReachTheWorkspace)
{
    Workspace workspace(kt4_serial, nullptr);
    // The signal is overloaded, so the bool version has to be picked explicitly. The device's
    // status_changed arrives under another name, as the workspace's report signal.
    QSignalSpy changed(&workspace, qOverload<bool>(&Workspace::signalChanged));
    QSignalSpy info(&workspace, &Workspace::needUpdateStatusInfo);
    QSignalSpy report(&workspace, &Workspace::report);
    emit workspace.get_device()->signalChanged(true);
    emit workspace.get_device()->needUpdateStatusInfo();
    emit workspace.get_device()->status_changed();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(info.count(), 1);
    EXPECT_EQ(report.count(), 1);
}

} // namespace
