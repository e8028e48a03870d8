#pragma once

// Files the application keeps about its user (settings, log, last-session
// reports, script copies) are readable by their owner only.

#include <QFile>
#include <QFileDevice>
#include <QString>

namespace owner_only {

constexpr QFileDevice::Permissions file_permissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

// Creates the file empty, with owner-only rights, when it does not exist yet
// (its folder too). An existing file keeps its content and rights.
bool ensureFile(const QString& path);

// Opens the file for appending text; a file created by this call gets
// owner-only rights from the start.
bool openForAppend(QFile& file, const QString& path);

// Copies a file to a new, owner-only file; fails when the target exists.
bool copyFile(const QString& source, const QString& target);

// Creates the folder (and missing parents); the folder itself gets
// owner-only rights.
bool makeFolder(const QString& path);

} // namespace owner_only
