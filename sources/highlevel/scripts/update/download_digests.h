#pragma once

#include <QByteArray>
#include <QString>

// What the application itself put into the user's script library: the
// digests of the files its downloads wrote, kept beside the settings, and
// the built-in scripts. An update may then tell a script file as it came
// from one the user has changed since.
namespace download_digests {

// "<settings folder>/downloadedScripts-v3.ini".
QString filePath();

// Remembers the bytes a download wrote into the library file `file_name`.
void remember(const QString& file_name, const QByteArray& bytes);

// Whether the library file `file_name` in `folder` holds exactly what a
// download wrote there, or exactly the built-in script of that name. A file
// of unknown origin counts as changed.
bool unchanged(const QString& folder, const QString& file_name);

} // namespace download_digests
