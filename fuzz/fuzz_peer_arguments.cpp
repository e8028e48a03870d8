// The single-instance hand-over message: the data-stream form of a string
// list, read as the peer reads it, inside a stream transaction over bytes
// that arrive in chunks (byte 0 seeds their sizes). A list that completes
// must be the same however the bytes were split.

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_chunks.h"
#include "vel_cpp/utils/list_stream.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace {

// Reads as the bytes arrive; true with the list once it is complete, false
// when the bytes cannot be a list or end before it does.
bool read_in_chunks(const QByteArray& bytes, std::uint8_t seed, QStringList& arguments)
{
    QByteArray arrived;
    QBuffer socket(&arrived);
    socket.open(QIODevice::ReadWrite);
    const auto chunks = zelvaro_fuzz::chunks(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                             std::size_t(bytes.size()), seed, 512);
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        const qint64 read_at = socket.pos();
        socket.seek(arrived.size());
        socket.write(reinterpret_cast<const char*>(chunks[k].data()), qint64(chunks[k].size()));
        socket.seek(read_at);

        QDataStream stream(&socket);
        stream.startTransaction();
        vel::read_list(stream, arguments);
        if (stream.commitTransaction())
            return true;
        if (stream.status() != QDataStream::ReadPastEnd)
            return false;
    }
    // The bytes ended before the list did.
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));

    QStringList whole;
    QDataStream stream(bytes);
    vel::read_list(stream, whole);
    const bool complete = stream.status() == QDataStream::Ok;

    QStringList chunked;
    const bool chunked_complete = read_in_chunks(bytes, data[0], chunked);
    ZELVARO_FUZZ_CHECK(complete == chunked_complete);
    if (complete)
        ZELVARO_FUZZ_CHECK(whole == chunked);
    return 0;
}
