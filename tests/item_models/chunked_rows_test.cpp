#include "features/item_models/chunked_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

struct TestRow
{
    qint64 index;
    qint64 key;
};

bool operator==(const TestRow& a, const TestRow& b)
{
    return a.index == b.index && a.key == b.key;
}

using Rows = ChunkedRows<TestRow>;
constexpr int chunk = Rows::chunkSize;

std::vector<TestRow> made(int first, int count)
{
    std::vector<TestRow> rows(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        rows[static_cast<std::size_t>(i)] = TestRow{first + i, (first + i) * 7 % 1000};
    return rows;
}

// Row by row, with the first difference named.
::testing::AssertionResult sameRows(const Rows& rows, const std::vector<TestRow>& expected)
{
    if (rows.size() != static_cast<int>(expected.size()))
        return ::testing::AssertionFailure() << "size " << rows.size() << ", expected " << expected.size();
    for (int i = 0; i < rows.size(); ++i) {
        if (!(rows.at(i) == expected[static_cast<std::size_t>(i)]))
            return ::testing::AssertionFailure()
                   << "row " << i << " holds " << rows.at(i).index << ", expected "
                   << expected[static_cast<std::size_t>(i)].index;
    }
    return ::testing::AssertionSuccess();
}

} // namespace

// Rows added at the end, before the first row and within the rows, in runs
// that start, end and span chunks anywhere, then removed: the rows stay what
// a plain array would hold, in order.
TEST(ChunkedRows, KeepsTheRowsAnArrayWouldThroughInsertsAndRemovals)
{
    struct insertion
    {
        const char* what;
        int at; // -1: at the end, -2: before the last row
        int count;
        bool oneByOne; // appended a row at a time
    };
    const insertion insertions[] = {
        {"a few rows into an empty list", -1, 3, true},
        {"up to one short of a chunk", -1, chunk - 4, false},
        {"row by row across the chunk's end", -1, 10, true},
        {"more than two chunks at once", -1, 2 * chunk + 5, false},
        {"before the first row", 0, 7, false},
        {"across a chunk's end, moving rows over three chunks", chunk - 2, chunk + 3, false},
        {"one row in the middle", 40000, 1, false},
        {"just before the last row", -2, 2, false},
    };
    Rows rows;
    std::vector<TestRow> expected;
    int next = 0;
    for (const insertion& step : insertions) {
        SCOPED_TRACE(step.what);
        const std::vector<TestRow> added = made(next, step.count);
        next += step.count;
        const int at = step.at == -1 ? rows.size() : step.at == -2 ? rows.size() - 1 : step.at;
        if (step.oneByOne) {
            for (const TestRow& row : added)
                rows.append(row);
        } else {
            rows.insert(at, added.data(), step.count);
        }
        expected.insert(expected.begin() + at, added.begin(), added.end());
        ASSERT_TRUE(sameRows(rows, expected));
    }

    const auto removed = [](const TestRow& row) { return row.index % 3 == 0 || row.key > 900; };
    rows.removeIf(removed);
    expected.erase(std::remove_if(expected.begin(), expected.end(), removed), expected.end());
    ASSERT_TRUE(sameRows(rows, expected));

    const auto less = [](const TestRow& a, const TestRow& b) {
        return a.key < b.key || (a.key == b.key && a.index < b.index);
    };
    rows.sort(less);
    std::sort(expected.begin(), expected.end(), less);
    ASSERT_TRUE(sameRows(rows, expected));
    // The iterators serve the standard searches.
    const auto firstOver = [](const TestRow& row) { return row.key <= 500; };
    EXPECT_EQ(std::partition_point(rows.begin(), rows.end(), firstOver) - rows.begin(),
              std::partition_point(expected.begin(), expected.end(), firstOver) - expected.begin());

    // Truncating gives back the chunks left empty.
    rows.truncate(chunk + 1);
    expected.resize(chunk + 1);
    ASSERT_TRUE(sameRows(rows, expected));
    EXPECT_EQ(rows.capacity(), 2 * chunk);
    rows.clear();
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_EQ(rows.capacity(), 0);
}

// A copy is what a background task works on while the model keeps its rows:
// whatever either writes, the other keeps what it had.
TEST(ChunkedRows, ACopyAndItsOriginalChangeIndependently)
{
    const std::vector<TestRow> start = made(0, 2 * chunk + 100);
    Rows original;
    original.append(start.data(), static_cast<int>(start.size()));

    Rows copy = original;
    copy[5].key = -1;
    copy[chunk + 5].key = -1;
    copy.sort([](const TestRow& a, const TestRow& b) { return a.index > b.index; });
    copy.removeIf([](const TestRow& row) { return row.index % 2 == 0; });
    EXPECT_TRUE(sameRows(original, start));

    Rows second = original;
    const std::vector<TestRow> added = made(-10, 10);
    original.insert(0, added.data(), 10);
    original[chunk].index = -99;
    EXPECT_TRUE(sameRows(second, start));

    std::vector<TestRow> odd;
    for (auto it = start.rbegin(); it != start.rend(); ++it) {
        if (it->index % 2 != 0)
            odd.push_back(TestRow{it->index, it->index == 5 || it->index == chunk + 5 ? -1 : it->key});
    }
    EXPECT_TRUE(sameRows(copy, odd));
}
