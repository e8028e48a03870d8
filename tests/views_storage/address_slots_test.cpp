#include "features/views_storage/address_slots.h"

#include <gtest/gtest.h>

#include <vector>

// Every address keeps its own slot through the table's growth, also where
// addresses lie next to each other (text blocks of one allocation) and so
// start their probes at neighbouring places; an address never inserted is
// not found, and a forgotten or cleared table knows none.
TEST(AddressSlots, FindsEachAddressThroughGrowth)
{
    const struct
    {
        std::size_t count;
        std::size_t stride;
    } cases[] = {{1, 8}, {300, 8}, {5000, 8}, {5000, 1}, {2000, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.stride);
        std::vector<char> block(c.count * c.stride * 2 + 1);
        const auto address = [&](std::size_t i) { return static_cast<const void*>(&block[i * c.stride * 2]); };
        const auto between = [&](std::size_t i) { return static_cast<const void*>(&block[i * c.stride * 2 + c.stride]); };
        AddressSlots table;
        quint32 slot = 0;
        EXPECT_FALSE(table.find(address(0), slot));
        for (std::size_t i = 0; i < c.count; ++i) {
            table.insert(address(i), static_cast<quint32>(i * 3 + 1));
        }
        EXPECT_EQ(table.size(), static_cast<int>(c.count));
        for (std::size_t i = 0; i < c.count; ++i) {
            ASSERT_TRUE(table.find(address(i), slot)) << i;
            ASSERT_EQ(slot, i * 3 + 1) << i;
            ASSERT_FALSE(table.find(between(i), slot)) << i;
        }
        // Forgotten with the room kept: nothing is found, and the table
        // fills again without growing.
        const std::size_t room = table.memoryBytes();
        table.forget();
        EXPECT_EQ(table.size(), 0);
        EXPECT_EQ(table.memoryBytes(), room);
        for (std::size_t i = 0; i < c.count; ++i) {
            ASSERT_FALSE(table.find(address(i), slot)) << i;
            table.insert(between(i), static_cast<quint32>(i));
        }
        EXPECT_EQ(table.memoryBytes(), room);
        for (std::size_t i = 0; i < c.count; ++i) {
            ASSERT_TRUE(table.find(between(i), slot)) << i;
            ASSERT_EQ(slot, i) << i;
        }
        table.clear();
        EXPECT_EQ(table.size(), 0);
        EXPECT_EQ(table.memoryBytes(), 0U);
        EXPECT_FALSE(table.find(address(0), slot));
        // Usable again after a clear.
        table.insert(address(c.count - 1), 9);
        ASSERT_TRUE(table.find(address(c.count - 1), slot));
        EXPECT_EQ(slot, 9U);
    }
}
