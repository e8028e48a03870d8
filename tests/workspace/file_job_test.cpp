// The file job on its owner's (GUI) thread: a failed copy goes on that
// thread and says what failed; an open that waits for that thread to build
// its parts gives up when the job goes, instead of holding the thread; a copy
// nobody took when the job goes ends its decoders in the background.

#include "file_test_support.h"

#include "common/log_capture.h"
#include "common/script_gate.h"
#include "common/wait_serving_events.h"
#include "features/scripting/decoder/decoder.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_file_job.h"

#include <QFile>
#include <QPointer>

using namespace workspace_test;

namespace {

class WorkspaceFileJob : public file_fixture
{
protected:
    // Starts the operation and serves events until its end; false when it
    // did not start or end.
    static bool run(const std::function<bool(Workspace_file_job&, Workspace_file_job::done_fn)>& start,
                    Workspace_file_job::result& outcome)
    {
        Workspace_file_job job;
        bool ended = false;
        const bool started = start(job, [&](const Workspace_file_job::result& r) {
            outcome = r;
            ended = true;
        });
        return started && test_wait::until_serving_events([&] { return ended; });
    }
};

} // namespace

TEST_F(WorkspaceFileJob, AFailedCopyGoesOnTheOwnersThreadAndSaysWhatFailed)
{
    write_script(QStringLiteral("gone.js"), "function on_decode_signals() {}\n");
    Workspace source(kt4_serial, nullptr);
    source.get_device()->get_script_manager().add_decoder(QStringLiteral("gone.js"));
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("gone.js")));

    LogCapture log;
    Workspace_file_job::result r;
    ASSERT_TRUE(run([&](Workspace_file_job& job, auto done) { return job.duplicate(&source, done); }, r));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.made, nullptr);
    EXPECT_EQ(r.failure,
              Workspace::left_out_text({QStringLiteral("Script \"gone.js\": not in the script library")}));
    EXPECT_FALSE(r.out_of_memory);
    // The caller tells of it, once: the reader showed no box of its own.
    EXPECT_TRUE(file_boxes.take().empty());
    // Nothing of the copy, timers included, went on the worker.
    EXPECT_EQ(log.count(QStringLiteral("another thread")) + log.count(QStringLiteral("different thread")), 0);

    // The same source copies whole once the script is back.
    write_script(QStringLiteral("gone.js"), "function on_decode_signals() {}\n");
    ASSERT_TRUE(run([&](Workspace_file_job& job, auto done) { return job.duplicate(&source, done); }, r));
    EXPECT_TRUE(r.ok);
    ASSERT_NE(r.made, nullptr);
    std::unique_ptr<Workspace> copy(r.made);
    EXPECT_EQ(copy->get_device()->get_script_manager().decoders_count(), 1);
    EXPECT_TRUE(r.failure.isEmpty());
}

TEST_F(WorkspaceFileJob, AnOpenWaitingForTheOwnersThreadGivesUpWhenTheJobGoes)
{
    const QString file = path(QStringLiteral("open.orbel"));
    {
        Workspace source(kt4_serial, nullptr);
        ASSERT_TRUE(source.saveFile(file));
    }
    LogCapture log;
    bool reported = false;
    {
        Workspace_file_job job;
        ASSERT_TRUE(job.load(file, [&](const Workspace_file_job::result&) { reported = true; }));
        // Gone at once, this thread serving no event: the reader waits for
        // it to build the parts.
    }
    EXPECT_FALSE(reported);
    EXPECT_EQ(log.count(QStringLiteral("did not build its parts in time")), 0);
    // The user is not told of a file that is not damaged.
    EXPECT_TRUE(file_boxes.take().empty());
}

// The job goes (its owner closes) after a copy was made and before anyone
// took it. The copy's decoder, started as the copy was read, is held in a
// call that no stop reaches: the copy goes as a discarded one does, its
// decoder stopping in the background, and not on this thread.
TEST_F(WorkspaceFileJob, ACopyNobodyTookStopsItsDecodersInTheBackgroundWhenTheJobGoes)
{
    script_gate gate;
    ASSERT_TRUE(gate.valid());
    // Only the copy's decoder comes to the gate: the source's is held from
    // restarting for data that may come, and a restart that began before
    // the hold runs the script as it was then, without the gate.
    write_script(QStringLiteral("held.js"), "function on_decode_signals(resume) {}\n");
    Workspace source(kt4_serial, nullptr);
    source.get_device()->get_script_manager().add_decoder(QStringLiteral("held.js"))->hold_restarts(true);
    write_script(QStringLiteral("held.js"), (QStringLiteral("function on_decode_signals(resume) {") +
                                             gate.script_statements() + QStringLiteral("}\n"))
                                                .toUtf8());

    QObject owner;
    bool reported = false;
    auto* job = new Workspace_file_job(&owner);
    ASSERT_TRUE(job->duplicate(&source, [&](const Workspace_file_job::result&) { reported = true; }));
    // No event is served: the job's end is never announced to it.
    ASSERT_TRUE(test_wait::until([&] { return gate.reached(); }));
    gate.arm_watchdog();
    delete job;
    gate.disarm();
    EXPECT_FALSE(gate.forced()) << "the job's end waited for the copy's decoder";
    EXPECT_FALSE(reported);

    const QList<Workspace*> left = owner.findChildren<Workspace*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(left.size(), 1);
    const QPointer<Workspace> copy(left.front());
    EXPECT_TRUE(copy->is_closing());
    ASSERT_TRUE(gate.open());
    EXPECT_TRUE(test_wait::until_serving_events([&] { return copy.isNull(); }));
}
