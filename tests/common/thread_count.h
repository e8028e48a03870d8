#pragma once

#include <QDir>
#include <QString>

// The threads of this process as the system lists them, the caller's included.
inline int thread_count()
{
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}
