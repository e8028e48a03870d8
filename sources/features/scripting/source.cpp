/*
 * Resolves script names inside the user library folder and reads the program text, reporting
 * failures through a flag or a substitute text.
 */
#include "features/scripting/source.h"

#include "global/app_settings.h"

#include <QDir>
#include <QFile>

namespace script {

QString library_folder()
{
    if (AppSettings* settings = AppSettings::global())
        return settings->userScriptFolder();
    return AppSettings::defaultDataFolder() + QStringLiteral("/scripts-library-v3/");
}

source library_source(const QString& name)
{
    const QString folder = library_folder();
    source src;
    src.name = name;
    // The closing slash keeps a sibling such as "/lib-old/x" from passing as inside "/lib".
    // Cleaning the path below resolves "..", so the comparison sees where a name really ends up.
    const QString inside = QDir::cleanPath(folder) + QLatin1Char('/');
    const QString path = QDir::cleanPath(folder + name);
    // Names come from workspace files and from scripts: they must not reach
    // files outside the library.
    if (QDir::isAbsolutePath(name) || !(path + QLatin1Char('/')).startsWith(inside)) {
        src.refused = true;
        return src;
    }
    src.file = QFileInfo(folder + name);
    return src;
}

QString read_program_text(const source& src)
{
    // A refused source carries an empty QFileInfo, so it ends here as not found.
    if (!src.file.exists())
        return src.name + QStringLiteral(" NOT FOUND!");
    QFile file(src.file.filePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("Unable to open ") + src.name + QStringLiteral("!");
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

} // namespace script
