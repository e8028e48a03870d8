/*
 * Tests the log handler from the text of a single line up to the files on disk. The format tests
 * call formatLogLine directly with a fixed time, while the LogFile tests install the handler on a
 * temporary path, write through Qt's logging calls and read the file back. Handler, log path and
 * size cap are process-wide, so the fixture and the tests that change them put them back. Rolling
 * over is a separate step: it starts with startLogRollOver, not with installing the handler.
 */
#include "global/log_message_handler.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

const QString time_text = QStringLiteral("2024-03-01 14:05:09.123");

// How many open descriptors of this process name the file.
int openHandlesOf(const QString& path)
{
    // The links in /proc hold resolved paths, so the path is resolved as well. The result is empty
    // when the file does not exist.
    const QString target = QFileInfo(path).canonicalFilePath();
    int handles = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // QDir::System also lists links that lead to no ordinary file, such as those of sockets and
    // pipes.
    for (const QString& fd : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        // Without the check for empty, a missing file would match each entry that has no link
        // target.
        if (!target.isEmpty() && QFileInfo(descriptors.filePath(fd)).symLinkTarget() == target)
            ++handles;
    }
    return handles;
}

// The size is set without writing content. The ASSERT macros need a function that returns void.
void writeFileOfSize(const QString& path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(file.resize(size));
}

class LogFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        path = folder.path() + QStringLiteral("/Zelvaro.log");
        installLogMessageHandler(path);
    }
    // Passing null brings back Qt's own handler, so messages after the test no longer go to a file
    // in the folder that is about to be deleted.
    void TearDown() override
    {
        qInstallMessageHandler(nullptr);
        setLogFilePath(QString());
    }

    // A log that is missing or can't be opened reads as empty.
    QByteArray content() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    QString path;
};

} // namespace

TEST(LogLineFormat, EveryLevel)
{
    const QMessageLogContext context("/src/highlevel/localpeer.cpp", 19, "void f()", "default");
    struct Case
    {
        QtMsgType type;
        const char* message;
        const char* expected;
    };
    // Levels other than info name the place as file name without folder and suffix, then the line:
    // /src/highlevel/localpeer.cpp at 19 becomes (localpeer,19). A message with a line break
    // inside starts on a new line below its prefix, and one made only of line breaks gets no
    // prefix at all.
    const Case cases[] = {
        {QtDebugMsg, "Start listening.", "[2024-03-01 14:05:09.123][Debug](localpeer,19) Start listening."},
        {QtWarningMsg, "w", "[2024-03-01 14:05:09.123][Warning](localpeer,19) w"},
        {QtCriticalMsg, "c", "[2024-03-01 14:05:09.123][Critical](localpeer,19) c"},
        {QtFatalMsg, "f", "[2024-03-01 14:05:09.123][Fatal](localpeer,19) f"},
        {QtInfoMsg, "Mainwindow/Open clicked",
         "[2024-03-01 14:05:09.123][User-Action] Mainwindow/Open clicked"},
        {QtWarningMsg, "a\nb", "[2024-03-01 14:05:09.123][Warning](localpeer,19) \na\nb"},
        {QtDebugMsg, "\n\n\n", "\n\n\n"},
        {QtDebugMsg, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(formatLogLine(c.type, context, QString::fromUtf8(c.message), time_text),
                  QByteArray(c.expected));
    }
    // 9 is no value of QtMsgType; an unknown level gives no text.
    EXPECT_TRUE(formatLogLine(static_cast<QtMsgType>(9), context, QStringLiteral("x"), time_text).isEmpty());
}

TEST(LogLineFormat, ContextWithoutFile)
{
    const QMessageLogContext context;
    EXPECT_EQ(formatLogLine(QtDebugMsg, context, QStringLiteral("x"), time_text),
              QByteArray("[2024-03-01 14:05:09.123][Debug](,0) x"));
}

TEST_F(LogFile, MessagesOfTheProgramLandInTheFile)
{
    qDebug() << "";
    EXPECT_FALSE(QFile::exists(path)); // an empty message writes nothing
    // Must stay directly above the warning, whose line number it works out.
    const int line = __LINE__ + 1;
    qWarning() << "two" << QStringLiteral("words");
    qInfo() << "Mainwindow/Dock/Start clicked";
    qDebug("\n\n\n");

    const QList<QByteArray> lines = content().split('\n');
    // Each message gets a closing line break, so the breaks are 1 + 1 + (3 + 1) = 6, which split
    // into 7 pieces.
    ASSERT_EQ(lines.size(), 7); // three lines, the three empty ones and the end
    const QRegularExpression warning(QStringLiteral(
        R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]\[Warning\]\(log_message_handler_test,(\d+)\) two "words"$)"));
    const auto match = warning.match(QString::fromUtf8(lines[0]));
    ASSERT_TRUE(match.hasMatch()) << lines[0].constData();
    EXPECT_EQ(match.captured(1).toInt(), line);
    EXPECT_TRUE(lines[1].endsWith("][User-Action] Mainwindow/Dock/Start clicked")) << lines[1].constData();
    EXPECT_TRUE(lines[2].isEmpty() && lines[3].isEmpty() && lines[4].isEmpty() && lines[5].isEmpty());

    // The mask leaves out the bits for the current user, 0x0700, and compares owner, group and
    // others: the owner may read and write, nobody else has access.
    EXPECT_EQ(QFile::permissions(path) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(LogFile, LinesOfManyThreadsStayWhole)
{
    constexpr int threads = 8;
    constexpr int per_thread = 50;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        // The + binds tighter than <<, so each message is one string, and noquote keeps a closing
        // quote from following the last x.
        writers.emplace_back([t] {
            for (int i = 0; i < per_thread; ++i)
                qDebug().noquote() << QStringLiteral("thread %1 message %2 ").arg(t).arg(i) +
                                          QString(200, QLatin1Char('x'));
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    const QList<QByteArray> lines = content().split('\n');
    // 8 threads with 50 messages give 400 lines plus the empty piece after the last break. The
    // order of lines is left open; prefix and tail show that no two were mixed.
    ASSERT_EQ(lines.size(), threads * per_thread + 1);
    for (int i = 0; i < threads * per_thread; ++i)
        EXPECT_TRUE(lines[i].contains("[Debug](log_message_handler_test,") &&
                    lines[i].endsWith(QByteArray(200, 'x')))
            << lines[i].constData();
}

TEST_F(LogFile, UnwritableLogDropsMessagesSilently)
{
    // The parent folder does not exist, and logging must neither create it nor fail.
    setLogFilePath(folder.path() + QStringLiteral("/missing/folder/Zelvaro.log"));
    qWarning() << "nowhere to go";
    EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("/missing")));
}

TEST_F(LogFile, StaysOpenBetweenMessages)
{
    qWarning() << "first";
    EXPECT_EQ(openHandlesOf(path), 1);
    qWarning() << "second";
    EXPECT_EQ(openHandlesOf(path), 1);

    // Another file: the first one is let go.
    const QString other = folder.path() + QStringLiteral("/other.log");
    setLogFilePath(other);
    // The old file is closed by setLogFilePath itself, before the next message arrives.
    EXPECT_EQ(openHandlesOf(path), 0);
    qWarning() << "third";
    EXPECT_EQ(openHandlesOf(other), 1);
    EXPECT_EQ(content().count('\n'), 2);
}

TEST_F(LogFile, RollOverKeepsOnePreviousFile)
{
    struct Case
    {
        const char* name;
        qint64 log_bytes;      // -1: no log file
        qint64 previous_bytes; // -1: no previous file
        bool rolled;
    };
    // The limit passed below is 100 bytes: a log of exactly 100 stays, one of 101 is moved. In the
    // last case the 150 bytes replace the 7 of the older previous file.
    const Case cases[] = {
        {"no log", -1, -1, false},
        {"at the cap", 100, 7, false},
        {"above the cap", 101, -1, true},
        {"above the cap, older previous replaced", 150, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString log = folder.path() + QStringLiteral("/%1.log").arg(QLatin1String(c.name));
        const QString previous = previousLogFilePath(log);
        if (c.log_bytes >= 0)
            writeFileOfSize(log, c.log_bytes);
        if (c.previous_bytes >= 0)
            writeFileOfSize(previous, c.previous_bytes);
        EXPECT_EQ(rollOverLogFile(log, 100), c.rolled);
        if (c.rolled) {
            EXPECT_FALSE(QFile::exists(log));
            EXPECT_EQ(QFileInfo(previous).size(), c.log_bytes);
        } else {
            EXPECT_EQ(QFile::exists(log), c.log_bytes >= 0);
            // QFileInfo gives size 0 for a missing file, so -1 is raised to 0 for the comparison.
            EXPECT_EQ(QFileInfo(previous).size(), qMax<qint64>(c.previous_bytes, 0));
        }
    }
    EXPECT_EQ(previousLogFilePath(path), folder.path() + QStringLiteral("/Zelvaro.log.1"));
}

// A long run keeps its newest lines in the file and the one before it, and
// neither grows far past the cap while lines keep coming.
TEST_F(LogFile, GrowingLogRollsOverWhileWritten)
{
    // A line takes more than 60 bytes here, so 100 lines pass this cap many times over.
    constexpr qint64 cap = 400;
    setLogFileSizeCap(cap);
    startLogRollOver();
    const QString previous = previousLogFilePath(path);
    qint64 largest = 0;
    for (int i = 0; i < 100; ++i) {
        qWarning().noquote() << QStringLiteral("line %1").arg(i, 3, 10, QLatin1Char('0'));
        largest = std::max(largest, QFileInfo(path).size());
        largest = std::max(largest, QFileInfo(previous).size());
    }
    // The cap outlives the test, so it is restored before an ASSERT can leave the function early.
    setLogFileSizeCap(log_file_size_cap);

    // The 1 stands for the line break that split removes. Numbers padded to three digits keep the
    // lines equally long, and a file may pass the cap by one such line.
    const qint64 line_bytes = content().split('\n').value(0).size() + 1;
    EXPECT_LE(largest, cap + line_bytes);
    QFile old(previous);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The two files hold one unbroken run of lines ending with the newest.
    const QByteArray both = old.readAll() + content();
    // Trimming drops the final break, which would otherwise add an empty last piece.
    const QList<QByteArray> lines = both.trimmed().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(") line 099")) << lines.last().constData();
    // Older lines are gone with the replaced files, so the run need not start at 000. If it starts
    // at 095, the next must end in 096, and a gap at the change of files would show.
    const int first = lines.first().right(3).toInt();
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].endsWith(QByteArray::number(first + i).rightJustified(3, '0'))) << i;
    EXPECT_EQ(QFile::permissions(path) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Only the instance that runs rolls its log over: installing the handler, as
// every start does, and writing past the cap move nothing. The instance that
// runs, once it knows it is the one, begins a new log with its own start
// lines; the previous one ends where the runs before it ended.
TEST_F(LogFile, OnlyTheRunningInstanceRollsAnOversizedLogOverFromItsStart)
{
    // Takes the handler off the path while the oversized file is put there directly.
    setLogFilePath(QString());
    writeFileOfSize(path, log_file_size_cap + 1);
    installLogMessageHandler(path);
    // Both messages pass this tiny cap, yet nothing may move before startLogRollOver.
    setLogFileSizeCap(10);
    qWarning() << "start";
    qWarning() << "still starting";
    setLogFileSizeCap(log_file_size_cap);
    EXPECT_FALSE(QFile::exists(previousLogFilePath(path)));
    EXPECT_GT(QFileInfo(path).size(), log_file_size_cap + 1);

    startLogRollOver();
    qWarning() << "running";
    // The log is divided at the size it had when the handler was installed: those bytes become the
    // previous file, and the two start lines move into the new log ahead of "running".
    EXPECT_EQ(QFileInfo(previousLogFilePath(path)).size(), log_file_size_cap + 1);
    const QList<QByteArray> lines = content().split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith(") start")) << lines[0].constData();
    EXPECT_TRUE(lines[1].endsWith(") still starting")) << lines[1].constData();
    EXPECT_TRUE(lines[2].endsWith(") running")) << lines[2].constData();
    EXPECT_EQ(QFile::permissions(path) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // Below the cap the log goes on.
    installLogMessageHandler(path);
    // The log is now far below the cap, so this second start appends a fourth line and leaves the
    // previous file as it was.
    startLogRollOver();
    qWarning() << "next start";
    EXPECT_EQ(content().count('\n'), 4);
    EXPECT_EQ(QFileInfo(previousLogFilePath(path)).size(), log_file_size_cap + 1);
}
