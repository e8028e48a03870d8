#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

// Turns the bytes a control client sends into requests, whole frames only.
// A frame: the header bytes 00 55, a command byte, the payload length N
// (unsigned 64-bit, little-endian), N payload bytes and the trailer bytes
// AA 00. Bytes arrive in pieces of any size; a frame is acted on once all of
// it is here, so a frame split over several reads is understood and never
// read past its end. Knows nothing of sockets, so it can be fed bytes alone.
class ControlFrameReader
{
public:
    // No command carries more than a path; a client that announces more is
    // dropped rather than buffered.
    static constexpr quint64 max_payload_bytes = 16 * 1024 * 1024;
    static constexpr int prefix_bytes = 11; // header, command, length
    static constexpr int trailer_bytes = 2;
    // Peer bytes in the log are cut to this many.
    static constexpr int max_logged_bytes = 64;
    // Unknown headers logged one by one between two frames; the rest are counted.
    static constexpr int max_logged_skips = 8;

    enum class Command : quint8 {
        open = 1,
        save = 2, // an empty path is a plain save, otherwise a save as
        close = 3,
        get_status = 4,
        get_raw = 7,
        get_data = 8,
        start_acquisition = 9,
        stop_acquisition = 10,
    };

    struct Request
    {
        Command command = Command::close;
        QString path; // open and save only
    };

    enum class Step {
        request,   // a frame gave a request
        need_more, // what is left is part of a frame (or nothing)
        too_long,  // a frame announced more than max_payload_bytes: drop the client
    };

    using Log = std::function<void(const QString& line)>;

    // Lines go to the debug log unless a log is set.
    ControlFrameReader();

    void setLog(Log log) { log_ = std::move(log); }

    void append(const QByteArray& bytes);
    // Consumes frames from the front until one gives a request. Frames with a
    // bad trailer, an unknown command or a string shorter than its count are
    // consumed and dropped; bytes without a header are skipped two at a time.
    // After too_long the buffer is empty.
    Step next(Request& request);
    void clear();
    qint64 buffered() const { return buffer_.size() - at_; }

    // "0a:ff:00", cut to max_bytes with the full size added.
    static QString hexText(const QByteArray& bytes, int max_bytes = max_logged_bytes);

private:
    // Reads the frame at the front, which is whole; true with a request.
    bool takeFrame(quint8 command, qint64 payload_size, Request& request);
    void skipHeader(quint16 header);
    void endSkipRun();
    void compact();
    void log(const QString& line) const;

    QByteArray buffer_;
    int at_ = 0; // bytes consumed from the front of buffer_
    int unlogged_skips_ = 0;
    int logged_skips_ = 0;
    Log log_;
};
