#pragma once

#include <QString>

// The application's identity: name, version, build and package numbers and
// the operating-system tag the update check sends.
class AppVersion
{
public:
    static constexpr const char* application_name = "Zelvaro";
    static constexpr const char* version_text = "5.1.28";
    static constexpr int build_number = 163;
    static constexpr int package_number = 18;

    static QString name();
    static QString title(); // "Zelvaro 5.1.28"
    static QString version();
    static int build();
    static int package();
    // "OS_LINUX_64" for a 64-bit build, else "OS_LINUX".
    static QString osTag();
    // Same rule on a given build architecture (QSysInfo::buildCpuArchitecture()).
    static QString osTagFor(const QString& build_cpu_architecture);
    static QString credits();
};
