// The run guard around the first instance, and the restart a closing window
// asks for: it may start the program again only once this instance has let
// go of its run guard and hand-over socket.

#include "recording_shell.h"

#include "main/startup/guarded_run.h"
#include "main/startup/handover.h"

#include "singleinstance/instance_guard.h"
#include "singleinstance/local_peer.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString restartTestKey(const char* suffix)
{
    return QStringLiteral("com.zelvaro.test.%1.%2")
        .arg(QUuid::createUuid().toString(QUuid::WithoutBraces), QLatin1String(suffix));
}

// What the restart launcher saw when it was called.
struct restart_launch
{
    QString program;
    QStringList arguments;
    bool guard_free = false;    // a new instance could take the run guard
    bool socket_closed = false; // and would not hand over to this one
};

} // namespace

TEST(GuardedRun, RestartComesOnlyAfterGuardAndSocketAreReleased)
{
    struct row
    {
        const char* what;
        bool other_instance_runs;
        bool restart;
        int exit_code;
        bool ran_first_instance;
        int launches;
    };
    const row rows[] = {
        {"plain close", false, false, 5, true, 0},
        {"close with restart", false, true, 5, true, 1},
        // A second start hands over (nobody listens here) and never restarts.
        {"second start", true, true, exit_code_handover_failed, false, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const QString key = restartTestKey("1");
        std::unique_ptr<InstanceGuard> running;
        if (r.other_instance_runs) {
            running = std::make_unique<InstanceGuard>(key);
            ASSERT_TRUE(running->tryToRun());
        }
        startup_test::RecordingShell shell;
        shell.restart = r.restart;
        bool ran = false;
        std::vector<restart_launch> launches;
        const int code = runGuardedInstance(
            key, restartTestKey("message"), {QStringLiteral("zelvaro")}, shell,
            [&](LocalPeer& peer) {
                ran = true;
                EXPECT_TRUE(peer.isListening());
                InstanceGuard other(key);
                EXPECT_FALSE(other.tryToRun()) << "the guard is held while the instance runs";
                return 5;
            },
            QStringLiteral("/opt/zelvaro/zelvaro"),
            [&](const QString& program, const QStringList& arguments) {
                restart_launch seen{program, arguments};
                InstanceGuard other(key);
                seen.guard_free = other.tryToRun();
                LocalPeer probe;
                seen.socket_closed = !probe.sendInstanceArguments(key, {QStringLiteral("x")}, nullptr, 1000);
                launches.push_back(seen);
            });
        EXPECT_EQ(code, r.exit_code);
        EXPECT_EQ(ran, r.ran_first_instance);
        ASSERT_EQ(static_cast<int>(launches.size()), r.launches);
        for (const restart_launch& l : launches) {
            EXPECT_EQ(l.program, QStringLiteral("/opt/zelvaro/zelvaro"));
            EXPECT_TRUE(l.arguments.isEmpty());
            EXPECT_TRUE(l.guard_free);
            EXPECT_TRUE(l.socket_closed);
        }
    }
}
