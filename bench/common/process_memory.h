#pragma once

// The process's memory as the kernel counts it, for the benchmarks' figures.

#include <QByteArray>
#include <QFile>

// A field of /proc/self/status in kB ("VmRSS:" resident now, "VmHWM:" at
// its peak); 0 when it cannot be read.
inline double process_status_kb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0.0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(static_cast<int>(qstrlen(field))).trimmed().split(' ').value(0).toDouble();
        }
    }
    return 0.0;
}
