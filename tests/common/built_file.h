#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

// A file of the build or source tree named relative to the running test
// program's folder. The build passes such paths instead of absolute ones, so
// that its command lines are the same in every clone and the compiler cache
// serves a build in one folder with the objects of another.
inline QString builtFile(const char* relativeToTestProgram)
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                           + QString::fromUtf8(relativeToTestProgram));
}
