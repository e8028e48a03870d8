#pragma once

#include <QString>

// Where a downloaded script may be written. A script is code the application
// runs, so its file name comes only from a plain name inside the library folder.
namespace download_target {

// The text after the address's last "/", up to its first ".".
QString baseName(const QString& url);
// Letters, digits, "_", "-" and blanks, at least one character.
bool isSafeName(const QString& base);
// "<folder><base>.js", or "<folder><base>(<n>).js" with the first free n from 0.
QString freePath(const QString& folder, const QString& base);
// The installed file of an update: a plain ".js" file name inside the folder,
// else empty.
QString updatePath(const QString& folder, const QString& file_name);
// Where the file an update replaces is kept: "<path>.bak", or
// "<path>.<n>.bak" with the first free n from 1, so that no earlier backup is
// replaced. The name does not end in ".js": the library does not list it.
QString backupPath(const QString& path);

} // namespace download_target
