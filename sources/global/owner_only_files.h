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
// (its folder too). An existing file keeps its content and loses the rights
// of others (restrictToOwner).
bool ensureFile(const QString& path);

// Takes the group's and others' rights off an existing file (an older
// version may have made it readable by all); the owner's stay as they are.
// False when the file is missing or its rights cannot be changed.
bool restrictToOwner(const QString& path);

// Opens the file for appending text; a file created by this call gets
// owner-only rights from the start, an existing one loses the rights of others.
bool openForAppend(QFile& file, const QString& path);

// Copies a file to a new, owner-only file; fails when the target exists.
bool copyFile(const QString& source, const QString& target);

// Creates the folder (and missing parents); the folder itself gets
// owner-only rights.
bool makeFolder(const QString& path);

} // namespace owner_only
