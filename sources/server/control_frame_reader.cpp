/*
 * Buffers client bytes and cuts them into requests. append() adds bytes at the back and next()
 * moves the read position at_ over junk and whole frames, so a caller repeats next() after each
 * append until it stops returning request. takeFrame() judges a frame but does not consume it;
 * next() does that, whether or not the frame gave a request.
 */
#include "server/control_frame_reader.h"

#include <QDebug>
#include <QtEndian>

namespace {

// Values as read little-endian: 0x5500 is byte 00 followed by byte 55.
constexpr quint16 frame_header = 0x5500;
constexpr quint16 frame_trailer = 0x00AA;
// Headers some clients send between frames; skipped without a log line.
constexpr quint16 quiet_header_1 = 0x5501;
constexpr quint16 quiet_header_2 = 0x5502;
constexpr int string_count_bytes = 4;

QString hex16(quint16 value)
{
    return QStringLiteral("0x%1").arg(value, 4, 16, QLatin1Char('0'));
}

} // namespace

ControlFrameReader::ControlFrameReader() = default;

void ControlFrameReader::append(const QByteArray& bytes)
{
    // Consumed bytes are removed here rather than after each frame, so next() can take several
    // frames from one read without shifting the buffer.
    compact();
    buffer_.append(bytes);
}

void ControlFrameReader::clear()
{
    buffer_.clear();
    at_ = 0;
    unlogged_skips_ = 0;
    logged_skips_ = 0;
}

ControlFrameReader::Step ControlFrameReader::next(Request& request)
{
    for (;;) {
        // Taken anew on each round, since a skipped header or a dropped frame has moved at_.
        const qint64 left = buffered();
        if (left < 2)
            return Step::need_more;
        const auto* front = reinterpret_cast<const uchar*>(buffer_.constData() + at_);
        const quint16 header = qFromLittleEndian<quint16>(front);
        if (header != frame_header) {
            skipHeader(header);
            continue;
        }
        // Reached again on each call while a frame is still incomplete; the counters are then
        // already zero, so nothing is logged twice.
        endSkipRun();
        if (left < prefix_bytes)
            return Step::need_more;
        const quint8 command = front[2];
        // The length starts at an odd offset in the frame; qFromLittleEndian reads from unaligned
        // addresses.
        const quint64 payload_size = qFromLittleEndian<quint64>(front + 3);
        // Checked before anything is added to it, so no size can wrap.
        if (payload_size > max_payload_bytes) {
            log(QStringLiteral("Command frame announces %1 payload bytes, more than %2: client dropped")
                    .arg(payload_size)
                    .arg(max_payload_bytes));
            clear();
            return Step::too_long;
        }
        // An open request for "a.b" has a payload of 4 + 3 = 7 bytes, so its frame takes 11 + 7 +
        // 2 = 20.
        const qint64 frame_size = prefix_bytes + qint64(payload_size) + trailer_bytes;
        if (left < frame_size)
            return Step::need_more;
        // takeFrame() reads at at_, so the position moves only afterwards. It moves for a dropped
        // frame too, or the loop would meet the same frame forever.
        const bool has_request = takeFrame(command, qint64(payload_size), request);
        at_ += int(frame_size);
        if (has_request)
            return Step::request;
    }
}

bool ControlFrameReader::takeFrame(quint8 command, qint64 payload_size, Request& request)
{
    const char* frame = buffer_.constData() + at_;
    // Shares the bytes of buffer_ without copying them, so it must not outlive this call or a
    // change to the buffer.
    const QByteArray payload = QByteArray::fromRawData(frame + prefix_bytes, int(payload_size));
    const quint16 trailer =
        qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(frame + prefix_bytes + payload_size));
    log(QStringLiteral("header: %1").arg(hex16(frame_header)));
    log(QStringLiteral("command: %1").arg(command));
    log(QStringLiteral("payload: %1").arg(hexText(payload)));
    log(QStringLiteral("trailer: %1").arg(hex16(trailer)));
    // Tested after the log lines, so a frame with a bad trailer still shows up in the log.
    if (trailer != frame_trailer) {
        log(QStringLiteral("Command frame dropped: bad trailer"));
        return false;
    }

    switch (command) {
    case quint8(Command::open):
    case quint8(Command::save): {
        // A count, then that many bytes of UTF-8; bytes after them are ignored.
        if (payload_size < string_count_bytes) {
            log(QStringLiteral("Command frame dropped: no string count"));
            return false;
        }
        const quint32 count = qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(payload.constData()));
        // The size check above keeps the subtraction from going negative. With 7 payload bytes a
        // count of 3 just fits and 4 is refused.
        if (count > quint64(payload_size - string_count_bytes)) {
            log(QStringLiteral("Command frame dropped: string shorter than its count %1").arg(count));
            return false;
        }
        request.command = Command(command);
        // fromUtf8 makes its own copy, so the path stays valid once the frame is removed.
        request.path = QString::fromUtf8(payload.constData() + string_count_bytes, int(count));
        return true;
    }
    case quint8(Command::close):
    case quint8(Command::get_status):
    case quint8(Command::get_raw):
    case quint8(Command::get_data):
    case quint8(Command::start_acquisition):
    case quint8(Command::stop_acquisition):
        request.command = Command(command);
        // The caller may reuse its Request, so a path from an earlier open or save is wiped.
        request.path.clear();
        return true;
    default:
        log(QStringLiteral("Command frame dropped: unknown command %1").arg(command));
        return false;
    }
}

void ControlFrameReader::skipHeader(quint16 header)
{
    at_ += 2;
    if (header == quiet_header_1 || header == quiet_header_2)
        return;
    // A peer sending junk must not flood the log.
    if (logged_skips_ < max_logged_skips) {
        ++logged_skips_;
        log(QStringLiteral("Skipped header %1").arg(hex16(header)));
    } else {
        ++unlogged_skips_;
    }
}

// A run of junk ends at a header; one that never ends logs its first
// headers only.
void ControlFrameReader::endSkipRun()
{
    // Ten unknown headers in a row give eight single lines and then "Skipped 2 more unknown
    // headers".
    if (unlogged_skips_ > 0)
        log(QStringLiteral("Skipped %1 more unknown headers").arg(unlogged_skips_));
    unlogged_skips_ = 0;
    logged_skips_ = 0;
}

void ControlFrameReader::compact()
{
    if (at_ == 0)
        return;
    buffer_.remove(0, at_);
    at_ = 0;
}

QString ControlFrameReader::hexText(const QByteArray& bytes, int max_bytes)
{
    // 64 bytes are shown whole; 100 bytes show the first 64, followed by "(100 bytes)".
    if (bytes.size() <= max_bytes)
        return QString::fromLatin1(bytes.toHex(':'));
    return QStringLiteral("%1:... (%2 bytes)")
        .arg(QString::fromLatin1(bytes.left(max_bytes).toHex(':')))
        .arg(bytes.size());
}

void ControlFrameReader::log(const QString& line) const
{
    if (log_)
        log_(line);
    else
        qDebug().noquote() << line;
}
