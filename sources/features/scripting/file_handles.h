#pragma once

#include <QFile>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

namespace script {

// The files a script opened, by handle. Handles are never reused; bad and
// closed handles are ignored.
class file_handles
{
public:
    static constexpr qint64 max_binary_read = 16777215;

    // Mode letters, any case: "r" read, else "w" write (truncating), else "a"
    // append. The handle, or -1 when the file does not open.
    int open(const QString& path, const QString& mode);
    void close(int handle);
    // Bytes as numbers from -128 to 127.
    QVector<int> read_binary(int handle);
    void write_binary(int handle, const QVector<int>& data);
    // Text through the named codec; an unknown name keeps the default codec.
    QString read_text(int handle, const QString& encoding);
    void write_text(int handle, const QString& text, const QString& encoding);

private:
    QFile* file_of(int handle) const;

    std::vector<std::unique_ptr<QFile>> files;
};

} // namespace script
