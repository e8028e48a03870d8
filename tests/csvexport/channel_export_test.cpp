#include "csv_fixture.h"

#include <QFileInfo>

#include <random>
#include <set>

#include <csignal>
#include <sys/resource.h>

using namespace csv_test;

namespace {

class ChannelExport : public CsvExportTest
{
protected:
    // Channel 0 "A" low with one rise at sample 4, channel 1 "B" high
    // throughout; the data ends at sample 10.
    void example()
    {
        add(0, {{0, 0}, {4, 1}});
        add(1, {{0, 1}});
        end_all(10);
    }

    QList<CsvChannelsIterator*> ab()
    {
        return {channel(0, QStringLiteral("A")), channel(1, QStringLiteral("B"))};
    }

    // Runs one channel export to completion; the file's bytes.
    QByteArray run(QList<CsvChannelsIterator*> list, int m1 = -1, int m2 = -1, const QString& sep = ";",
                   bool dot = true)
    {
        const QString file = path(QStringLiteral("out.csv"));
        QFile::remove(file);
        Outcome outcome(thread);
        EXPECT_TRUE(thread.launchExport(workspace.get(), list, file, m1, m2, sep, dot));
        EXPECT_EQ(outcome.wait(), Outcome::finished) << outcome.errorText().toStdString();
        return read(file);
    }

    ExportToCsvThread thread{nullptr};
};

TEST_F(ChannelExport, ExampleIsWrittenByteForByte)
{
    example();
    EXPECT_EQ(run(ab()), QByteArray("Time;A;B\n0.000000000;0;1\n0.000004000;1;1\n0.000010000;1;1\n"));
    EXPECT_EQ(run(ab(), -1, -1, ";", false),
              QByteArray("Time;A;B\n0,000000000;0;1\n0,000004000;1;1\n0,000010000;1;1\n"));
    // The comma with the decimal comma: the times are quoted, the rest is not.
    EXPECT_EQ(run(ab(), -1, -1, ",", false),
              QByteArray("Time,A,B\n\"0,000000000\",0,1\n\"0,000004000\",1,1\n\"0,000010000\",1,1\n"));
    EXPECT_EQ(run(ab(), -1, -1, "Tabulation", true),
              QByteArray("Time\tA\tB\n0.000000000\t0\t1\n0.000004000\t1\t1\n0.000010000\t1\t1\n"));
}

// Where the range's bounds fall on the transitions.
TEST_F(ChannelExport, LinesFollowTheRangeBounds)
{
    // A: rises at 4, falls at 6, rises at 8; B: rises at 4 too, falls at 8.
    add(0, {{0, 0}, {4, 1}, {6, 0}, {8, 1}});
    add(1, {{0, 0}, {4, 1}, {8, 0}});
    end_all(12);
    struct row
    {
        std::vector<qint64> markers;
        int m1;
        int m2;
        QByteArray lines;
    };
    const row rows[] = {
        // Both channels change at 4: one line.
        {{}, -1, -1, "0.000000;0;0\n0.000004;1;1\n0.000006;0;1\n0.000008;1;0\n0.000012;1;0\n"},
        // Equal bounds: the closing line alone, stamped with that marker.
        {{5}, 0, 0, "0.000005;1;1\n"},
        // A change at the end bound gives no line; the closing line shows
        // the levels before it.
        {{8}, -1, 0, "0.000000;0;0\n0.000004;1;1\n0.000006;0;1\n0.000008;0;1\n"},
        // A change at the start bound shows in the first line.
        {{4, 7}, 0, 1, "0.000004;1;1\n0.000006;0;1\n0.000007;0;1\n"},
        // From after To: the range between them.
        {{9, 5}, 0, 1, "0.000005;1;1\n0.000006;0;1\n0.000008;1;0\n0.000009;1;0\n"},
        // A marker index past the list is no marker.
        {{6}, 3, 0, "0.000000;0;0\n0.000004;1;1\n0.000006;1;1\n"},
    };
    for (const row& r : rows) {
        set_markers(r.markers);
        QByteArray expected = "Time;A;B\n";
        // The table writes six decimals for short lines; the file has nine.
        for (const QByteArray& line : r.lines.split('\n')) {
            if (line.isEmpty())
                continue;
            const int semicolon = line.indexOf(';');
            expected += line.left(semicolon) + "000" + line.mid(semicolon) + "\n";
        }
        EXPECT_EQ(run(ab(), r.m1, r.m2), expected) << "markers " << r.m1 << " " << r.m2;
    }
}

TEST_F(ChannelExport, AChannelWithoutChangesAddsNoLines)
{
    add(0, {{0, 0}, {3, 1}});
    add(1, {{0, 1}});
    add(2, {{0, 0}});
    end_all(5);
    EXPECT_EQ(run({channel(0, "A"), channel(1, "B"), channel(2, "C")}),
              QByteArray("Time;A;B;C\n0.000000000;0;1;0\n0.000003000;1;1;0\n0.000005000;1;1;0\n"));
}

TEST_F(ChannelExport, TitlesThatWouldBreakTheHeaderAreQuoted)
{
    example();
    EXPECT_EQ(run({channel(0, "CH A1 clk;x"), channel(1, "=cmd")}).split('\n').first(),
              QByteArray("Time;\"CH A1 clk;x\";'=cmd"));
}

TEST_F(ChannelExport, ProgressReachesOneHundredOnlyWithTheClosingLine)
{
    add(0, {{0, 0}});
    for (std::uint64_t s = 1; s < 1000; ++s)
        add(0, {{s * 10, static_cast<int>(s % 2)}});
    end_all(10000);
    Outcome outcome(thread);
    ASSERT_TRUE(thread.launchExport(workspace.get(), {channel(0, "A")}, path("p.csv")));
    ASSERT_EQ(outcome.wait(), Outcome::finished);
    const std::vector<int> progress = outcome.progress();
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    for (std::size_t i = 0; i + 1 < progress.size(); ++i) {
        EXPECT_LT(progress[i], 100);
        EXPECT_LE(progress[i], progress[i + 1]);
    }
}

TEST_F(ChannelExport, FailuresBeforeTheFileAreReportedAndLeaveItAlone)
{
    const QString file = path("kept.csv");
    write(file, "older");
    struct row
    {
        bool samples;
        bool channels;
        QString target;
        QString error;
    };
    const QString missingFolder = path("no/such/folder/x.csv");
    const row rows[] = {
        {true, false, file, QStringLiteral("No channels are selected")},
        {false, true, file, QStringLiteral("No samples detected")},
        {true, true, missingFolder, QStringLiteral("An error occured while trying to open ") + missingFolder},
    };
    for (const row& r : rows) {
        transitions().clear(trs::manager::all_channels);
        if (r.samples)
            example();
        Outcome outcome(thread);
        QList<CsvChannelsIterator*> list;
        if (r.channels)
            list = ab();
        ASSERT_TRUE(thread.launchExport(workspace.get(), list, r.target));
        EXPECT_EQ(outcome.wait(), Outcome::error);
        EXPECT_EQ(outcome.errorText(), r.error);
        EXPECT_EQ(read(file), QByteArray("older"));
    }
}

// A write that fails part-way (a full disk) is an error, and the older file
// of that name stays whole.
TEST_F(ChannelExport, AFailedWriteIsAnErrorAndKeepsTheOlderFile)
{
    add(0, {{0, 0}});
    for (std::uint64_t s = 1; s < 200000; ++s)
        add(0, {{s, static_cast<int>(s % 2)}});
    end_all(200000);
    const QString file = path("full.csv");
    write(file, "older");

    // Files of this process may not grow past 64 KiB while the export runs.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Outcome outcome(thread);
    const bool launched = thread.launchExport(workspace.get(), {channel(0, "A")}, file);
    const Outcome::kind kind = launched ? outcome.wait() : Outcome::none;
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_TRUE(launched);
    EXPECT_EQ(kind, Outcome::error);
    EXPECT_TRUE(outcome.errorText().startsWith(QStringLiteral("An error occured while writing ") + file))
        << outcome.errorText().toStdString();
    EXPECT_EQ(read(file), QByteArray("older"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("full.csv")});
}

TEST_F(ChannelExport, LaunchDuringARunIsRefusedAndChangesNothing)
{
    example();
    Outcome outcome(thread);
    // The run stops at its first line until resumed.
    Gate paused;
    thread.setRunObserver([this, &paused](MODE_EXPORT) {
        thread.pause();
        paused.open();
    });
    ASSERT_TRUE(thread.launchExport(workspace.get(), ab(), path("first.csv")));
    paused.pass();
    EXPECT_TRUE(thread.isRunning());
    EXPECT_FALSE(thread.launchExport(workspace.get(), {channel(1, "other")}, path("second.csv"), 0, 0, ","));
    EXPECT_FALSE(thread.launchExport(workspace.get(), path("second.csv"), QList<quint64>{1}));
    EXPECT_FALSE(thread.launchExport(workspace.get(), QList<quint64>{1}, path("second.csv")));
    thread.resume();
    ASSERT_EQ(outcome.wait(), Outcome::finished);
    EXPECT_EQ(read(path("first.csv")),
              QByteArray("Time;A;B\n0.000000000;0;1\n0.000004000;1;1\n0.000010000;1;1\n"));
    EXPECT_FALSE(QFileInfo::exists(path("second.csv")));
    EXPECT_FALSE(thread.isInRun());
}

// The short launch runs the last export's choices again into another file
// (the channels, the range, the separator and the decimal mark); before any
// channel export it has no channel to write, and while an export runs it
// does nothing.
TEST_F(ChannelExport, TheShortLaunchRepeatsTheLastExportsChoices)
{
    {
        Outcome outcome(thread);
        thread.launchExport(workspace.get(), path("none.csv"), MODE_EXPORT_CHANNELS);
        ASSERT_EQ(outcome.wait(), Outcome::error);
        EXPECT_EQ(outcome.errorText(), QStringLiteral("No channels are selected"));
        EXPECT_FALSE(QFileInfo::exists(path("none.csv")));
    }
    add(0, {{0, 0}, {4, 1}, {7, 0}});
    add(1, {{0, 1}});
    end_all(10);
    set_markers({2, 8});
    const QByteArray first = run(ab(), 0, 1, ",", false);
    ASSERT_EQ(first, QByteArray("Time,A,B\n\"0,000002000\",0,1\n\"0,000004000\",1,1\n\"0,000007000\",0,1\n"
                                "\"0,000008000\",0,1\n"));
    Outcome outcome(thread);
    Gate paused;
    thread.setRunObserver([this, &paused](MODE_EXPORT) {
        thread.pause();
        paused.open();
    });
    thread.launchExport(workspace.get(), path("again.csv"), MODE_EXPORT_CHANNELS);
    paused.pass();
    thread.launchExport(workspace.get(), path("refused.csv"), MODE_EXPORT_CHANNELS);
    thread.resume();
    ASSERT_EQ(outcome.wait(), Outcome::finished) << outcome.errorText().toStdString();
    thread.setRunObserver(nullptr);
    EXPECT_EQ(read(path("again.csv")), first);
    EXPECT_FALSE(QFileInfo::exists(path("refused.csv")));
}

// An abort asked after the launch but before the thread runs is kept; an
// aborted export leaves the older file as it was.
TEST_F(ChannelExport, AbortBeforeTheRunStartsIsKept)
{
    example();
    const QString file = path("kept.csv");
    write(file, "older");
    Gate gate;
    thread.setRunObserver([&gate](MODE_EXPORT) { gate.pass(); });
    Outcome outcome(thread);
    ASSERT_TRUE(thread.launchExport(workspace.get(), ab(), file));
    thread.abort();
    gate.open();
    EXPECT_EQ(outcome.wait(), Outcome::aborted);
    EXPECT_EQ(read(file), QByteArray("older"));
    for (int p : outcome.progress())
        EXPECT_LT(p, 100);

    // The next launch starts afresh.
    thread.setRunObserver({});
    EXPECT_EQ(run(ab()), QByteArray("Time;A;B\n0.000000000;0;1\n0.000004000;1;1\n0.000010000;1;1\n"));
}

TEST_F(ChannelExport, DestroyingAPausedThreadAbortsAndWaits)
{
    example();
    const QString file = path("kept.csv");
    write(file, "older");
    auto owned = std::make_unique<ExportToCsvThread>(nullptr);
    ExportToCsvThread* raw = owned.get();
    raw->setRunObserver([raw](MODE_EXPORT) { raw->pause(); });
    std::atomic<bool> aborted{false};
    QObject::connect(
        raw, &ExportToCsvThread::exportAbort, raw, [&aborted](MODE_EXPORT) { aborted = true; },
        Qt::DirectConnection);
    ASSERT_TRUE(raw->launchExport(workspace.get(), ab(), file));
    owned.reset();
    EXPECT_TRUE(aborted.load());
    EXPECT_EQ(read(file), QByteArray("older"));
}

// Closing a workspace first aborts its running export and waits for it; an
// export of another workspace is left alone.
TEST_F(ChannelExport, ClosingTheExportedWorkspaceAbortsAndWaits)
{
    example();
    thread.setRunObserver([this](MODE_EXPORT) { thread.pause(); });
    Outcome outcome(thread);
    ASSERT_TRUE(thread.launchExport(workspace.get(), ab(), path("closing.csv")));
    EXPECT_EQ(thread.exportedWorkspace(), workspace.get());
    Workspace other(nullptr);
    EXPECT_FALSE(thread.abortAndWaitFor(&other));
    EXPECT_TRUE(thread.isRunning());
    EXPECT_TRUE(thread.abortAndWaitFor(workspace.get()));
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(outcome.wait(), Outcome::aborted);
    workspace.reset();
    EXPECT_FALSE(QFileInfo::exists(path("closing.csv")));
}

// The file is checked against a text the test builds itself from its own
// signal, by the rule: a line at the start bound, one per sample strictly
// inside the range where any exported channel changes, and a closing line at
// the end bound with the levels just before it.
TEST_F(ChannelExport, RandomSignalsMatchTheLineRule)
{
    constexpr int channel_count = 5;
    constexpr qint64 samples = 20000;
    std::mt19937_64 random(20261214);
    // levels[c][s]: the level of channel c from sample s on.
    std::vector<std::vector<int>> levels(channel_count, std::vector<int>(samples + 1, 0));
    std::vector<std::set<qint64>> changes(channel_count);
    for (int c = 0; c < channel_count; ++c) {
        // Sparse channels and dense ones; channel 1 also changes at every
        // other instant of channel 0.
        const qint64 spacing = c == 4 ? 4000 : 60 * (c + 1);
        for (qint64 s = 1 + static_cast<qint64>(random() % spacing); s < samples;
             s += 1 + static_cast<qint64>(random() % spacing))
            changes[c].insert(s);
        if (c == 1) {
            bool take = false;
            for (qint64 s : changes[0]) {
                if ((take = !take))
                    changes[1].insert(s);
            }
        }
        int level = static_cast<int>(random() % 2);
        std::vector<std::pair<std::uint64_t, int>> list{{0, level}};
        for (qint64 s : changes[c]) {
            level = 1 - level;
            list.push_back({static_cast<std::uint64_t>(s), level});
        }
        add(static_cast<std::uint64_t>(c), list);
        int current = list.front().second;
        std::size_t next = 1;
        for (qint64 t = 0; t <= samples; ++t) {
            if (next < list.size() && static_cast<qint64>(list[next].first) == t)
                current = list[next++].second;
            levels[c][static_cast<std::size_t>(t)] = current;
        }
    }
    end_all(samples);
    const std::vector<qint64> marks{samples / 3, 17, samples - 5, *changes[0].begin()};
    set_markers(marks);

    const auto timeText = [](qint64 sample, bool dot) {
        QString text = QString::number(static_cast<double>(sample) * period_s, 'f', 9);
        return dot ? text : text.replace(QLatin1Char('.'), QLatin1Char(','));
    };
    const auto expected = [&](qint64 start, qint64 end, bool dot, const QString& sep) {
        QString text = QStringLiteral("Time");
        for (int c = 0; c < channel_count; ++c)
            text += sep + QStringLiteral("ch%1").arg(c);
        text += QLatin1Char('\n');
        const auto line = [&](qint64 at, qint64 levelAt) {
            text += timeText(at, dot);
            for (int c = 0; c < channel_count; ++c)
                text += sep + QString::number(levels[c][static_cast<std::size_t>(levelAt)]);
            text += QLatin1Char('\n');
        };
        std::set<qint64> instants;
        for (const auto& set : changes) {
            for (qint64 s : set) {
                if (s > start && s < end)
                    instants.insert(s);
            }
        }
        if (start < end)
            line(start, start);
        for (qint64 s : instants)
            line(s, s);
        line(end, end > start ? end - 1 : end);
        return text.toUtf8();
    };
    struct row
    {
        int m1;
        int m2;
        bool dot;
        QString sep;
    };
    const row rows[] = {{-1, -1, true, ";"},
                        {0, 2, false, ";"},
                        {2, 1, true, "Tabulation"},
                        {3, 0, false, "Space"},
                        {1, 1, true, ";"}};
    for (const row& r : rows) {
        QList<CsvChannelsIterator*> list;
        for (int c = 0; c < channel_count; ++c)
            list << channel(static_cast<std::uint64_t>(c), QStringLiteral("ch%1").arg(c));
        qint64 start = r.m1 < 0 ? 0 : marks[static_cast<std::size_t>(r.m1)];
        qint64 end = r.m2 < 0 ? samples : marks[static_cast<std::size_t>(r.m2)];
        if (start > end)
            std::swap(start, end);
        const QString sep = r.sep == "Tabulation" ? "\t" : r.sep == "Space" ? " " : r.sep;
        const QByteArray file = run(list, r.m1, r.m2, r.sep, r.dot);
        const QByteArray want = expected(start, end, r.dot, sep);
        EXPECT_EQ(file.size(), want.size()) << r.m1 << " " << r.m2;
        EXPECT_TRUE(file == want) << r.m1 << " " << r.m2;
    }
}

} // namespace
