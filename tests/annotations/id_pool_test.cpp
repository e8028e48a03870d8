#include "features/annotations/id_pool.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace {

// The smallest positive number not in the set, found the slow way.
qint64 smallest_free(const std::set<qint64>& used)
{
    qint64 id = 1;
    while (used.count(id) != 0)
        ++id;
    return id;
}

} // namespace

// Any mix of stored ids, fresh ids and ids given back, one by one or many
// at once, hands out what a search from 1 would.
TEST(IdPool, TakesWhatASearchFromOneFinds)
{
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        annotations::id_pool pool;
        std::set<qint64> used;
        for (int step = 0; step < 2000; ++step) {
            const unsigned what = random() % 5;
            const auto some_id = static_cast<qint64>(random() % 300) - 5;
            if (what == 4) {
                // Many at once, as a removal of every marker of a kind gives them.
                std::vector<qint64> batch;
                for (qint64 id = some_id; id < some_id + static_cast<qint64>(random() % 40); ++id)
                    batch.push_back(random() % 2 == 0 ? id : some_id + 40 - id);
                pool.release(batch);
                for (const qint64 id : batch)
                    used.erase(id);
            } else if (what == 0) {
                const bool fresh = some_id > 0 && used.count(some_id) == 0;
                ASSERT_EQ(pool.claim(some_id), fresh) << some_id;
                if (fresh)
                    used.insert(some_id);
            } else if (what == 1) {
                pool.release(some_id);
                used.erase(some_id);
            } else {
                const qint64 expected = smallest_free(used);
                ASSERT_EQ(pool.take(), expected);
                used.insert(expected);
            }
            ASSERT_EQ(pool.size(), used.size());
        }
        pool.clear();
        EXPECT_EQ(pool.take(), 1);
        EXPECT_FALSE(pool.in_use(2));
    }
}
