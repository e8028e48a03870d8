/*
 * Runs runFirstInstance against a RecordingShell that notes its steps as text, then checks their
 * order, the messages logged and the values in config.ini. Each test has its own temporary folder
 * holding the settings. Since run() builds its settings from that folder anew, a second run() in
 * one test plays the next program start. The recorded calls carry over from one run to the next,
 * so tests that look at a later run clear them first.
 */
#include "captured_messages.h"

#include "main/startup/first_instance.h"
#include "recording_shell.h"

#include "common/no_secrets.h"
#include "global/app_settings.h"
#include "global/log_message_handler.h"
#include "global/secret_store.h"
#include "global/system_info.h"
#include "singleinstance/local_peer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using startup_test::RecordingShell;

class FirstInstance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp makes the test body be skipped, so no test runs without a
        // folder.
        ASSERT_TRUE(folder.isValid());
        // Most runs have answered the theme question already.
        writeConfig(QStringLiteral("STATS/dark_theme_already_shown"), true);
    }

    void writeConfig(const QString& key, const QVariant& value)
    {
        // The local QSettings writes its changes out when it is destroyed at the end of the
        // function, so the value is there for the next run().
        QSettings file(folder.path() + QStringLiteral("/config.ini"), QSettings::IniFormat);
        file.setValue(key, value);
    }
    QVariant readConfig(const QString& key)
    {
        // Reads through QSettings and not through the settings member, so a test sees what was
        // stored rather than what the program holds in memory. A missing key gives an invalid
        // QVariant, which toBool() turns into false.
        QSettings file(folder.path() + QStringLiteral("/config.ini"), QSettings::IniFormat);
        return file.value(key);
    }

    // By default the only argument is the program name and the event loop ends at once with 0. A
    // test passes its own loop to choose the result or to throw.
    int run(
        const QStringList& arguments = {QStringLiteral("zelvaro")},
        std::function<int()> event_loop = [] { return 0; })
    {
        // The object stays in the member after the run, so a test can query or drop it before the
        // next start.
        settings = std::make_unique<AppSettings>(folder.path(), std::make_shared<NoSecrets>());
        return runFirstInstance(*settings, system_info, peer, shell, arguments, event_loop);
    }

    // Declared first and so destroyed last: the settings object goes while its folder still
    // exists.
    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings;
    SystemInfo system_info;
    LocalPeer peer;
    RecordingShell shell;
};

} // namespace

// Two files are passed, but only the first is opened, between the hand-over step and showing the
// window. The 7 returned by the event loop must come out as the result, and the window must be
// gone by then.
TEST_F(FirstInstance, StartsInItsOrder)
{
    EXPECT_EQ(
        run({QStringLiteral("zelvaro"), QStringLiteral("/data/a.orbel"), QStringLiteral("/data/b.orbel")},
            [] { return 7; }),
        7);
    const QStringList expected{QStringLiteral("style"),
                               QStringLiteral("theme 0"),
                               QStringLiteral("main window"),
                               QStringLiteral("hand-over"),
                               QStringLiteral("open /data/a.orbel"),
                               QStringLiteral("show"),
                               QStringLiteral("application check"),
                               QStringLiteral("main window gone")};
    EXPECT_EQ(shell.calls, expected);
}

// The program name at the head of the list must not be taken for a file.
TEST_F(FirstInstance, NoArgumentOpensNothing)
{
    run();
    EXPECT_TRUE(shell.calls.filter(QStringLiteral("open")).isEmpty());
}

// The flag must still be true in the file after run() has returned, since the next start reads it
// as the sign of a crash.
TEST_F(FirstInstance, CrashFlagIsSetForTheRunAndLastSessionFolderEmptied)
{
    const QString last_session = folder.path() + QStringLiteral("/last_session/");
    QDir().mkpath(last_session);
    QFile old(last_session + QStringLiteral("report.txt"));
    // An empty file is enough of a leftover: the folder has to survive while its content goes.
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();

    run();
    EXPECT_TRUE(readConfig(QStringLiteral("REPORTS/crash")).toBool());
    EXPECT_TRUE(QDir(last_session).exists());
    EXPECT_TRUE(QDir(last_session).isEmpty());
    // The mask keeps the owner, group and other bits and drops Qt's separate bits for the current
    // user. Equality then means full access for the owner and none for group or others.
    EXPECT_EQ(QFile::permissions(last_session) & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Calls the function directly with three folder levels missing, as a plain mkdir would fail there.
TEST_F(FirstInstance, LastSessionFolderIsCreatedWithItsParentsOnAFirstRun)
{
    const QString nested = folder.path() + QStringLiteral("/a/b/last_session/");
    resetLastSessionFolder(nested);
    EXPECT_TRUE(QDir(nested).exists());
}

TEST_F(FirstInstance, CrashWithoutAskingOnlyLogsIt)
{
    writeConfig(QStringLiteral("REPORTS/crash"), true);
    writeConfig(QStringLiteral("REPORTS/alwaysask"), false);
    CapturedMessages messages;
    run();
    // The level prefix is part of the searched text, so this also checks that the message is a
    // warning.
    EXPECT_EQ(messages.count(QStringLiteral("warning: The last session was closed prematurely (crashed)")),
              1);
    EXPECT_FALSE(shell.calls.contains(QStringLiteral("report dialog")));
    EXPECT_EQ(messages.count(QStringLiteral("SYSTEM INFORMATION:")), 0);
    EXPECT_TRUE(readConfig(QStringLiteral("REPORTS/crash")).toBool());
}

// REPORTS/alwaysask is not written here, so asking must be the default.
TEST_F(FirstInstance, CrashWithAskingOffersTheReportBeforeTheWindow)
{
    writeConfig(QStringLiteral("REPORTS/crash"), true);
    CapturedMessages messages;
    run();
    // Index 1 puts the dialog directly after "style". It also proves the entry exists: indexOf
    // gives -1 for a missing one, which the comparison below would accept.
    EXPECT_EQ(shell.calls.indexOf(QStringLiteral("report dialog")), 1);
    EXPECT_LT(shell.calls.indexOf(QStringLiteral("report dialog")),
              shell.calls.indexOf(QStringLiteral("main window")));
    // The system block is logged again after the report.
    EXPECT_EQ(messages.count(QStringLiteral("SYSTEM INFORMATION:")), 1);
}

// The instance that runs rolls an oversized log over, once the report of the
// crashed run has taken that run's lines; its own start begins the new log.
TEST_F(FirstInstance, RollsAnOversizedLogOverAfterTheCrashReport)
{
    writeConfig(QStringLiteral("REPORTS/crash"), true);
    const QString log = folder.path() + QStringLiteral("/Zelvaro.log");
    const QString previous = previousLogFilePath(log);
    {
        // The inner block closes the file before the message handler starts to use the same path.
        QFile full(log);
        ASSERT_TRUE(full.open(QIODevice::WriteOnly));
        // One byte above the cap is the smallest size that must be rolled over.
        ASSERT_TRUE(full.resize(log_file_size_cap + 1));
    }
    installLogMessageHandler(log);
    // Restores the default handler and clears the log path even if an assertion leaves the test
    // early.
    const auto uninstall = qScopeGuard([] {
        qInstallMessageHandler(nullptr);
        setLogFilePath(QString());
    });
    // Logged while the old file is still in place, so this line first lands behind the crashed
    // run's lines and has to move to the new log later.
    qDebug() << "this run starts";
    qint64 log_at_report = -1;
    // The value stays -1 if no report is made, and is -1 again if the old log was already moved by
    // then; either way the size check below fails.
    shell.on_report = [&] { log_at_report = QFile::exists(previous) ? -1 : QFileInfo(log).size(); };
    run();

    EXPECT_GT(log_at_report, log_file_size_cap + 1) << "the report saw the crashed run's whole log";
    // The report saw more than cap + 1 bytes because this run's lines were already appended. The
    // rolled file is back to exactly cap + 1, so those lines were taken out of it and begin the
    // new log.
    EXPECT_EQ(QFileInfo(previous).size(), log_file_size_cap + 1);
    QFile fresh(log);
    ASSERT_TRUE(fresh.open(QIODevice::ReadOnly));
    const QByteArray lines = fresh.readAll();
    EXPECT_TRUE(lines.split('\n').value(0).endsWith(") this run starts")) << lines.left(200).constData();
    EXPECT_TRUE(lines.contains("The last session was closed prematurely (crashed)"));
}

// No crash flag is written at all, so a missing key must count as a clean end.
TEST_F(FirstInstance, NoCrashNoOffer)
{
    CapturedMessages messages;
    run();
    EXPECT_FALSE(shell.calls.contains(QStringLiteral("report dialog")));
    EXPECT_EQ(messages.count(QStringLiteral("crashed")), 0);
}

TEST_F(FirstInstance, DarkThemeQuestionIsAskedOnce)
{
    writeConfig(QStringLiteral("STATS/dark_theme_already_shown"), false);
    // With both update checks off, no check entry can land among the last five calls compared
    // below.
    writeConfig(QStringLiteral("ZELVAROSET/enable_update_app"), false);
    writeConfig(QStringLiteral("ZELVAROSET/enable_update_dec"), false);
    run();
    const QStringList expected_tail{QStringLiteral("show"), QStringLiteral("dark theme question"),
                                    QStringLiteral("theme 1"), QStringLiteral("style sheet"),
                                    QStringLiteral("main window gone")};
    EXPECT_EQ(shell.calls.mid(shell.calls.size() - 5), expected_tail);
    EXPECT_EQ(settings->getLightTheme(), 1);
    EXPECT_TRUE(readConfig(QStringLiteral("STATS/dark_theme_already_shown")).toBool());

    shell.calls.clear();
    // Nothing is written in between: the second start must find the answer the first one stored.
    run();
    EXPECT_FALSE(shell.calls.contains(QStringLiteral("dark theme question")));
}

// The program ends without a clean exit after the theme question: the next
// start finds both the theme chosen and the question asked, never only the
// second.
TEST_F(FirstInstance, TheThemeChosenAndTheQuestionAskedReachTheFileTogether)
{
    writeConfig(QStringLiteral("STATS/dark_theme_already_shown"), false);
    writeConfig(QStringLiteral("ZELVAROSET/enable_update_app"), false);
    writeConfig(QStringLiteral("ZELVAROSET/enable_update_dec"), false);
    // Nothing saves the settings on the way out: the session ends as a crash would.
    run({QStringLiteral("zelvaro")}, [] { return 1; });
    // Drops the object before the file is read, so the checks and the next start rest on the file
    // alone.
    settings.reset();
    EXPECT_EQ(readConfig(QStringLiteral("ZELVAROSET/light_theme")).toInt(), 1);
    EXPECT_TRUE(readConfig(QStringLiteral("STATS/dark_theme_already_shown")).toBool());

    shell.calls.clear();
    run();
    EXPECT_FALSE(shell.calls.contains(QStringLiteral("dark theme question")));
    EXPECT_TRUE(shell.calls.contains(QStringLiteral("theme 1")));
}

// The stored theme 1 is applied at the start, then the shell's answer switches to theme 0, and the
// settings must hold the new value afterwards.
TEST_F(FirstInstance, BackToTheLightTheme)
{
    writeConfig(QStringLiteral("STATS/dark_theme_already_shown"), false);
    writeConfig(QStringLiteral("ZELVAROSET/light_theme"), 1);
    shell.back_to_light = true;
    run();
    EXPECT_EQ(shell.calls.at(1), QStringLiteral("theme 1")); // the stored theme first
    EXPECT_TRUE(shell.calls.contains(QStringLiteral("theme 0")));
    EXPECT_EQ(settings->getLightTheme(), 0);
}

// With both options on, the application check wins and the script-list check is left out; the
// latter runs only when it alone is enabled.
TEST_F(FirstInstance, AtMostOneSilentCheck)
{
    struct Case
    {
        bool app;
        bool dec;
        QStringList checks;
    };
    const Case cases[] = {
        {true, true, {QStringLiteral("application check")}},
        {true, false, {QStringLiteral("application check")}},
        {false, true, {QStringLiteral("script-list check")}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        writeConfig(QStringLiteral("ZELVAROSET/enable_update_app"), c.app);
        writeConfig(QStringLiteral("ZELVAROSET/enable_update_dec"), c.dec);
        shell.calls.clear();
        run();
        // The leading space lets the filter catch both kinds of check, and comparing the whole
        // list rules out a second one.
        EXPECT_EQ(shell.calls.filter(QStringLiteral(" check")), c.checks) << c.app << c.dec;
    }
}

// A std::exception is logged with its what() text, while a thrown int has none and gets a fixed
// message. Both give the same exit code, and the window is destroyed in both cases.
TEST_F(FirstInstance, EscapingExceptionsBecomeExitCodeOne)
{
    CapturedMessages messages;
    EXPECT_EQ(run({QStringLiteral("zelvaro")}, []() -> int { throw std::runtime_error("boom"); }),
              exit_code_unhandled_exception);
    EXPECT_EQ(messages.count(QStringLiteral("debug: main exception boom")), 1);
    EXPECT_EQ(shell.calls.last(), QStringLiteral("main window gone"));

    shell.calls.clear();
    EXPECT_EQ(run({QStringLiteral("zelvaro")}, []() -> int { throw 42; }), exit_code_unhandled_exception);
    EXPECT_EQ(messages.count(QStringLiteral("debug: UNHANDLED EXECPTION")), 1);
    EXPECT_EQ(shell.calls.last(), QStringLiteral("main window gone"));
}

TEST_F(FirstInstance, AfterAnEscapedExceptionTheNextStartOffersTheReport)
{
    // The real window saves the settings when it is destroyed.
    shell.on_destroy = [this] { settings->save(); };
    // The save hook reads the settings member when it is called, so in each run it saves that
    // run's own object.
    EXPECT_EQ(run({QStringLiteral("zelvaro")}, []() -> int { throw std::runtime_error("boom"); }),
              exit_code_unhandled_exception);
    // The save made while the window is destroyed must not clear the flag, or the next start would
    // miss the crash.
    EXPECT_TRUE(readConfig(QStringLiteral("REPORTS/crash")).toBool());

    shell.calls.clear();
    // Created after the first run, so the count below covers the second start only.
    CapturedMessages messages;
    run();
    EXPECT_TRUE(shell.calls.contains(QStringLiteral("report dialog")));
    EXPECT_EQ(messages.count(QStringLiteral("The last session was closed prematurely (crashed)")), 1);
}
