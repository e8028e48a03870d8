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

int file_handles::open(const QString& path, const QString& mode)
{
    const QString letters = mode.toLower();
    QIODevice::OpenMode open_mode = QIODevice::NotOpen;
    if (letters.contains(QLatin1Char('r'))) {
        open_mode = QIODevice::ReadOnly;
    } else if (letters.contains(QLatin1Char('w'))) {
        open_mode = QIODevice::WriteOnly | QIODevice::Truncate;
    } else if (letters.contains(QLatin1Char('a'))) {
        open_mode = QIODevice::WriteOnly | QIODevice::Append;
    } else {
        return -1;
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(open_mode))
        return -1;
    files.push_back(std::move(file));
    return static_cast<int>(files.size() - 1);
}

QFile* file_handles::file_of(int handle) const
{
    // Scripts pass any number: only the low 16 bits count.
    const std::size_t index = static_cast<std::uint16_t>(handle & 0xFFFF);
    if (index >= files.size())
        return nullptr;
    return files[index].get();
}

void file_handles::close(int handle)
{
    const std::size_t index = static_cast<std::uint16_t>(handle & 0xFFFF);
    if (index < files.size())
        files[index].reset();
}

QVector<int> file_handles::read_binary(int handle)
{
    QVector<int> values;
    QFile* file = file_of(handle);
    if (file == nullptr)
        return values;
    const QByteArray bytes = file->read(max_binary_read);
    values.reserve(bytes.size());
    for (const char byte : bytes)
        values.append(static_cast<signed char>(byte));
    return values;
}

void file_handles::write_binary(int handle, const QVector<int>& data)
{
    QFile* file = file_of(handle);
    if (file == nullptr)
        return;
    QByteArray bytes;
    bytes.reserve(data.size());
    for (const int value : data)
        bytes.append(static_cast<char>(value & 0xFF));
    file->write(bytes);
    file->flush();
}

QString file_handles::read_text(int handle, const QString& encoding)
{
    QFile* file = file_of(handle);
    if (file == nullptr)
        return QString();
    QTextStream stream(file);
    use_codec(stream, encoding);
    return stream.readAll();
}

void file_handles::write_text(int handle, const QString& text, const QString& encoding)
{
    QFile* file = file_of(handle);
    if (file == nullptr)
        return;
    QTextStream stream(file);
    use_codec(stream, encoding);
    stream << text;
    stream.flush();
    file->flush();
}

} // namespace script
