/*
 * Feeds bytes to the control frame reader and compares the requests, log lines and leftover bytes
 * that come out. Most cases go through readPieces, which appends each piece, takes requests until
 * none is ready and gathers the result in a Reading; read does the same with a single piece.
 * Frames are built by the helpers of control_frames.h, whose optional arguments give a wrong
 * trailer or string count. The sizes matter throughout: a frame without payload takes 13 bytes,
 * and a string payload starts with a count of 4 bytes.
 */
#include "server/control_frame_reader.h"

#include "control_frames.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace control_frames;
using Command = ControlFrameReader::Command;
using Step = ControlFrameReader::Step;

namespace {

// "open:<path>" and the like, one per request, in order.
QString describe(const ControlFrameReader::Request& request)
{
    // The command is written as its number, so opening the path a gives 1:a. The path goes in
    // last, so percent signs in it are not taken for place markers.
    return QStringLiteral("%1:%2").arg(int(request.command)).arg(request.path);
}

struct Reading
{
    QStringList requests;
    QStringList log;
    // The result of the last next() call; it stays need_more when there are no pieces.
    Step last = Step::need_more;
    // Bytes the reader still holds at the end, such as the start of an incomplete frame.
    qint64 left = 0;
};

Reading readPieces(const QList<QByteArray>& pieces)
{
    Reading reading;
    ControlFrameReader reader;
    reader.setLog([&](const QString& line) { reading.log << line; });
    for (const QByteArray& piece : pieces) {
        reader.append(piece);
        ControlFrameReader::Request request;
        // One piece may complete several frames, so next() is called until it reports something
        // other than a request.
        while ((reading.last = reader.next(request)) == Step::request)
            reading.requests << describe(request);
        // A length over the limit is final: the pieces that remain are not fed in.
        if (reading.last == Step::too_long)
            break;
    }
    reading.left = reader.buffered();
    return reading;
}

Reading read(const QByteArray& bytes)
{
    return readPieces({bytes});
}

// The size is given because the literal contains zero bytes; without it the array would end at the
// first of them. 17 is the 13 of an empty frame plus the 4 of the string count.
const QByteArray example_open("\x00\x55\x01\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xAA\x00", 17);

} // namespace

TEST(ControlFrameReader, TheExampleFrameOpensAnEmptyPath)
{
    const Reading reading = read(example_open);
    EXPECT_EQ(reading.requests, QStringList{QStringLiteral("1:")});
    EXPECT_EQ(reading.left, 0);
}

TEST(ControlFrameReader, FramesGiveTheirRequestsInOrder)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QStringList requests;
    };
    const QString path = QStringLiteral("/home/ü/capture.orbel");
    // Where a frame is dropped, a good one follows it, so a case also shows that the reader finds
    // its place again. An empty path with its count is a valid save, while a save with no payload
    // at all is dropped.
    const std::vector<Case> cases = {
        {"open with a path", frame(1, text(path)), {QStringLiteral("1:") + path}},
        {"save without a path", frame(2, text(QString())), {QStringLiteral("2:")}},
        {"save as", frame(2, text(path)), {QStringLiteral("2:") + path}},
        {"bytes after the string are ignored", frame(1, text(QStringLiteral("a")) + "tail"), {"1:a"}},
        {"the rest ignore their payload",
         frame(3, "xyz") + frame(4, {}) + frame(7, {}) + frame(8, "1") + frame(9, {}) + frame(10, {}),
         {"3:", "4:", "7:", "8:", "9:", "10:"}},
        {"unknown commands are dropped",
         frame(0, {}) + frame(5, {}) + frame(6, "ab") + frame(11, {}) + frame(255, {}) + frame(3, {}),
         {"3:"}},
        {"a bad trailer drops only its frame", frame(1, text("a"), 0x00AB) + frame(1, text("b")), {"1:b"}},
        {"quiet junk before a header", QByteArray("\x01\x55", 2) + frame(4, {}), {"4:"}},
        {"logged junk before a header", QByteArray("\x34\x12\x02\x55", 4) + frame(4, {}), {"4:"}},
        {"a string longer than its frame is dropped",
         frame(1, text(QStringLiteral("abc"), 4)) + frame(3, {}),
         {"3:"}},
        {"a string without its count is dropped", frame(2, "ab") + frame(1, text("x")), {"1:x"}},
        {"a huge count is dropped",
         frame(1, text(QStringLiteral("abc"), 0xFFFFFFFFll)) + frame(3, {}),
         {"3:"}},
        {"a save frame without payload is dropped", frame(2, {}) + frame(3, {}), {"3:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading reading = read(c.bytes);
        EXPECT_EQ(reading.requests, c.requests);
        EXPECT_EQ(reading.last, Step::need_more);
        // Dropped frames and junk must be removed from the buffer too, not just passed over.
        EXPECT_EQ(reading.left, 0);
    }
}

TEST(ControlFrameReader, FramesSplitAnywhereReadAsWhole)
{
    const QByteArray bytes = frame(1, text(QStringLiteral("a/b.orbel"))) + QByteArray("\x34\x12", 2) +
                             frame(2, text(QString())) + frame(3, {});
    const QStringList whole = read(bytes).requests;
    // The whole reading is checked against known requests first; otherwise a fault common to whole
    // and split input would go unseen.
    ASSERT_EQ(whole, (QStringList{"1:a/b.orbel", "2:", "3:"}));
    // Each cut leaves two pieces that are not empty. Some fall inside the two junk bytes, which
    // must still be skipped as one header.
    for (int cut = 1; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Reading reading = readPieces({bytes.left(cut), bytes.mid(cut)});
        EXPECT_EQ(reading.requests, whole);
        EXPECT_EQ(reading.left, 0);
    }
    // A byte at a time.
    QList<QByteArray> bytewise;
    for (char byte : bytes)
        bytewise << QByteArray(1, byte);
    EXPECT_EQ(readPieces(bytewise).requests, whole);
}

TEST(ControlFrameReader, AnIncompleteFrameWaitsAndIsNeverReadPast)
{
    const QByteArray bytes = frame(4, {}) + frame(1, text(QStringLiteral("abc")));
    for (int end = 0; end < bytes.size(); ++end) {
        SCOPED_TRACE(end);
        const Reading reading = read(bytes.left(end));
        // The first frame ends at byte 13: with end 12 there is no request and 12 bytes are left,
        // with 13 one request and none, with 20 one request and 7. A partial frame stays in the
        // buffer whole.
        EXPECT_EQ(reading.requests.size(), end >= 13 ? 1 : 0);
        EXPECT_EQ(reading.last, Step::need_more);
        EXPECT_EQ(reading.left, end >= 13 ? end - 13 : end);
    }
}

TEST(ControlFrameReader, ALengthAboveTheLimitDropsTheClient)
{
    struct Case
    {
        const char* name;
        quint64 length;
    };
    // The second length is 2^64 - 13: adding the 13 bytes of the frame wraps to 0, so a check made
    // after the addition would take the frame for complete.
    const std::vector<Case> cases = {
        {"one above the limit", ControlFrameReader::max_payload_bytes + 1},
        {"wraps when the frame size is added", ~quint64(0) - 12},
        {"all ones", ~quint64(0)},
        {"top bit", quint64(1) << 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A frame before it is still handled.
        const Reading reading = read(frame(3, {}) + head(1, c.length) + QByteArray(64, 'x'));
        EXPECT_EQ(reading.requests, QStringList{"3:"});
        EXPECT_EQ(reading.last, Step::too_long);
        // The buffer is emptied, including the 64 bytes that follow the header.
        EXPECT_EQ(reading.left, 0);
    }
    // At the limit the reader waits for the payload.
    const Reading at_limit = read(head(1, ControlFrameReader::max_payload_bytes));
    EXPECT_EQ(at_limit.last, Step::need_more);
}

TEST(ControlFrameReader, ALongPathAtTheLimitIsRead)
{
    // Each p takes one byte, so with the 4 bytes of the count the payload is exactly as long as
    // the limit allows.
    const QString path(int(ControlFrameReader::max_payload_bytes) - 4, QLatin1Char('p'));
    const QByteArray bytes = frame(1, text(path));
    ControlFrameReader reader;
    reader.setLog([](const QString&) {});
    // The first piece is 1048576 bytes, less than the frame, so the reader has to keep a large
    // part and join the rest to it.
    reader.append(bytes.left(1 << 20));
    ControlFrameReader::Request request;
    EXPECT_EQ(reader.next(request), Step::need_more);
    reader.append(bytes.mid(1 << 20));
    ASSERT_EQ(reader.next(request), Step::request);
    EXPECT_EQ(request.command, Command::open);
    EXPECT_EQ(request.path, path);
}

TEST(ControlFrameReader, SkippedHeadersAreLoggedExceptTheQuietOnes)
{
    const Reading quiet = read(QByteArray("\x01\x55\x02\x55", 4) + frame(4, {}));
    // Filtered, because the log may also hold lines about the frames that were read.
    EXPECT_TRUE(quiet.log.filter(QStringLiteral("Skipped")).isEmpty()) << quiet.log.join('\n').toStdString();

    const Reading logged = read(QByteArray("\x34\x12", 2) + frame(4, {}));
    // Headers are two bytes with the low one first: 34 12 is reported as 0x1234.
    EXPECT_EQ(logged.log.filter(QStringLiteral("Skipped")), QStringList{"Skipped header 0x1234"});
}

TEST(ControlFrameReader, PeerBytesInTheLogAreCapped)
{
    // Junk without end: a few lines, not one per two bytes.
    const Reading junk =
        readPieces(QList<QByteArray>() << QByteArray(100000, '\x34') << QByteArray(100000, '\x35'));
    EXPECT_LE(junk.log.size(), ControlFrameReader::max_logged_skips);

    // The count of the rest is logged when a frame follows.
    const Reading then_frame = read(QByteArray(200, '\x34') + frame(4, {}));
    EXPECT_TRUE(then_frame.log.contains(
        QStringLiteral("Skipped %1 more unknown headers").arg(100 - ControlFrameReader::max_logged_skips)));

    const Reading long_payload = read(frame(3, QByteArray(100000, 'z')));
    EXPECT_EQ(long_payload.requests, QStringList{"3:"});
    for (const QString& line : long_payload.log)
        EXPECT_LT(line.size(), 400);
    // The payload is shortened in the log, but its full size is still stated, and once.
    EXPECT_EQ(long_payload.log.filter(QStringLiteral("(100000 bytes)")).size(), 1);
}

TEST(ControlFrameReader, HexText)
{
    EXPECT_EQ(ControlFrameReader::hexText(QByteArray("\x0A\xFF\x00", 3)), QStringLiteral("0a:ff:00"));
    EXPECT_EQ(ControlFrameReader::hexText(QByteArray()), QString());
    // The second argument limits the bytes shown; the total of 3 is added when some are left out.
    EXPECT_EQ(ControlFrameReader::hexText(QByteArray("\x01\x02\x03", 3), 2),
              QStringLiteral("01:02:... (3 bytes)"));
}
