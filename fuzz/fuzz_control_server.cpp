// The control server's frame reader: the bytes read at once and in chunks
// whose sizes byte 0 seeds must give the same requests and the same end, no
// log line may carry more than a capped share of the peer's bytes, and the
// reader never holds more than it was given.

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_chunks.h"
#include "server/control_frame_reader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace {

struct Outcome
{
    QStringList requests;
    bool dropped = false;
};

// Log lines stay short whatever the peer sends.
void checkLine(const QString& line)
{
    ZELVARO_FUZZ_CHECK(line.size() < 400);
}

Outcome readChunks(const std::vector<std::vector<std::uint8_t>>& chunks, qint64 total)
{
    Outcome outcome;
    ControlFrameReader reader;
    reader.setLog(checkLine);
    for (const auto& chunk : chunks) {
        reader.append(QByteArray(reinterpret_cast<const char*>(chunk.data()), int(chunk.size())));
        ZELVARO_FUZZ_CHECK(reader.buffered() <= total);
        ControlFrameReader::Request request;
        ControlFrameReader::Step step;
        while ((step = reader.next(request)) == ControlFrameReader::Step::request) {
            const int command = int(request.command);
            ZELVARO_FUZZ_CHECK(command >= 1 && command <= 10 && command != 5 && command != 6);
            if (request.command != ControlFrameReader::Command::open &&
                request.command != ControlFrameReader::Command::save)
                ZELVARO_FUZZ_CHECK(request.path.isEmpty());
            outcome.requests << QStringLiteral("%1:%2").arg(command).arg(request.path);
        }
        if (step == ControlFrameReader::Step::too_long) {
            ZELVARO_FUZZ_CHECK(reader.buffered() == 0);
            outcome.dropped = true;
            break;
        }
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t* bytes = data + 1;
    const std::size_t length = size - 1;

    const Outcome whole = readChunks({std::vector<std::uint8_t>(bytes, bytes + length)}, qint64(length));
    const Outcome chunked = readChunks(zelvaro_fuzz::chunks(bytes, length, data[0], 64), qint64(length));
    ZELVARO_FUZZ_CHECK(whole.requests == chunked.requests);
    ZELVARO_FUZZ_CHECK(whole.dropped == chunked.dropped);
    return 0;
}
