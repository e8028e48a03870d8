/*
 * Checks a ring that keeps the newest records and lets older ones fall out. The first tests push
 * plain integers and compare what is left, read from the oldest at index 0 to the newest. The
 * others look at memory: a large capacity must cost little until records arrive, and a size beyond
 * reach must throw.
 */
#include "hw/zelvaro_capture/pretrigger_ring.h"

#include "capture_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <unistd.h>

namespace {

using capture_test::vt7g_record;

std::vector<std::uint64_t> contents(const hw::pretrigger_ring<std::uint64_t>& ring)
{
    std::vector<std::uint64_t> values;
    for (std::uint64_t i = 0; i < ring.size(); ++i)
        values.push_back(ring.at(i));
    return values;
}

TEST(PretriggerRingTest, HoldsOneLessThanItsCapacityAndDropsTheOldest)
{
    // Four slots hold three records, so pushing 4 and 5 loses 1 and 2.
    hw::pretrigger_ring<std::uint64_t> ring(4);
    EXPECT_TRUE(ring.empty());
    ring.push(1);
    ring.push(2);
    ring.push(3);
    EXPECT_EQ(contents(ring), (std::vector<std::uint64_t>{1, 2, 3}));
    ring.push(4);
    ring.push(5);
    EXPECT_EQ(contents(ring), (std::vector<std::uint64_t>{3, 4, 5}));

    ring.at(0) = 30; // records are edited in place by the trigger alignment
    EXPECT_EQ(ring.at(0), 30u);

    ring.clear();
    EXPECT_TRUE(ring.empty());
    ring.push(6);
    EXPECT_EQ(contents(ring), (std::vector<std::uint64_t>{6}));
}

TEST(PretriggerRingTest, TinyCapacitiesHoldNothing)
{
    hw::pretrigger_ring<std::uint64_t> none(0);
    none.push(1);
    EXPECT_TRUE(none.empty());
    hw::pretrigger_ring<std::uint64_t> one(1);
    one.push(1);
    EXPECT_TRUE(one.empty());
}

// The second number of statm is the resident part in pages, hence the multiplication by the page
// size. If the file cannot be read, the count stays 0.
std::int64_t resident_bytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t total_pages = 0;
    std::int64_t resident_pages = 0;
    statm >> total_pages >> resident_pages;
    return resident_pages * sysconf(_SC_PAGESIZE);
}

TEST(PretriggerRingTest, MemoryIsCommittedOnlyAsTheHistoryFills)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's allocator fills what it hands out";
#endif
    constexpr std::uint64_t capacity = 10'000'000; // 160 MB of VT7G records
    const std::int64_t before = resident_bytes();
    hw::pretrigger_ring<vt7g_record> ring(capacity);
    EXPECT_LT(resident_bytes() - before, 16 << 20);

    // 100,000 records of 16 bytes are about 1.6 MB, far below the 160 MB of the full capacity.
    for (int i = 0; i < 100'000; ++i)
        ring.push(capture_test::record<vt7g_record>(i, 1));
    EXPECT_LT(resident_bytes() - before, 32 << 20);
    EXPECT_EQ(ring.at(99'999).word, 99'999u);
}

TEST(PretriggerRingTest, AnImpossibleSizeThrowsBadAlloc)
{
    EXPECT_THROW(hw::pretrigger_ring<vt7g_record>(std::numeric_limits<std::uint64_t>::max() / 4),
                 std::bad_alloc);
}

} // namespace
