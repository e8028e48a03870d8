#include "global/log_message_handler.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

const QString time_text = QStringLiteral("2024-03-01 14:05:09.123");

class LogFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        path = folder.path() + QStringLiteral("/Zelvaro.log");
        installLogMessageHandler(path);
    }
    void TearDown() override { qInstallMessageHandler(nullptr); }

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
    const int line = __LINE__ + 1;
    qWarning() << "two" << QStringLiteral("words");
    qInfo() << "Mainwindow/Dock/Start clicked";
    qDebug("\n\n\n");

    const QList<QByteArray> lines = content().split('\n');
    ASSERT_EQ(lines.size(), 7); // three lines, the three empty ones and the end
    const QRegularExpression warning(QStringLiteral(
        R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]\[Warning\]\(log_message_handler_test,(\d+)\) two "words"$)"));
    const auto match = warning.match(QString::fromUtf8(lines[0]));
    ASSERT_TRUE(match.hasMatch()) << lines[0].constData();
    EXPECT_EQ(match.captured(1).toInt(), line);
    EXPECT_TRUE(lines[1].endsWith("][User-Action] Mainwindow/Dock/Start clicked")) << lines[1].constData();
    EXPECT_TRUE(lines[2].isEmpty() && lines[3].isEmpty() && lines[4].isEmpty() && lines[5].isEmpty());

    EXPECT_EQ(QFile::permissions(path) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(LogFile, LinesOfManyThreadsStayWhole)
{
    constexpr int threads = 8;
    constexpr int per_thread = 50;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < per_thread; ++i)
                qDebug().noquote() << QStringLiteral("thread %1 message %2 ").arg(t).arg(i) +
                                          QString(200, QLatin1Char('x'));
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    const QList<QByteArray> lines = content().split('\n');
    ASSERT_EQ(lines.size(), threads * per_thread + 1);
    for (int i = 0; i < threads * per_thread; ++i)
        EXPECT_TRUE(lines[i].contains("[Debug](log_message_handler_test,") &&
                    lines[i].endsWith(QByteArray(200, 'x')))
            << lines[i].constData();
}

TEST_F(LogFile, UnwritableLogDropsMessagesSilently)
{
    setLogFilePath(folder.path() + QStringLiteral("/missing/folder/Zelvaro.log"));
    qWarning() << "nowhere to go";
    EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("/missing")));
}
