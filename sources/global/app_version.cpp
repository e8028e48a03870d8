/*
 * Turns the header's identity constants into QString values and derives the title and system tag.
 */
#include "global/app_version.h"

#include <QSysInfo>

QString AppVersion::name()
{
    return QString::fromLatin1(application_name);
}

QString AppVersion::title()
{
    return name() + QLatin1Char(' ') + version();
}

QString AppVersion::version()
{
    return QString::fromLatin1(version_text);
}

int AppVersion::build()
{
    return build_number;
}

int AppVersion::package()
{
    return package_number;
}

// Reflects the architecture Qt was built for, not the running machine's.
QString AppVersion::osTag()
{
    return osTagFor(QSysInfo::buildCpuArchitecture());
}

// Matches "64" anywhere in the text: "x86_64" and "arm64" give OS_LINUX_64, "i386" gives OS_LINUX.
QString AppVersion::osTagFor(const QString& build_cpu_architecture)
{
    return build_cpu_architecture.contains(QLatin1String("64")) ? QStringLiteral("OS_LINUX_64")
                                                                : QStringLiteral("OS_LINUX");
}

QString AppVersion::credits()
{
    return QStringLiteral("Zelvaro is made by Velomar with C++, Qt, libusb and mbed TLS.");
}
