// The single-instance hand-over message: the data-stream form of a string
// list, read as the peer reads it, inside a stream transaction over bytes
// that arrive in pieces (byte 0 seeds their sizes). A list that completes
// must be the same however the bytes were split.

#include "fuzz/fuzz_check.h"
#include "vel_cpp/utils/list_stream.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <random>

namespace {

// Reads as the bytes arrive; true with the list once it is complete, false
// when the bytes cannot be a list or end before it does.
bool read_in_pieces(const QByteArray& bytes, std::uint8_t seed, QStringList& arguments)
{
    QByteArray arrived;
    QBuffer socket(&arrived);
    socket.open(QIODevice::ReadWrite);
    std::minstd_rand pieces(seed + 1u);
    int at = 0;
    while (true) {
        const int length = std::min<int>(bytes.size() - at, int(pieces() % 512 + 1));
        const qint64 read_at = socket.pos();
        socket.seek(arrived.size());
        socket.write(bytes.constData() + at, length);
        socket.seek(read_at);
        at += length;

        QDataStream stream(&socket);
        stream.startTransaction();
        vel::read_list(stream, arguments);
        if (stream.commitTransaction())
            return true;
        if (stream.status() != QDataStream::ReadPastEnd || at >= bytes.size())
            return false;
    }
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

    QStringList pieced;
    const bool pieced_complete = read_in_pieces(bytes, data[0], pieced);
    ZELVARO_FUZZ_CHECK(complete == pieced_complete);
    if (complete)
        ZELVARO_FUZZ_CHECK(whole == pieced);
    return 0;
}
