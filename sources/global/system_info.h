#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <optional>

// What the program runs on, written into the log as the "SYSTEM INFORMATION:"
// block at start-up so that every log and problem report tells it.
class SystemInfo : public QObject
{
    Q_OBJECT

public:
    explicit SystemInfo(QObject* parent = nullptr);

    void detectOs();
    QString getOsName() const { return os_name_; }
    QString getOsVersion() const { return os_version_; }
    QString getBits() const;
    QString getRam() const;
    // Logs the system block; needs the application's name and version set.
    void feedback() const;

    // "RAM: N MB" for a memory size in bytes, "Unknown RAM" without one.
    static QString ramText(std::optional<quint64> total_bytes);
    // The physical memory size from the system, if it tells.
    static std::optional<quint64> physicalMemoryBytes();

private:
    QString os_name_;
    QString os_version_;
};
