/*
 * Collects operating system, word size and physical memory for the log. The constructor stores the
 * system texts once through detectOs; word size and memory are worked out at each call, and
 * feedback joins everything into one block.
 */
#include "global/system_info.h"

#include <QCoreApplication>
#include <QDate>
#include <QDebug>
#include <QSysInfo>

#include <sys/sysinfo.h>

SystemInfo::SystemInfo(QObject* parent) : QObject(parent)
{
    detectOs();
}

void SystemInfo::detectOs()
{
    os_name_ = QStringLiteral("LINUX");
    // The distribution and its version, e.g. "Debian GNU/Linux 12 (bookworm)".
    os_version_ = QSysInfo::prettyProductName();
}

QString SystemInfo::getBits() const
{
    // WordSize is fixed at build time, so a 32-bit build on a 64-bit system gives 32.
    return QStringLiteral("%1 Bits").arg(QSysInfo::WordSize);
}

QString SystemInfo::getRam() const
{
    return ramText(physicalMemoryBytes());
}

QString SystemInfo::ramText(std::optional<quint64> total_bytes)
{
    if (!total_bytes)
        return QStringLiteral("Unknown RAM");
    // The shift divides by 1048576 and rounds down: 8589934592 bytes give 8192 MB.
    return QStringLiteral("RAM: %1 MB").arg(*total_bytes >> 20);
}

std::optional<quint64> SystemInfo::physicalMemoryBytes()
{
    struct sysinfo info
    {
    };
    if (::sysinfo(&info) != 0)
        return std::nullopt;
    // totalram counts blocks of mem_unit bytes; widening both first keeps the product from
    // overflowing 32 bits.
    return static_cast<quint64>(info.totalram) * static_cast<quint64>(info.mem_unit);
}

void SystemInfo::feedback() const
{
    qDebug() << "";
    qDebug() << "SYSTEM INFORMATION:";
    qDebug() << QStringLiteral("- %1 version %2 (%3)")
                    .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion(),
                         QDate::currentDate().toString(Qt::TextDate));
    qDebug() << QStringLiteral("- %1 %2").arg(getOsName(), getBits());
    qDebug() << QStringLiteral("- %1").arg(getOsVersion());
    qDebug() << QStringLiteral("- %1").arg(getRam());
    qDebug() << "";
}
