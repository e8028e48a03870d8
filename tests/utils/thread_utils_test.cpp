/*
 * Tests the small threading helpers: a millisecond timer, a semaphore with a maximum count, a
 * progress value that notifies a semaphore when it changes, and a holder that carries an exception
 * from one thread to another. The semaphore also serves the progress and exception tests, as a
 * counter of notifications and as the signal that a thread is done. Elapsed times are compared
 * with a lower bound or with another timer, so a slow machine does not fail them.
 */
#include "vel_cpp/utils/vel_elapsed_timer.h"
#include "vel_cpp/utils/vel_exception_holder.h"
#include "vel_cpp/utils/vel_progress.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include "timeouts.h"

#include "common/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// The true flag makes the wait unlimited, and the 0 beside it is then ignored.
constexpr vel::timeout wait_forever{0, true};

} // namespace

TEST(ElapsedTimer, CountsWholeMillisecondsSinceRestart)
{
    vel::elapsed_timer timer;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_GE(timer.elapsed_ms(), 30);

    // Restarted after this reference began: never older than it, where the
    // time before the restart (30 ms at least) would make it older.
    const vel::elapsed_timer reference;
    timer.restart();
    EXPECT_LE(timer.elapsed_ms(), reference.elapsed_ms());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(timer.elapsed_ms(), 20);
}

TEST(Semaphore, AutoResetEventCollapsesRepeatedNotifies)
{
    // Maximum 1, starting at 0: the second notify finds the count full and adds nothing, so the
    // first wait takes the only unit and the next one times out.
    vel::semaphore event(1, 0);
    event.notify();
    event.notify();
    EXPECT_EQ(event.count(), 1);
    EXPECT_TRUE(event.wait(wait_ms(500)));

    vel::elapsed_timer timer;
    EXPECT_FALSE(event.wait(wait_ms(50)));
    EXPECT_GE(timer.elapsed_ms(), 50);
}

TEST(Semaphore, ReleaseAllFillsToMaximum)
{
    vel::semaphore permits(100, 0);
    permits.release_all();
    // A limit of 0 ms polls without blocking, so exactly 100 polls succeed and the next one fails.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(permits.wait(wait_ms(0))) << "wait " << i;
    EXPECT_FALSE(permits.wait(wait_ms(0)));
}

TEST(Semaphore, SetCountRearmsWithoutWaking)
{
    vel::semaphore event(1, 0);
    event.notify();
    // Takes back the unit that notify has just added, so the wait below finds none.
    event.set_count(0);
    EXPECT_FALSE(event.wait(wait_ms(20)));
}

TEST(Semaphore, NotifyFromAnotherThreadEndsBoundedWait)
{
    vel::semaphore event(1, 0);
    std::thread notifier([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        event.notify();
    });
    EXPECT_TRUE(event.wait(wait_ms(test_wait::generous_ms)));
    notifier.join();
}

TEST(Semaphore, InfiniteWaitIgnoresMillisecondsAndReturnsOnlyWithAUnit)
{
    // Taken as a limit, 0 would end the wait at once; the largest 32-bit value is tried as the
    // other extreme.
    for (std::uint32_t ms : {0u, 0xFFFFFFFFu}) {
        vel::semaphore event(1, 0);
        std::atomic<bool> returned{false};
        std::thread waiter([&] {
            EXPECT_TRUE(event.wait(vel::timeout{ms, true}));
            returned = true;
        });
        // Gives a wrong early return time to show. A waiter that starts late cannot fail the
        // check, since the flag is then still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(returned) << "milliseconds " << ms;
        event.notify();
        waiter.join();
        EXPECT_TRUE(returned);
        EXPECT_EQ(event.count(), 0);
    }
}

TEST(Semaphore, EveryWaiterWakesButOnlyOneTakesTheUnit)
{
    vel::semaphore event(1, 0);
    std::atomic<int> taken{0};
    auto waiter = [&] {
        if (event.wait(wait_ms(test_wait::generous_ms)))
            ++taken;
    };
    std::thread first(waiter);
    std::thread second(waiter);
    // Lets both threads reach their wait before the single unit arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event.notify();
    ASSERT_TRUE(test_wait::until([&] { return taken > 0; }));
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(event.count(), 0);
    // The other waiter is still waiting: a second unit is for it.
    event.notify();
    first.join();
    second.join();
    EXPECT_EQ(taken, 2);
}

TEST(Semaphore, ManyProducersAndConsumersLoseNoUnit)
{
    // The maximum lies above the 2 x 300 units produced, so no notify is lost to a full count even
    // if the consumer has not run yet.
    vel::semaphore units(1000, 0);
    std::atomic<int> taken{0};
    std::thread consumer([&] {
        for (int i = 0; i < 600; ++i)
            if (units.wait(wait_ms(test_wait::generous_ms)))
                ++taken;
    });
    std::thread producer_a([&] {
        for (int i = 0; i < 300; ++i)
            units.notify();
    });
    std::thread producer_b([&] {
        for (int i = 0; i < 300; ++i)
            units.notify();
    });
    producer_a.join();
    producer_b.join();
    consumer.join();
    EXPECT_EQ(taken, 600);
}

TEST(Progress, NewValuesNotifyRepeatsDoNotAndValuesAreCappedAt100)
{
    // A high maximum lets the count record every notification; with a maximum of 1, a wrong repeat
    // would go unseen.
    vel::semaphore event(1000, 0);
    vel::progress progress(event);
    // Progress already starts at 0, so this is a repeat and does not notify.
    progress.set(0);
    EXPECT_EQ(event.count(), 0);
    progress.set(40);
    progress.set(40);
    EXPECT_EQ(event.count(), 1);
    // 250 is stored as 100, a new value, so the count goes from 1 to 2. The set(100) below then
    // repeats the stored value and leaves it at 2.
    progress.set(250);
    EXPECT_EQ(progress.get(), 100);
    progress.set(100);
    EXPECT_EQ(event.count(), 2);
}

TEST(ExceptionHolder, EmptyHolderDoesNotThrow)
{
    vel::exception_holder holder;
    EXPECT_NO_THROW(holder.rethrow_if_set());
}

TEST(ExceptionHolder, CarriesExceptionOutOfAThreadUntilCleared)
{
    vel::exception_holder holder;
    vel::semaphore event(1, 0);
    std::thread device([&] {
        try {
            throw std::runtime_error("device gone");
        } catch (...) {
            // capture takes no argument, so it is called inside the handler, while the exception
            // is the current one.
            holder.capture();
        }
        event.notify();
    });
    ASSERT_TRUE(event.wait(wait_forever));
    device.join();

    // Two rounds, because rethrowing must not empty the holder.
    for (int call = 0; call < 2; ++call) {
        try {
            holder.rethrow_if_set();
            ADD_FAILURE() << "call " << call << " did not throw";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "device gone");
        }
    }

    try {
        throw std::logic_error("second");
    } catch (...) {
        // A later capture replaces the held exception. logic_error and runtime_error are unrelated
        // types, so a stale one would fail the check below.
        holder.capture();
    }
    EXPECT_THROW(holder.rethrow_if_set(), std::logic_error);

    holder.clear();
    EXPECT_NO_THROW(holder.rethrow_if_set());
}
