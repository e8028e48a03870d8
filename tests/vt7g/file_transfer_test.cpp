// File transfer to the emulated VT7G file store: chunking, progress, busy
// and silent devices, CRC replies and malformed replies.

#include "hw/exception.h"
#include "hw/timing_profile.h"
#include "hw/vt7g/file_loader.h"
#include "vel_cpp/utils/crc32.h"

#include "vt7g_fixture.h"

#include <future>
#include <numeric>
#include <set>

namespace {

using namespace vt7g_test;

// Drives the file loader against the emulated device and reads the result from the emulated file
// store and the log. The loader sends requests over the open link and waits for replies, while the
// store can be told to stay silent, answer busy or refuse, and records the requests it gets. Some
// tests silence the store and send a reply by hand from the device side; the loader's blocking
// call then runs on a second thread. The link must be open before the loader is used, and the
// loader goes before the fixture beneath it.
class Vt7gFileTransfer : public Vt7gFixture
{
protected:
    // The base fixture comes first because the host link and the device are used here.
    void SetUp() override
    {
        Vt7gFixture::SetUp();
        open_alive();
        loader = std::make_unique<vt7g::file_loader>(host->link, log_fn);
    }
    void TearDown() override
    {
        // The loader was built on the host's link, so it is released before the base fixture takes
        // its parts down.
        loader.reset();
        Vt7gFixture::TearDown();
    }

    sim::vt7g_file_store& store() { return device->file_store(); }

    // Counts up from 7 and wraps after 255, repeating every 256 bytes. As chunks are 250 bytes,
    // the second starts with 1 instead of 7, so lost or swapped chunks change the content.
    static std::vector<std::uint8_t> bytes(std::size_t n)
    {
        std::vector<std::uint8_t> data(n);
        std::iota(data.begin(), data.end(), std::uint8_t{7});
        return data;
    }

    // The data chunks the store received, by size.
    std::vector<std::string> chunks()
    {
        std::vector<std::string> sizes;
        for (const auto& request : store().requests())
            if (request.first == vt7g::file_loader::op_data)
                sizes.push_back(request.second);
        return sizes;
    }

    std::function<void(std::string)> log_fn = log.fn();
    // Must stay above progress, which is constructed from it; members are initialised in the order
    // of their declaration.
    vel::semaphore event{1, 0};
    vel::progress progress{event};
    std::unique_ptr<vt7g::file_loader> loader;
};

TEST_F(Vt7gFileTransfer, DataGoesInChunksOf250Bytes)
{
    struct chunk_case
    {
        std::size_t size;
        std::vector<std::string> chunks;
    };
    // The sizes lie around the chunk limit: 250 makes one full chunk with no empty one behind it,
    // 251 leaves a chunk of one byte, and 600 gives 250, 250 and 100.
    for (const chunk_case& c : {chunk_case{0, {}}, chunk_case{250, {"250"}}, chunk_case{251, {"250", "1"}},
                                chunk_case{600, {"250", "250", "100"}}}) {
        SCOPED_TRACE(c.size);
        const std::string name = "file" + std::to_string(c.size);
        // The store's request list runs on through the cases, so the loop below starts at the
        // entries this case added.
        const std::size_t before = store().requests().size();
        ASSERT_TRUE(loader->create_file(name));
        ASSERT_TRUE(loader->write_data(bytes(c.size), progress));
        ASSERT_TRUE(loader->close_file(name));
        std::vector<std::string> sent;
        const auto requests = store().requests();
        for (std::size_t i = before; i < requests.size(); ++i)
            if (requests[i].first == vt7g::file_loader::op_data)
                sent.push_back(requests[i].second);
        EXPECT_EQ(sent, c.chunks);
        EXPECT_EQ(store().file(name), bytes(c.size));
    }
    // Empty data sends nothing at all.
    const std::size_t before = store().requests().size();
    EXPECT_TRUE(loader->write_data({}, progress));
    EXPECT_EQ(store().requests().size(), before);
}

// Unanswered chunks count as taken; the progress is the share sent before
// each chunk, seen while that chunk's answer is awaited.
TEST_F(Vt7gFileTransfer, ProgressBeforeEachChunkAndSilentChunksCountAsTaken)
{
    hw::timing_profile slow = hw::timing();
    // A long wait per unanswered chunk keeps each progress value in place for many of the
    // watcher's one-millisecond looks.
    slow.vt7g_file_chunk_reply_ms = 400;
    hw::set_timing(slow);
    store().set_silent(vt7g::file_loader::op_data, true);
    // Marks the time before the transfer sets its first value; it is taken out of the set again
    // below.
    progress.set(99);
    std::set<int> seen;
    std::atomic<bool> writing{true};
    std::thread watcher([&] {
        while (writing) {
            seen.insert(progress.get());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_TRUE(loader->write_data(bytes(1000), progress));
    writing = false;
    // The set has no lock, so it may be read here only after the watcher has ended.
    watcher.join();
    seen.erase(99);
    // 1000 bytes make four chunks, with 0, 250, 500 and 750 bytes sent before them. 100 does not
    // appear, as nothing is set after the last chunk.
    EXPECT_EQ(seen, (std::set<int>{0, 25, 50, 75}));
    EXPECT_EQ(chunks().size(), 4u);
}

TEST_F(Vt7gFileTransfer, BusyAnswersAreAskedAgain)
{
    store().set_busy(3);
    EXPECT_TRUE(loader->create_file("a.bin"));
    // Three busy answers and the one that succeeds.
    EXPECT_EQ(store().count(vt7g::file_loader::op_create), 4u);

    // A device that stays busy has not done it.
    store().set_busy(1000);
    // The loader gives up after 100 requests, well before the 1000 busy answers run out.
    EXPECT_FALSE(loader->close_file("a.bin"));
    EXPECT_EQ(store().count(vt7g::file_loader::op_close), 100u);
    store().set_busy(0);
}

TEST_F(Vt7gFileTransfer, AnswersOfTheFileRequests)
{
    store().put("present.bin", bytes(3));
    EXPECT_TRUE(loader->file_exists("present.bin"));
    EXPECT_FALSE(loader->file_exists("absent.bin"));
    // Absent: true without a delete.
    EXPECT_TRUE(loader->remove_if_exists("absent.bin"));
    // The existence request comes first, and its negative answer ends the removal.
    EXPECT_EQ(store().count(vt7g::file_loader::op_delete), 0u);
    EXPECT_TRUE(loader->remove_if_exists("present.bin"));
    EXPECT_FALSE(store().file("present.bin"));

    // A 254-byte name travels whole after the operation byte.
    const std::string long_name(254, 'n');
    // With the operation byte the payload is 255 bytes long.
    EXPECT_FALSE(loader->file_exists(long_name));
    EXPECT_EQ(store().requests().back().second, long_name);

    // A silent device: the file counts as absent after one request.
    store().set_silent(vt7g::file_loader::op_exists, true);
    EXPECT_FALSE(loader->file_exists("x"));
    EXPECT_EQ(log.count("no response de file op"), 1u);
    // Two direct questions, one from each of the two removals, the long name and the silent one
    // make six, so the silent request was not repeated.
    EXPECT_EQ(store().count(vt7g::file_loader::op_exists), 6u);
}

TEST_F(Vt7gFileTransfer, ARefusedChunkEndsTheTransfer)
{
    ASSERT_TRUE(loader->create_file("b.bin"));
    store().set_refused(vt7g::file_loader::op_data, true);
    // A refusal stops at the first of four chunks, whereas silence, as tested above, lets the
    // transfer go on.
    EXPECT_FALSE(loader->write_data(bytes(1000), progress));
    EXPECT_EQ(chunks().size(), 1u);
}

TEST_F(Vt7gFileTransfer, CrcReplies)
{
    store().put("c.bin", bytes(1000));
    vel::crc32 crc;
    crc.update(bytes(1000));
    EXPECT_TRUE(loader->check_crc("c.bin", crc.value()));
    // One flipped bit is enough for a mismatch, which is a plain false and not an exception.
    EXPECT_FALSE(loader->check_crc("c.bin", crc.value() ^ 1));
    EXPECT_EQ(log.count("crc valid? true"), 1u);
    EXPECT_EQ(log.count("crc valid? false"), 1u);

    // The CRC travels least significant byte first.
    store().set_silent(vt7g::file_loader::op_crc, true);
    // The call blocks until a reply comes, so it runs on its own thread while the test answers in
    // place of the silenced store.
    auto answer = std::async(std::launch::async, [&] { return loader->check_crc("c.bin", 0x12345678); });
    // The two checks above sent one request each, so the third is the one to answer. More than
    // three are possible because an unanswered request is sent again.
    ASSERT_TRUE(wait_until([&] { return store().count(vt7g::file_loader::op_crc) >= 3; }));
    device->link().send(vt7g::command::file, {4, 0x78, 0x56, 0x34, 0x12});
    EXPECT_TRUE(answer.get());
}

// Unlike a missing file answer, which gives false, a missing CRC answer throws, so a caller can
// tell silence from a wrong checksum.
TEST_F(Vt7gFileTransfer, AnUnansweredCrcRequestGoesTwiceThenFails)
{
    store().set_silent(vt7g::file_loader::op_crc, true);
    try {
        loader->check_crc("d.bin", 0);
        ADD_FAILURE() << "no failure";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_not_responding);
    }
    EXPECT_EQ(store().count(vt7g::file_loader::op_crc), 2u);
    EXPECT_EQ(log.count("CRC request sent"), 1u);
    EXPECT_EQ(log.count("CRC request resent"), 1u);
    EXPECT_EQ(log.count("No response to CRC request"), 1u);
}

// Malformed replies fail on the receive thread; the waiting operation runs
// into its time-out.
TEST_F(Vt7gFileTransfer, MalformedRepliesAreRefused)
{
    store().set_silent(vt7g::file_loader::op_create, true);
    auto created = std::async(std::launch::async, [&] { return loader->create_file("e.bin"); });
    // The malformed reply must arrive while the create request is waiting.
    ASSERT_TRUE(wait_until([&] { return store().count(vt7g::file_loader::op_create) == 1; }));
    device->link().send(vt7g::command::file, {6, 1, 1});
    EXPECT_TRUE(log.wait_for("HW exceptionr: 999"));
    // The bad reply does not count as an answer, and an unanswered create is a failure, unlike an
    // unanswered data chunk.
    EXPECT_FALSE(created.get());

    // Each on its own: a failing frame ends the parsing of its read.
    std::size_t failures = 1;
    for (const std::vector<std::uint8_t>& reply :
         std::vector<std::vector<std::uint8_t>>{{4, 1, 2, 3}, {9, 1}, {7}, {3, 1, 0}}) {
        device->link().send(vt7g::command::file, reply);
        EXPECT_TRUE(log.wait_for("HW exceptionr: 999", ++failures));
    }
    // A payload without even an operation byte fails differently: it is logged as an empty vector
    // with code 12, not 999.
    device->link().send(vt7g::command::file, {});
    EXPECT_TRUE(log.wait_for("com handler error: vector empty"));
    EXPECT_TRUE(log.wait_for("HW exceptionr: 12"));
}

} // namespace
