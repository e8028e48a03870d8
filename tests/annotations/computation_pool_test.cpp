#include "features/annotations/computation_pool.h"

#include "common/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

using annotations::computation;
using annotations::computation_pool;

namespace {

// Computations that each run until the gate opens or they are cancelled.
class held_computations
{
public:
    ~held_computations() { open(); }

    std::shared_ptr<computation> make()
    {
        return std::make_shared<computation>([this](const computation& self) {
            ++started;
            while (!opened_.load() && self.keep_going()) {
            }
            if (!self.keep_going())
                ++saw_cancel;
            ++ended;
        });
    }
    void open() { opened_ = true; }

    std::atomic<int> started{0};
    std::atomic<int> saw_cancel{0};
    std::atomic<int> ended{0};

private:
    std::atomic<bool> opened_{false};
};

} // namespace

// A pool starts no thread before work is queued, then one more for each
// computation no idle worker takes, up to its limit.
TEST(ComputationPool, ThreadsStartAsQueuedWorkNeedsThem)
{
    held_computations work;
    computation_pool pool(3);
    EXPECT_EQ(pool.thread_count(), 0u);
    EXPECT_FALSE(pool.busy());
    for (std::size_t queued = 1; queued <= 5; ++queued) {
        pool.submit(work.make());
        EXPECT_EQ(pool.thread_count(), std::min<std::size_t>(queued, 3)) << queued;
    }
    EXPECT_TRUE(pool.busy());
    work.open();
    ASSERT_TRUE(test_wait::until([&] { return !pool.busy(); }));
    EXPECT_EQ(work.ended.load(), 5);
    EXPECT_EQ(pool.thread_count(), 3u);
}

// cancel_all ends every queued computation before it starts and tells every
// running one to stop, in one step; it hands back only the running ones.
TEST(ComputationPool, CancelAllEndsQueuedAndRunningWorkInOneStep)
{
    held_computations work;
    auto pool = std::make_unique<computation_pool>(2);
    std::vector<std::shared_ptr<computation>> submitted;
    for (int i = 0; i < 2; ++i)
        submitted.push_back(work.make());
    pool->submit(submitted);
    ASSERT_TRUE(test_wait::until([&] { return work.started.load() == 2; }));
    std::vector<std::shared_ptr<computation>> queued;
    for (int i = 0; i < 100; ++i)
        queued.push_back(work.make());
    pool->submit(queued);
    EXPECT_EQ(pool->queued(), 100u);

    const auto running = pool->cancel_all();
    EXPECT_EQ(running.size(), 2u);
    EXPECT_EQ(pool->queued(), 0u);
    for (const auto& each : running)
        pool->wait_ended(*each);
    EXPECT_EQ(work.saw_cancel.load(), 2);
    // A cancelled computation that never started is not waited for.
    pool->wait_ended(*queued.front());
    pool.reset();
    EXPECT_EQ(work.started.load(), 2);
    EXPECT_EQ(work.ended.load(), 2);
}

// A computation cancelled on its own leaves the queue when its turn comes,
// without running; the work behind it runs.
TEST(ComputationPool, ACancelledComputationNeverRuns)
{
    held_computations work;
    computation_pool pool(1);
    pool.submit(work.make());
    ASSERT_TRUE(test_wait::until([&] { return work.started.load() == 1; }));
    const auto cancelled = work.make();
    std::atomic<bool> after{false};
    pool.submit(cancelled);
    pool.submit(std::make_shared<computation>([&](const computation&) { after = true; }));
    cancelled->cancel();
    work.open();
    ASSERT_TRUE(test_wait::until([&] { return after.load(); }));
    EXPECT_EQ(work.started.load(), 1);
}
