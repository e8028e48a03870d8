#include "global/owner_only_files.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace owner_only {

namespace {

int openWithOwnerOnlyCreation(const QString& path, int flags)
{
    const QByteArray native = QFile::encodeName(path);
    int fd = -1;
    do {
        fd = ::open(native.constData(), flags | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

bool ensureFile(const QString& path)
{
    if (QFileInfo::exists(path))
        return true;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const int fd = openWithOwnerOnlyCreation(path, O_WRONLY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool openForAppend(QFile& file, const QString& path)
{
    const int fd = openWithOwnerOnlyCreation(path, O_WRONLY | O_APPEND);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                   QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool copyFile(const QString& source, const QString& target)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = input.readAll();
    if (input.error() != QFileDevice::NoError)
        return false;
    const int fd = openWithOwnerOnlyCreation(target, O_WRONLY | O_EXCL);
    if (fd < 0)
        return false;
    QFile output;
    bool written = output.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    written = written && output.write(content) == content.size() && output.flush();
    if (output.isOpen())
        output.close();
    else
        ::close(fd);
    if (!written)
        QFile::remove(target);
    return written;
}

bool makeFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                           QFileDevice::WriteUser | QFileDevice::ExeUser);
}

} // namespace owner_only
