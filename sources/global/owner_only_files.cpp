#include "global/owner_only_files.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace owner_only {

namespace {

// Every right of the owner, none of the group's or the others'.
constexpr QFileDevice::Permissions owner_rights = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                  QFileDevice::WriteUser | QFileDevice::ExeUser;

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

bool restrictToOwner(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    // The "user" rights tell what this process may do, not what the file
    // grants (as root every right shows): only the owner's bits are kept.
    constexpr QFileDevice::Permissions owner_bits =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    constexpr QFileDevice::Permissions others_bits = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                     QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                     QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions rights = QFile::permissions(path);
    return (rights & others_bits) == 0 || QFile::setPermissions(path, rights & owner_bits);
}

bool ensureFile(const QString& path)
{
    if (QFileInfo::exists(path)) {
        // Rights that cannot be taken (a file of another owner) do not stop a write.
        restrictToOwner(path);
        return true;
    }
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
    // A log an older version left readable by all keeps only the owner's rights.
    struct stat status
    {
    };
    if (::fstat(fd, &status) == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        ::fchmod(fd, status.st_mode & S_IRWXU);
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
    return QFile::setPermissions(path, owner_rights);
}

} // namespace owner_only
