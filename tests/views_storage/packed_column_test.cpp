#include "features/views_storage/packed_column.h"

#include <gtest/gtest.h>

#include <vector>

// Every value reads back after each widening, and the column takes the
// bytes per value that its largest value needs (none while all are equal).
TEST(PackedColumn, ValuesReadBackThroughEveryWidening)
{
    const struct
    {
        std::vector<quint32> values;
        unsigned width;
    } cases[] = {
        {{}, 0},
        {{7, 7, 7, 7}, 0},
        {{0xFFFFFFFFU, 0xFFFFFFFFU}, 0},
        {{7, 7, 8}, 1},
        {{300, 300, 1}, 2}, // the first value sets the width once the column stops being uniform
        {{0, 255, 256, 65535, 65536, 0xFFFFFFFFU, 0}, 4},
        {{1, 2, 3, 70000}, 4},
        {{5, 5, 5, 65535, 4}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values.size());
        PackedColumn column;
        column.reserve(2);
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            column.push_back(c.values[i]);
            // Earlier values survive the widening this one may cause.
            for (std::size_t j = 0; j <= i; ++j) {
                ASSERT_EQ(column.at(j), c.values[j]) << j;
            }
        }
        EXPECT_EQ(column.size(), c.values.size());
        EXPECT_EQ(column.width(), c.width);
        column.shrink_to_fit();
        EXPECT_EQ(column.memoryBytes(), c.values.size() * c.width);
        for (std::size_t j = 0; j < c.values.size(); ++j) {
            EXPECT_EQ(column.at(j), c.values[j]) << j;
        }
    }
}
