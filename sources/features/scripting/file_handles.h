#pragma once

#include <QFile>
#include <QString>
#include <QVector>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace script {

// The files a script opened, by handle: 0 for the first file of a run, then
// 1, 2 and so on. A closed handle is not given out again until the table is
// emptied at the end of the run; operations on it do nothing.
class file_handles
{
public:
    // Bounds of what one call reads: the rest stays for the next call.
    static constexpr qint64 max_binary_read = 16777215; // bytes
    static constexpr qint64 max_text_read = 16777215;   // characters
    // Files open at once: enough for any script, far below what the process
    // may have.
    static constexpr std::size_t max_open_files = 256;

    ~file_handles();

    // Mode letters, any case: "r" read, else "w" write (truncating), else "a"
    // append. The handle, or -1 when the file does not open.
    int open(const QString& path, const QString& mode);
    bool at_open_limit() const;
    // Whether the handle was given out (open or closed since) in this run.
    bool known(int handle) const;
    void close(int handle);
    // Closes every file and empties the table: the next handle is 0 again.
    void close_all();
    // Bytes as numbers from -128 to 127.
    QVector<int> read_binary(int handle);
    void write_binary(int handle, const QVector<int>& data);
    // Text through the named codec; an unknown name keeps the default codec.
    QString read_text(int handle, const QString& encoding);
    void write_text(int handle, const QString& text, const QString& encoding);

private:
    QFile* file_of(int handle) const;

    // The run's worker empties the table while no script runs; the lock
    // keeps that safe should a page script of the instance run meanwhile.
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<QFile>> files;
    std::size_t open_count = 0;
};

} // namespace script
