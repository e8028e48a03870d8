/*
 * Turns web addresses and recorded file names into paths inside a script folder. A new script
 * passes baseName, isSafeName and then freePath, which does not check the name itself. An update
 * passes updatePath and then backupPath.
 */
#include "highlevel/scripts/update/download_target.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace download_target {

QString baseName(const QString& url)
{
    // With no slash lastIndexOf gives -1, so the whole text is taken; "x/abc.min.js" gives "abc".
    const QString last = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
    return last.left(last.indexOf(QLatin1Char('.')) < 0 ? last.size() : last.indexOf(QLatin1Char('.')));
}

bool isSafeName(const QString& base)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_\\- ]+$"));
    return pattern.match(base).hasMatch() && !base.trimmed().isEmpty();
}

QString freePath(const QString& folder, const QString& base)
{
    QString path = folder + base + QStringLiteral(".js");
    // With "abc.js" and "abc(0).js" present the result is "abc(1).js".
    for (int counter = 0; QFileInfo::exists(path); ++counter)
        path = folder + QStringLiteral("%1(%2).js").arg(base).arg(counter);
    return path;
}

QString updatePath(const QString& folder, const QString& file_name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_\\-() .]+\\.js$"));
    if (!pattern.match(file_name).hasMatch() || file_name.startsWith(QLatin1Char('.')))
        return QString();
    return folder + file_name;
}

QString backupPath(const QString& path)
{
    QString backup = path + QStringLiteral(".bak");
    for (int counter = 1; QFileInfo::exists(backup); ++counter)
        backup = QStringLiteral("%1.%2.bak").arg(path).arg(counter);
    return backup;
}

} // namespace download_target
