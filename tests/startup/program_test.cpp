// The built program, started as real processes, each with its own home and
// data folder; the processes of one test share a runtime folder, where the
// run guard and the hand-over socket live.

#include "common/built_file.h"
#include "common/wait_serving_events.h"
#include "common/wait_until.h"
#include "global/log_message_handler.h"
#include "main/startup/instance_keys.h"

#include "singleinstance/instance_guard.h"
#include "singleinstance/local_peer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A program start under the sanitizers on a busy machine takes its time:
// building the window alone took over a minute with twice as many tests as
// cores running beside a build.
constexpr int start_timeout_ms = 3 * test_wait::generous_ms;

class ProgramRun
{
public:
    explicit ProgramRun(const QString& shared_runtime_folder)
    {
        const QString home = home_.path();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), shared_runtime_folder);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(
            QStringLiteral("LSAN_OPTIONS"),
            QStringLiteral("suppressions=%1:print_suppressions=0").arg(builtFile(ZELVARO_LSAN_SUPPRESSIONS)));
        process_.setProcessEnvironment(environment);
        process_.setWorkingDirectory(home);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
    }

    ~ProgramRun()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    QString dataFolder() const { return home_.path() + QStringLiteral("/data/Velomar/Zelvaro"); }
    QString workingFolder() const { return home_.path(); }

    void seedConfig(const QString& key, const QVariant& value)
    {
        QSettings file(dataFolder() + QStringLiteral("/config.ini"), QSettings::IniFormat);
        file.setValue(key, value);
    }
    QVariant config(const QString& key) const
    {
        QSettings file(dataFolder() + QStringLiteral("/config.ini"), QSettings::IniFormat);
        return file.value(key);
    }
    // A start that answered the theme question and checks nothing online.
    void seedQuietStart()
    {
        seedConfig(QStringLiteral("STATS/dark_theme_already_shown"), true);
        seedConfig(QStringLiteral("ZELVAROSET/enable_update_app"), false);
        seedConfig(QStringLiteral("ZELVAROSET/enable_update_dec"), false);
    }

    QString log() const
    {
        QFile file(dataFolder() + QStringLiteral("/Zelvaro.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

    void start(const QStringList& arguments) { process_.start(builtFile(ZELVARO_PROGRAM), arguments); }

    // Waits, while the process runs, until the log holds the text.
    bool waitForLog(const QString& text)
    {
        return waitFor([&] { return log().contains(text); });
    }
    bool waitFor(const std::function<bool()>& condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > start_timeout_ms)
                return false;
            process_.waitForFinished(25);
        }
        return true;
    }
    bool finishes() { return process_.waitForFinished(start_timeout_ms); }
    // Ends the process the way a crash would: no clean-up of its own.
    void kill()
    {
        process_.kill();
        process_.waitForFinished(start_timeout_ms);
    }
    bool running() const { return process_.state() == QProcess::Running; }
    int exitCode() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }

private:
    QTemporaryDir home_;
    QProcess process_;
};

// Runs with the runtime folder of the program's processes, so that this
// process reaches the same run guard.
void inSharedRuntime(const QString& shared_runtime_folder, const std::function<void()>& action)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(shared_runtime_folder));
    action();
    if (saved.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved);
}

QString programKey(const char* suffix)
{
    return instanceKey(QStringLiteral("Velomar"), QStringLiteral("Zelvaro"), QLatin1String(suffix));
}

class Program : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(shared_runtime.isValid()); }

    // Owner-only, as a runtime folder must be, and short enough for socket
    // paths.
    QTemporaryDir shared_runtime;
};

} // namespace

TEST_F(Program, SecondStartHandsItsFileToTheFirst)
{
    ProgramRun first(shared_runtime.path());
    first.seedQuietStart();
    first.seedConfig(QStringLiteral("REPORTS/crash"), true);
    first.seedConfig(QStringLiteral("REPORTS/alwaysask"), false);
    first.start({QStringLiteral("first.orbel")});
    ASSERT_TRUE(first.waitForLog(QStringLiteral("MainWindow::onOpen(QString) \"first.orbel\"")))
        << first.log().toStdString();

    // The crash was noted without a dialog, and this run is marked as going on.
    EXPECT_TRUE(first.log().contains(QStringLiteral("[Warning](first_instance,")));
    EXPECT_TRUE(first.log().contains(QStringLiteral("The last session was closed prematurely (crashed)")));
    EXPECT_TRUE(first.config(QStringLiteral("REPORTS/crash")).toBool());
    EXPECT_TRUE(QDir(first.dataFolder() + QStringLiteral("/last_session")).exists());
    EXPECT_TRUE(first.log().contains(QStringLiteral("SYSTEM INFORMATION:")));

    ProgramRun second(shared_runtime.path());
    second.seedQuietStart();
    QDir().mkpath(second.workingFolder() + QStringLiteral("/rel"));
    second.start({QStringLiteral("rel/other.orbel")});
    ASSERT_TRUE(second.finishes());
    EXPECT_EQ(second.exitCode(), 0) << second.log().toStdString();
    EXPECT_TRUE(second.log().contains(QStringLiteral("Previous instance detected!")));
    EXPECT_FALSE(second.log().contains(QStringLiteral("MainWindow")));

    const QString handed_file = second.workingFolder() + QStringLiteral("/rel/other.orbel");
    ASSERT_TRUE(first.waitForLog(QStringLiteral("MainWindow::onOpen(QString) \"%1\"").arg(handed_file)))
        << first.log().toStdString();
    EXPECT_TRUE(first.log().contains(QStringLiteral("Received another instance arguments: ")));
    EXPECT_TRUE(first.running());
}

TEST_F(Program, SecondStartThatCannotHandOverFails)
{
    // A running instance holds the guard but does not listen.
    std::unique_ptr<InstanceGuard> guard;
    inSharedRuntime(shared_runtime.path(), [&] { guard = std::make_unique<InstanceGuard>(programKey("1")); });
    ASSERT_TRUE(guard->tryToRun());

    ProgramRun second(shared_runtime.path());
    second.seedQuietStart();
    second.start({QStringLiteral("/data/a.orbel")});
    ASSERT_TRUE(second.finishes());
    EXPECT_EQ(second.exitCode(), 2);
    EXPECT_TRUE(
        second.log().contains(QStringLiteral("The arguments could not be handed to the running instance")))
        << second.log().toStdString();
}

// A second start only hands its arguments over: it writes its few lines
// into the log of the instance that runs, and never moves that log, however
// large it is.
TEST_F(Program, SecondStartLeavesAFullLogWhereItIs)
{
    // The running instance: it holds the guard and takes hand-overs.
    std::unique_ptr<InstanceGuard> guard;
    LocalPeer running;
    QStringList handed;
    QObject::connect(&running, &LocalPeer::anotherInstanceArguments,
                     [&](const QStringList& arguments) { handed = arguments; });
    bool runs = false;
    inSharedRuntime(shared_runtime.path(), [&] {
        guard = std::make_unique<InstanceGuard>(programKey("1"));
        runs = guard->tryToRun() && running.startListening(programKey("1"));
    });
    ASSERT_TRUE(runs);

    ProgramRun second(shared_runtime.path());
    second.seedQuietStart();
    const QString log = second.dataFolder() + QStringLiteral("/Zelvaro.log");
    const QByteArray full(static_cast<int>(log_file_size_cap) + 1, 'x');
    ASSERT_TRUE(QDir().mkpath(second.dataFolder()));
    {
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(full), full.size());
    }
    second.start({QStringLiteral("/data/a.orbel")});
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !handed.isEmpty(); }, start_timeout_ms));
    ASSERT_TRUE(second.finishes());
    EXPECT_EQ(second.exitCode(), 0);

    EXPECT_FALSE(QFile::exists(previousLogFilePath(log)));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_TRUE(content.startsWith(full)) << "the log was moved or cut";
    EXPECT_TRUE(content.mid(full.size()).contains("Previous instance detected!"))
        << content.mid(full.size()).constData();
}

TEST_F(Program, StartsWithoutSettingsFile)
{
    ProgramRun first(shared_runtime.path());
    first.start({});
    // It waits for the answer to the one-time theme question, window shown.
    ASSERT_TRUE(first.waitFor([&] { return first.config(QStringLiteral("REPORTS/crash")).toBool(); }))
        << first.log().toStdString();
    EXPECT_TRUE(first.log().contains(QStringLiteral("Listening for com.velomar.zelvaro.1.")));
    EXPECT_FALSE(first.log().contains(QStringLiteral("crashed")));
    EXPECT_FALSE(first.log().contains(QStringLiteral("MainWindow::onOpen")));
    EXPECT_EQ(QFile::permissions(first.dataFolder() + QStringLiteral("/Zelvaro.log")) & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(first.running());
}

TEST_F(Program, StartAfterAKilledInstanceRunsAndReportsTheCrash)
{
    ProgramRun run(shared_runtime.path());
    run.seedQuietStart();
    run.seedConfig(QStringLiteral("REPORTS/alwaysask"), false);
    run.start({});
    ASSERT_TRUE(run.waitFor([&] { return run.config(QStringLiteral("REPORTS/crash")).toBool(); }))
        << run.log().toStdString();
    run.kill();
    EXPECT_FALSE(run.log().contains(QStringLiteral("crashed")));

    // The guard of the killed run does not turn the next start into a second one.
    const int listening_before = run.log().count(QStringLiteral("Listening for "));
    run.start({});
    ASSERT_TRUE(run.waitFor([&] {
        return run.log().count(QStringLiteral("Listening for ")) > listening_before;
    })) << run.log().toStdString();
    EXPECT_FALSE(run.log().contains(QStringLiteral("Previous instance detected!")));
    EXPECT_TRUE(run.waitForLog(QStringLiteral("The last session was closed prematurely (crashed)")));
    EXPECT_TRUE(run.running());
}
