/*
 * Keeps a script's open files in a vector whose index is the handle, so closing a file empties its
 * slot and leaves the later handles unchanged. The public operations take the mutex for their
 * whole body, while file_of expects the caller to hold it already. The read position lives in the
 * QFile, which is how one read goes on where the last one stopped.
 */
#include "features/scripting/file_handles.h"

#include <QTextCodec>
#include <QTextStream>

namespace script {

namespace {

void use_codec(QTextStream& stream, const QString& encoding)
{
    if (QTextCodec* codec = QTextCodec::codecForName(encoding.toLatin1()))
        stream.setCodec(codec);
}

} // namespace

file_handles::~file_handles()
{
    close_all();
}

int file_handles::open(const QString& path, const QString& mode)
{
    const QString letters = mode.toLower();
    QIODevice::OpenMode open_mode = QIODevice::NotOpen;
    // The first letter found in the order r, w, a decides: "rw" opens for reading only, and "wa"
    // truncates.
    if (letters.contains(QLatin1Char('r'))) {
        open_mode = QIODevice::ReadOnly;
    } else if (letters.contains(QLatin1Char('w'))) {
        open_mode = QIODevice::WriteOnly | QIODevice::Truncate;
    } else if (letters.contains(QLatin1Char('a'))) {
        open_mode = QIODevice::WriteOnly | QIODevice::Append;
    } else {
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Counts files open now, not handles given out: closing one makes room again. A refused or
    // failed open uses up no handle.
    if (open_count >= max_open_files)
        return -1;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(open_mode))
        return -1;
    files.push_back(std::move(file));
    ++open_count;
    return static_cast<int>(files.size() - 1);
}

bool file_handles::at_open_limit() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return open_count >= max_open_files;
}

bool file_handles::known(int handle) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return handle >= 0 && static_cast<std::size_t>(handle) < files.size();
}

QFile* file_handles::file_of(int handle) const
{
    if (handle < 0 || static_cast<std::size_t>(handle) >= files.size())
        return nullptr;
    return files[static_cast<std::size_t>(handle)].get();
}

void file_handles::close(int handle)
{
    std::lock_guard<std::mutex> lock(mutex);
    // A second close of the same handle finds the empty slot and returns, so open_count goes down
    // once per file.
    if (file_of(handle) == nullptr)
        return;
    files[static_cast<std::size_t>(handle)].reset();
    --open_count;
}

void file_handles::close_all()
{
    std::lock_guard<std::mutex> lock(mutex);
    files.clear();
    open_count = 0;
}

QVector<int> file_handles::read_binary(int handle)
{
    std::lock_guard<std::mutex> lock(mutex);
    QVector<int> values;
    QFile* file = file_of(handle);
    if (file == nullptr)
        return values;
    const QByteArray bytes = file->read(max_binary_read);
    values.reserve(bytes.size());
    // The signed cast keeps the range the same where plain char is unsigned: byte 0xFF becomes -1.
    for (const char byte : bytes)
        values.append(static_cast<signed char>(byte));
    return values;
}

void file_handles::write_binary(int handle, const QVector<int>& data)
{
    std::lock_guard<std::mutex> lock(mutex);
    QFile* file = file_of(handle);
    if (file == nullptr)
        return;
    QByteArray bytes;
    bytes.reserve(data.size());
    // Keeps the low eight bits, so -1 is written as 0xFF and 300 as 44.
    for (const int value : data)
        bytes.append(static_cast<char>(value & 0xFF));
    file->write(bytes);
    file->flush();
}

QString file_handles::read_text(int handle, const QString& encoding)
{
    std::lock_guard<std::mutex> lock(mutex);
    QFile* file = file_of(handle);
    if (file == nullptr)
        return QString();
    QTextStream stream(file);
    use_codec(stream, encoding);
    const QString text = stream.read(max_text_read);
    // The stream reads ahead in blocks: the next call goes on where this
    // text ends.
    if (!stream.atEnd())
        file->seek(stream.pos());
    return text;
}

void file_handles::write_text(int handle, const QString& text, const QString& encoding)
{
    std::lock_guard<std::mutex> lock(mutex);
    QFile* file = file_of(handle);
    if (file == nullptr)
        return;
    QTextStream stream(file);
    use_codec(stream, encoding);
    stream << text;
    // The stream has a buffer of its own: it must be emptied into the file before the file's
    // buffer is flushed.
    stream.flush();
    file->flush();
}

} // namespace script
