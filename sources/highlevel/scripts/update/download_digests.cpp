/*
 * Keeps SHA-256 digests of the script files that downloads wrote, so that a later check can tell
 * whether an installed file still holds those bytes. remember stores a digest under the bare file
 * name, and unchanged hashes the installed file and compares. Both open the same INI file for each
 * call, so no state stays in memory.
 */
#include "highlevel/scripts/update/download_digests.h"

#include "global/app_settings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSettings>

namespace download_digests {

namespace {

const QString digests_group = QStringLiteral("SHA256");

QString digest(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

bool readFile(const QString& path, QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    // The error state tells a read that broke off from a file that is really empty.
    return file.error() == QFileDevice::NoError;
}

} // namespace

QString filePath()
{
    AppSettings* settings = AppSettings::global();
    const QString folder = settings ? settings->dataFolder() : AppSettings::defaultDataFolder();
    return folder + QStringLiteral("/downloadedScripts-v3.ini");
}

void remember(const QString& file_name, const QByteArray& bytes)
{
    QSettings record(filePath(), QSettings::IniFormat);
    record.beginGroup(digests_group);
    record.setValue(file_name, digest(bytes));
}

bool unchanged(const QString& folder, const QString& file_name)
{
    QByteArray installed;
    if (file_name.isEmpty() || !readFile(folder + file_name, installed))
        return false;
    QSettings record(filePath(), QSettings::IniFormat);
    record.beginGroup(digests_group);
    // A name with no record reads as empty text, which equals no digest, so the built-in copy
    // decides.
    if (record.value(file_name).toString() == digest(installed))
        return true;
    QByteArray builtin;
    return readFile(AppSettings::builtinScriptFolder() + file_name, builtin) && builtin == installed;
}

} // namespace download_digests
