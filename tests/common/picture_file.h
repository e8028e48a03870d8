#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

// Where a test writes a picture it makes for a look: a "pictures" folder
// beside the test program in the build folder, kept after the run.
inline QString pictureFile(const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/pictures");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}
