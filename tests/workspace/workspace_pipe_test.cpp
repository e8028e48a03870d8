// The pipe a duplicate streams through: everything written comes out in
// order whatever the sizes, and either end giving up releases the other.

#include "highlevel/workspace/workspace_pipe.h"

#include "common/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

namespace {

// The factor 31 alone would repeat every 256 bytes. Adding i / 251 shifts the sequence, so byte 0
// is 0 while byte 256 is 1, and a 256-byte block lost or sent twice shows up.
std::vector<char> pattern(std::size_t size)
{
    std::vector<char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + i / 251) & 0xff);
    return bytes;
}

// Writes the bytes in pieces of the given size, then ends writing; true
// when every write was taken whole.
bool write_all(workspace_pipe& pipe, const std::vector<char>& bytes, std::size_t piece)
{
    bool whole = true;
    for (std::size_t at = 0; at < bytes.size() && whole; at += piece) {
        // The last piece may be shorter: 200000 bytes in pieces of 333 make 600 full ones and a
        // final 200.
        const auto length = static_cast<qint64>(std::min(piece, bytes.size() - at));
        whole = pipe.writing_end().write(bytes.data() + at, length) == length;
    }
    // Reached after a short write too, because a failure only stops the loop; the reader needs
    // this call to see the end.
    pipe.end_writing();
    return whole;
}

// Bounds the wait for the writer and leaves its result in the future for a later get().
bool ends_in_time(std::future<bool>& writer)
{
    return writer.wait_for(std::chrono::milliseconds(test_wait::generous_ms)) == std::future_status::ready;
}

} // namespace

TEST(WorkspacePipe, CarriesEveryByteInOrderWhateverThePieceSizes)
{
    struct row
    {
        const char* what;
        std::size_t capacity;
        std::size_t write_piece;
        qint64 read_piece;
    };
    const row rows[] = {
        {"pieces larger than the pipe", 7, 1000, 4096},
        {"single bytes each way", 64, 1, 1},
        {"reads larger than the whole stream", 1 << 12, 333, 1 << 22},
    };
    const std::vector<char> sent = pattern(200000);
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Declared before the future, whose destructor waits for the std::async task, so the pipe
        // outlives the thread that uses it.
        workspace_pipe pipe(r.capacity);
        std::future<bool> writer =
            std::async(std::launch::async, [&] { return write_all(pipe, sent, r.write_piece); });
        std::vector<char> received;
        // The buffer is capped at 1 MiB: the 1 << 22 row gets 1048576 bytes, still more than the
        // 200000 sent.
        std::vector<char> piece(static_cast<std::size_t>(std::min<qint64>(r.read_piece, 1 << 20)));
        for (;;) {
            const qint64 got = pipe.reading_end().read(piece.data(), static_cast<qint64>(piece.size()));
            if (got <= 0)
                break;
            received.insert(received.end(), piece.begin(), piece.begin() + got);
        }
        ASSERT_TRUE(ends_in_time(writer));
        EXPECT_TRUE(writer.get());
        EXPECT_EQ(received, sent);
        EXPECT_EQ(pipe.reading_end().bytesAvailable(), 0);
    }
}

TEST(WorkspacePipe, EitherEndGivingUpReleasesTheOther)
{
    const std::vector<char> sent = pattern(100000);
    {
        SCOPED_TRACE("the reader gives up: the waiting writer fails");
        workspace_pipe pipe(16);
        std::future<bool> writer =
            std::async(std::launch::async, [&] { return write_all(pipe, sent, 4096); });
        char head[10];
        ASSERT_EQ(pipe.reading_end().read(head, sizeof head), qint64(sizeof head));
        // Only 10 of 100000 bytes were read and the pipe holds 16, so the writer cannot have
        // finished by now.
        pipe.end_reading();
        ASSERT_TRUE(ends_in_time(writer));
        EXPECT_FALSE(writer.get());
    }
    {
        SCOPED_TRACE("the writer ends early: the reader gets what there is, then the end");
        workspace_pipe pipe(1 << 10);
        // Until the writer has ended, the reader cannot tell how much is to come.
        EXPECT_GT(pipe.reading_end().bytesAvailable(), qint64(1) << 40);
        // Ten bytes fit in the 1024-byte pipe, so this can write on the test's own thread with
        // nobody reading.
        ASSERT_TRUE(write_all(pipe, std::vector<char>(sent.begin(), sent.begin() + 10), 10));
        EXPECT_EQ(pipe.reading_end().bytesAvailable(), 10);
        std::vector<char> piece(100);
        EXPECT_EQ(pipe.reading_end().read(piece.data(), 100), 10);
        EXPECT_EQ(std::vector<char>(piece.begin(), piece.begin() + 10),
                  std::vector<char>(sent.begin(), sent.begin() + 10));
        // Either 0 or a negative count passes as the end.
        EXPECT_LE(pipe.reading_end().read(piece.data(), 100), 0);
    }
}
