/*
 * Checks the program's identity texts, the tag for the operating system, and the description of
 * the host that goes into the log. Host values are compared with what Qt and the kernel report on
 * the machine running the test, so they hold on any 64-bit Linux. The last test sends feedback()
 * through the installed message handler and reads the log file back line by line.
 */
#include "global/app_version.h"
#include "global/log_message_handler.h"
#include "global/system_info.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(AppVersion, IdentityTexts)
{
    EXPECT_EQ(AppVersion::title(), QStringLiteral("Zelvaro 5.1.28"));
    EXPECT_EQ(AppVersion::version(), QStringLiteral("5.1.28"));
    EXPECT_EQ(AppVersion::name(), QStringLiteral("Zelvaro"));
    EXPECT_EQ(AppVersion::build(), 163);
    EXPECT_EQ(AppVersion::package(), 18);
    EXPECT_FALSE(AppVersion::credits().isEmpty());
}

TEST(AppVersion, OsTagDescribesLinuxAndTheBuildArchitecture)
{
    // The tag tells only the word size apart, so x86_64 and arm64 share one.
    EXPECT_EQ(AppVersion::osTagFor(QStringLiteral("x86_64")), QStringLiteral("OS_LINUX_64"));
    EXPECT_EQ(AppVersion::osTagFor(QStringLiteral("arm64")), QStringLiteral("OS_LINUX_64"));
    EXPECT_EQ(AppVersion::osTagFor(QStringLiteral("i386")), QStringLiteral("OS_LINUX"));
    EXPECT_EQ(AppVersion::osTag(), AppVersion::osTagFor(QSysInfo::buildCpuArchitecture()));
    EXPECT_FALSE(AppVersion::osTag().contains(QLatin1String("WIN")));
}

TEST(SystemInfo, DescribesTheHost)
{
    const SystemInfo info;
    EXPECT_EQ(info.getOsName(), QStringLiteral("LINUX"));
    EXPECT_EQ(info.getOsVersion(), QSysInfo::prettyProductName());
    EXPECT_EQ(info.getBits(), QStringLiteral("64 Bits"));
    EXPECT_EQ(SystemInfo::ramText(std::nullopt), QStringLiteral("Unknown RAM"));
    // The amount is given in bytes and rounded down: 3 MB plus 1048575 bytes is one byte short of
    // 4 MB and still reads as 3.
    EXPECT_EQ(SystemInfo::ramText((quint64{3} << 20) + 1048575), QStringLiteral("RAM: 3 MB"));

    // The same total as the kernel's own memory table.
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    ASSERT_TRUE(meminfo.open(QIODevice::ReadOnly | QIODevice::Text));
    const QByteArray first = meminfo.readLine().simplified(); // "MemTotal: N kB"
    ASSERT_TRUE(first.startsWith("MemTotal:"));
    const quint64 total_kib = first.split(' ').at(1).toULongLong();
    // The kernel counts in units of 1024 bytes, so a shift by 10 gives megabytes, rounded down in
    // the same way.
    EXPECT_EQ(info.getRam(), QStringLiteral("RAM: %1 MB").arg(total_kib >> 10));
}

TEST(SystemInfo, FeedbackWritesTheSystemBlock)
{
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/Zelvaro.log");
    installLogMessageHandler(path);
    QCoreApplication::setApplicationName(QStringLiteral("Zelvaro"));
    QCoreApplication::setApplicationVersion(QStringLiteral("5.1.28"));
    const SystemInfo info;
    info.feedback();
    // Brings back Qt's own handler, so messages of later tests do not go to a file in a folder
    // that is about to vanish.
    qInstallMessageHandler(nullptr);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Five lines that each end in a newline split into six parts, the last one empty.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[0].contains("][Debug](system_info,")) << lines[0].constData();
    EXPECT_TRUE(lines[0].endsWith(") SYSTEM INFORMATION:")) << lines[0].constData();
    EXPECT_TRUE(lines[1].contains(") \"- Zelvaro version 5.1.28 (")) << lines[1].constData();
    // The quotes are part of the expected text: qDebug() puts them around a QString, while the
    // heading in the first line has none.
    EXPECT_TRUE(lines[2].endsWith(") \"- LINUX 64 Bits\"")) << lines[2].constData();
    EXPECT_TRUE(lines[3].endsWith(QByteArray(") \"- ") + QSysInfo::prettyProductName().toLocal8Bit() + '"'))
        << lines[3].constData();
    EXPECT_TRUE(lines[4].endsWith(QByteArray(") \"- ") + info.getRam().toLocal8Bit() + '"'))
        << lines[4].constData();
    EXPECT_TRUE(lines[5].isEmpty());
}
