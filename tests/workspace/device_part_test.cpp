#include "workspace_fixture.h"

#include "features/annotations/markers.h"
#include "hw/exception.h"

#include <QSignalSpy>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

using namespace workspace_test;

namespace {

class DevicePart : public ::testing::Test
{
protected:
    stand_in_family kt{hw::device_t::kt, make_one_slot};
    stand_in_family pe6{hw::device_t::pe6, make_two_slots};
    box_answers boxes;
};

TEST(DevicePartTables, ChannelsOfASerialNumber)
{
    // The first four digits do not settle the count: 6405733 gives 54 channels while 6405999 gives
    // 0. Unlisted, truncated and empty serials give 0 here without an exception; refusing such a
    // serial is left to the Workspace constructor.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"6405733A0001", 54},
        {"6405732A0001", 36},
        {"6405731A0001", 18},
        {"6404610A0001", 9},
        {"6404621A0001", 9},
        {"6403125A0001", 4},
        {"6403121A0001", 4},
        {"6401317A0001", 4},
        {"6402390A0001", 0},
        {"6405999A0001", 0},
        {"", 0},
        {"640", 0},
    };
    for (const auto& [serial, channels] : cases) {
        EXPECT_EQ(Workspace_device::channels_from_serial(serial), channels) << serial;
    }
}

TEST(DevicePartTables, ModelNames)
{
    // The last two entries cast plain numbers to the enum to show that a value without a name
    // gives an empty string.
    const std::pair<hw::model_t, const char*> cases[] = {
        {hw::model_t::kt1, "KT1"},         {hw::model_t::kt2, "KT2"},   {hw::model_t::kt3, "KT3"},
        {hw::model_t::kt4, "KT4"},         {hw::model_t::pa2, "PA2"},   {hw::model_t::pe6, "PE6"},
        {hw::model_t::mirrow, "MirRow"},   {hw::model_t::rm3, "RM3"},   {hw::model_t::rm3i, "RM3i"},
        {hw::model_t::rm5, "RM5"},         {hw::model_t::rm5i, "RM5i"}, {hw::model_t::vt7l, "VT7L"},
        {hw::model_t::vt7m, "VT7M"},       {hw::model_t::vt7h, "VT7H"}, {static_cast<hw::model_t>(380), ""},
        {static_cast<hw::model_t>(0), ""},
    };
    for (const auto& [model, name] : cases) {
        EXPECT_EQ(Workspace_device::model_name(model), QString::fromLatin1(name)) << int(model);
    }
}

// Serial numbers come from files too: whatever the tables do not all know
// fails with code 4 before any member is built.
struct logged_line
{
    // The strings are owned copies, because the pointers in a Qt log context need not stay valid
    // after the handler returns.
    QString file;
    int line;
    QString function;
    QString text;
};

// Guards both the pointer below and the vector it points to, since Qt calls the message handler on
// whichever thread logs.
std::mutex logged_mutex;
// Null means that no test is collecting, and the handler then drops the message.
std::vector<logged_line>* logged_lines = nullptr;

// Qt takes a plain function pointer here, which cannot carry state, so the destination has to come
// from the namespace-scope pointer.
void keep_logged_line(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    std::lock_guard<std::mutex> lock(logged_mutex);
    if (logged_lines != nullptr)
        logged_lines->push_back(
            {QString::fromLatin1(context.file), context.line, QString::fromLatin1(context.function), text});
}

// What the device part's family logs through it (here the capture sink of a
// real KT family, as it is built) carries the location log readers look
// for, not the place and the name of a lambda in the device part.
TEST(DevicePartLog, FamilyLinesCarryTheCaptureLogLocation)
{
    // Declared before the final lock, so the lock is released first and the vector is destroyed
    // last.
    std::vector<logged_line> lines;
    {
        // The lock must end with this block. The handler takes the same non-recursive mutex, so
        // holding it while the workspace logs on this thread would deadlock.
        std::lock_guard<std::mutex> lock(logged_mutex);
        logged_lines = &lines;
    }
    const QtMessageHandler previous = qInstallMessageHandler(keep_logged_line);
    {
        // The inner scope destroys the workspace before the old handler returns, so messages from
        // its construction and its destruction are both collected.
        Workspace demo(kt4_demo, nullptr);
    }
    // Restoring the handler and clearing the pointer come before the first assertion, because a
    // failing ASSERT leaves the function at once and would otherwise leave a pointer to a dead
    // vector.
    qInstallMessageHandler(previous);
    std::lock_guard<std::mutex> lock(logged_mutex);
    logged_lines = nullptr;
    const auto sink_line = std::find_if(lines.begin(), lines.end(), [](const logged_line& l) {
        return l.text.startsWith(QStringLiteral("Trying to allocate capture groups with params "));
    });
    // Has to be an ASSERT: the lines below dereference the iterator, which is invalid if nothing
    // matched.
    ASSERT_NE(sink_line, lines.end());
    EXPECT_EQ(sink_line->file, QStringLiteral("highlevel/workspace/workspace_device"));
    // The expected location is a fixed value that log readers rely on, so it must stay the same
    // when code moves within the device part.
    EXPECT_EQ(sink_line->line, 213);
    EXPECT_EQ(sink_line->function, QStringLiteral("Workspace_device::<lambda(std::__cxx11::string)>"));
}

TEST_F(DevicePart, SerialNumbersTheTablesDoNotKnowFailWithCode4AndBuildNothing)
{
    const char* serials[] = {"", "123456", "6402390A0001", "64031", "6403129A0001", "6405999A0001", "640461"};
    for (const char* serial : serials) {
        // The counter is a running total across tests, so it is read again for each serial and
        // must be unchanged after the throw.
        const int built = stand_in_part::built;
        try {
            Workspace workspace(QString::fromLatin1(serial), nullptr);
            // Reached only when the constructor did not throw. An exception of another type passes
            // the catch below and GoogleTest reports it as a failure.
            ADD_FAILURE() << serial << " was bound";
        } catch (const hw::exception& error) {
            EXPECT_EQ(error.code(), hw::HW_invalid_serial_number) << serial;
        }
        EXPECT_EQ(stand_in_part::built, built) << serial;
    }
}

TEST_F(DevicePart, FamilyWithoutPartInTheTableIsRefusedAsNotSupported)
{
    // Registered after the fixture's own KT entry and for the same family, this null factory is
    // the one the constructor is expected to meet.
    stand_in_family unbound{hw::device_t::kt, nullptr};
    try {
        Workspace workspace(kt4_serial, nullptr);
        ADD_FAILURE() << "bound without a family part";
    } catch (const hw::exception& error) {
        EXPECT_EQ(error.code(), hw::HW_not_supported);
    }
}

TEST_F(DevicePart, DemoSerialBuildsTheSameMembersWithoutCreationJob)
{
    const int jobs = stand_in_part::jobs_started;
    Workspace demo(kt4_demo, nullptr);
    Workspace_device* device = demo.get_device();
    EXPECT_TRUE(device->is_demo());
    EXPECT_EQ(device->get_type(), hw::device_t::kt);
    EXPECT_EQ(device->get_model(), hw::model_t::kt4);
    EXPECT_EQ(device->get_channels_count(), 4);
    EXPECT_EQ(device->get_trs_manager().channels_count(), 4u);
    EXPECT_EQ(device->get_dev_state(), Workspace_device::offline);
    EXPECT_TRUE(device->is_busy());
    EXPECT_DOUBLE_EQ(device->get_trs_manager().get_sampling_period(), 4e-8);
    // Read while the demo workspace is still alive, so it shows that construction itself started
    // no job.
    EXPECT_EQ(stand_in_part::jobs_started, jobs);
}

TEST_F(DevicePart, ListedDeviceRunsItsCreationJobWhichTheDestructorAbortsAndJoins)
{
    listed_device listed(kt4_serial.toStdString());
    ASSERT_TRUE(listed.listed);
    const int started = stand_in_part::jobs_started;
    const int ended = stand_in_part::jobs_ended;
    {
        Workspace workspace(kt4_serial, nullptr);
        EXPECT_EQ(workspace.get_device()->get_dev_state(), Workspace_device::ready);
        EXPECT_FALSE(workspace.get_device()->is_busy());
        // The job starts on another thread, so the test has to wait for the counter instead of
        // reading it once.
        ASSERT_TRUE(test_wait::until([&] { return stand_in_part::jobs_started > started; }));
        EXPECT_FALSE(stand_in_part::job_thread_is_gui);
        // The job is still running at this point, so the one extra end counted after the scope
        // must come from the workspace's destructor.
        EXPECT_EQ(stand_in_part::jobs_ended, ended);
    }
    EXPECT_EQ(stand_in_part::jobs_ended, ended + 1);
}

TEST_F(DevicePart, DemoAndRealSerialsTellDemoCaseSensitively)
{
    // Uppercase DEMO counts even without a dash and with text after it, as in 6403124ADEMO1,
    // whereas 6403124-demo binds as an ordinary serial.
    const std::pair<QString, bool> cases[] = {
        {kt4_demo, true},
        {QStringLiteral("6403124-demo"), false},
        {kt4_serial, false},
        {QStringLiteral("6403124ADEMO1"), true},
    };
    for (const auto& [serial, demo] : cases) {
        Workspace workspace(serial, nullptr);
        EXPECT_EQ(workspace.get_device()->is_demo(), demo) << serial.toStdString();
    }
}

TEST_F(DevicePart, OneSlotFamilySharesItsTriggerListAndIgnoresSetB)
{
    Workspace workspace(kt4_serial, nullptr);
    Workspace_device* device = workspace.get_device();
    EXPECT_EQ(&device->get_trigger(0), &device->get_trigger(1));

    TriggerSet changed;
    changed.mode = 1;
    changed.bus = 7;
    device->set_trigger_set(changed, 1);
    const TriggerSet b = device->get_trigger_set(1);
    // A default-constructed set supplies the expected values, so the test does not repeat the
    // defaults as numbers.
    const TriggerSet fresh;
    EXPECT_EQ(b.mode, fresh.mode);
    EXPECT_EQ(b.bus, fresh.bus);
    // Both indexes share one trigger list, so this checks that the ignored write to set 1 did not
    // land in set 0 either.
    EXPECT_EQ(device->get_trigger_set(0).mode, fresh.mode);

    device->set_trigger_set(changed, 0);
    EXPECT_EQ(device->get_trigger_set(0).bus, 7);
    // An index beyond the two sets reads as a default set, not as an error or as a copy of set 0.
    EXPECT_EQ(device->get_trigger_set(2).bus, fresh.bus);
}

TEST_F(DevicePart, TwoSlotFamilyKeepsBothTriggerSets)
{
    Workspace workspace(QStringLiteral("6403125A0001"), nullptr);
    Workspace_device* device = workspace.get_device();
    EXPECT_EQ(device->get_type(), hw::device_t::pe6);
    EXPECT_NE(&device->get_trigger(0), &device->get_trigger(1));
    TriggerSet a;
    a.bus = 1;
    TriggerSet b;
    b.bus = 2;
    device->set_trigger_set(a, 0);
    // Both writes come before both reads: if the sets shared storage, set 0 would read back 2
    // instead of 1.
    device->set_trigger_set(b, 1);
    EXPECT_EQ(device->get_trigger_set(0).bus, 1);
    EXPECT_EQ(device->get_trigger_set(1).bus, 2);
}

TEST_F(DevicePart, QueriesAnswerFromTheFamilyAndTheStatusRecord)
{
    Workspace workspace(kt4_serial, nullptr);
    Workspace_device* device = workspace.get_device();
    EXPECT_DOUBLE_EQ(device->get_sampling_period(), 4e-8);
    EXPECT_EQ(device->get_progress(), 42);
    EXPECT_EQ(device->get_device_info_text(),
              QStringLiteral("Device model: KT4\nDevice Serial Number: 6403124A0001\nstand-in line"));

    struct row
    {
        hw::state_t state;
        // Exactly one flag is true in each row; other covers the states that have no query of
        // their own.
        bool ready, waiting, triggered, downloading, other;
    };
    using s = hw::state_t;
    const row rows[] = {
        {s::unknown_error, false, false, false, false, true},
        {s::idle, true, false, false, false, false},
        {s::preparing, false, false, false, false, true},
        {s::aborting, false, false, false, false, true},
        {s::waiting_trigger, false, true, false, false, false},
        {s::triggered, false, false, true, false, false},
        {s::downloading, false, false, false, true, false},
        {s::uploading, false, false, false, false, true},
        {s::streaming, false, false, false, false, true},
        {s::generating, false, false, false, false, true},
        {s::updating_firmware, false, false, false, false, true},
    };
    for (const row& r : rows) {
        // Writing the status record directly lets one device step through the states, and each
        // query must follow the latest value alone.
        device->get_hw_status().set(r.state);
        EXPECT_EQ(device->is_hw_ready(), r.ready) << int(r.state);
        EXPECT_EQ(device->is_hw_waiting_trigger(), r.waiting) << int(r.state);
        EXPECT_EQ(device->is_hw_triggered(), r.triggered) << int(r.state);
        EXPECT_EQ(device->is_hw_downloading(), r.downloading) << int(r.state);
        EXPECT_EQ(device->is_hw_other_state(), r.other) << int(r.state);
    }
}

class TriggerMarker : public DevicePart
{
protected:
    void SetUp() override
    {
        workspace = std::make_unique<Workspace>(kt4_serial, nullptr);
        device = workspace->get_device();
    }
    void set_modes(quint8 a, quint8 b)
    {
        TriggerSet set;
        set.mode = a;
        device->set_trigger_set(set, 0);
        set.mode = b;
        device->set_trigger_set(set, 1);
    }
    // Returns a copy, so a list taken earlier does not follow later marker changes.
    std::vector<annotations::marker> markers()
    {
        return device->get_annotations().get_markers().get_markers();
    }

    std::unique_ptr<Workspace> workspace;
    Workspace_device* device = nullptr;
};

TEST_F(TriggerMarker, NegativeSampleGivesTriggerMarkerOneAtSampleZero)
{
    set_modes(0, 99);
    // The position is clamped: -5 is stored as sample 0, and the marker is still added.
    device->add_trigger_marker(-5);
    const auto list = markers();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, 1);
    EXPECT_EQ(list[0].name, "1");
    EXPECT_EQ(list[0].sample, 0);
    EXPECT_EQ(list[0].type, annotations::marker_trigger);
}

TEST_F(TriggerMarker, SecondTriggerReplacesTheMarkerWithTheSmallestFreeId)
{
    set_modes(0, 99);
    annotations::markers& list = device->get_annotations().get_markers();
    const qint64 user = list.add_marker(0); // takes id 1
    device->add_trigger_marker(100);
    EXPECT_EQ(list.get_trigger_marker_id(), 2);
    // The new id is chosen while the old trigger marker still holds 2.
    device->add_trigger_marker(250);
    // Ids 1 and 2 were both taken when the second trigger came, so it got 3, and only then did the
    // old trigger marker go. That leaves the user marker and one trigger marker.
    const auto all = markers();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, user);
    EXPECT_EQ(all[1].id, 3);
    EXPECT_EQ(all[1].sample, 250);
    EXPECT_EQ(all[1].type, annotations::marker_trigger);
    EXPECT_EQ(list.get_trigger_marker_id(), 3);
    list.remove_marker(user);
    // Id 3 is still held by the current trigger marker while 1 and 2 are free, so the new one gets
    // 1.
    device->add_trigger_marker(5);
    EXPECT_EQ(list.get_trigger_marker_id(), 1); // the smallest id free again
}

TEST_F(TriggerMarker, NoTriggerInEitherSetAddsNothing)
{
    set_modes(99, 99);
    device->add_trigger_marker(10);
    EXPECT_TRUE(markers().empty());
}

TEST_F(TriggerMarker, CaptureThreadAddsTheMarkerWithoutTheGuiThread)
{
    set_modes(0, 99);
    std::thread capture([this] { device->add_trigger_marker(7); });
    // No event loop runs between the join and the check, so a marker handed to the GUI thread as a
    // queued call would not be there yet.
    capture.join();
    ASSERT_EQ(markers().size(), 1u);
    EXPECT_EQ(markers()[0].sample, 7);
}

} // namespace
