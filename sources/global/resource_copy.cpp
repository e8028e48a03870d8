/*
 * Copies matching built-in files into a user folder, optionally emptying it first, and carries on
 * past a failed copy so that one bad file does not hold back the rest.
 */
#include "global/resource_copy.h"

#include "global/owner_only_files.h"

#include <QDebug>
#include <QDir>
#include <QFile>

bool copyResourceFiles(const ResourceCopy& copy, bool overwrite, bool clean)
{
    QDir user_folder(copy.user_folder);
    if (clean && user_folder.exists())
        user_folder.removeRecursively();
    if (!user_folder.exists())
        QDir().mkpath(copy.user_folder);

    const QDir resource_folder(copy.resource_folder);
    // Nothing to copy counts as success; the user folder has been emptied or created by then.
    if (!resource_folder.exists())
        return true;
    const QStringList names = resource_folder.entryList({copy.name_filter}, QDir::Files, QDir::NoSort);

    bool all_copied = true;
    for (const QString& name : names) {
        const QString target = user_folder.filePath(name);
        // owner_only::copyFile() refuses an existing target, so the old file has to go first.
        if (overwrite && QFile::exists(target))
            QFile::remove(target);
        if (QFile::exists(target))
            continue;
        if (!owner_only::copyFile(resource_folder.filePath(name), target)) {
            qWarning() << "Error while triyng to create" << name << copy.place_text;
            all_copied = false;
        }
    }
    if (!all_copied)
        qCritical().noquote() << copy.failure_text;
    return all_copied;
}
