#include "update/installer_swap.h"

#include "update/installer_download.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace installer_swap {

Outcome installPending(const QString& executable_path, QString* error)
{
    const QString pending = InstallerDownload::pendingInstallerPath(executable_path);
    const QFileInfo info(pending);
    if (!info.exists())
        return Outcome::nothing_pending;
    auto failWith = [error](const QString& text) {
        qWarning().noquote() << "Update install failed:" << text;
        if (error != nullptr)
            *error = text;
        return Outcome::failed;
    };
    if (!info.isFile() || info.isSymLink())
        return failWith(QStringLiteral("%1 is not a regular file").arg(pending));
    // The new program runs with the rights the old one had.
    const QFile::Permissions mode = QFile::permissions(executable_path);
    if (mode != QFile::Permissions() && !QFile::setPermissions(pending, mode))
        return failWith(QStringLiteral("cannot set the permissions of %1").arg(pending));
    // rename() replaces the target in one step: the executable is either the
    // old or the new one, never half written.
    if (std::rename(QFile::encodeName(pending).constData(), QFile::encodeName(executable_path).constData()) !=
        0)
        return failWith(QStringLiteral("cannot replace %1: %2")
                            .arg(executable_path, QString::fromLocal8Bit(std::strerror(errno))));
    qDebug().noquote() << "Update installed:" << executable_path;
    return Outcome::installed;
}

} // namespace installer_swap
