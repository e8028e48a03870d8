// A save of the transitions writes to a stream that may wait for a long time
// (a full pipe of a duplicate, a slow disk): meanwhile the capture appends,
// the views ask for the available samples and a new capture empties the
// channels, none of them waiting for the stream.

#include "features/trs/manager.h"

#include "common/wait_until.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace trs_save_test {

// Takes what is written; once `hold_after` bytes have come, the write that
// reaches them waits until release().
class held_device : public QIODevice
{
public:
    explicit held_device(qint64 hold_after) : hold_after_(hold_after) { open(QIODevice::WriteOnly); }

    bool waiting() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return waiting_;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    QByteArray bytes() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return bytes_;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        bytes_.append(data, static_cast<int>(length));
        if (bytes_.size() >= hold_after_ && !released_) {
            waiting_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
        }
        return length;
    }

private:
    const qint64 hold_after_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    QByteArray bytes_;
    bool waiting_ = false;
    bool released_ = false;
};

// Channel 0 holds far more than one slice of a save (about 1 MB of slices),
// channel 1 a few transitions.
void fill_two_channels(trs::manager& transitions)
{
    trs::store& busy = *transitions.get_channel_store(0).transitions;
    std::uint64_t sample = 0;
    for (int k = 0; k < 400000; ++k) {
        sample += 100 + static_cast<std::uint64_t>(k % 50);
        busy.add(sample, k & 1);
    }
    trs::store& quiet = *transitions.get_channel_store(1).transitions;
    quiet.add(10, 1);
    quiet.add(20, 0);
    quiet.set_end(static_cast<std::int64_t>(sample), 0);
}

QByteArray manager_bytes(const trs::manager& transitions)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    transitions.save(out);
    return bytes;
}

// Saves into a device that holds the writer part-way through channel 0.
class held_save
{
public:
    explicit held_save(const trs::manager& transitions) : device_(300000)
    {
        writer_ = std::thread([this, &transitions] {
            QDataStream out(&device_);
            try {
                transitions.save(out);
            } catch (...) {
                error_ = std::current_exception();
            }
        });
    }
    ~held_save() { finish(); }
    held_save(const held_save&) = delete;
    held_save& operator=(const held_save&) = delete;

    bool waiting()
    {
        return test_wait::until([this] { return device_.waiting(); });
    }
    // Lets the writer go on and waits for its end.
    void finish()
    {
        device_.release();
        if (writer_.joinable())
            writer_.join();
    }
    QByteArray bytes() const { return device_.bytes(); }
    std::exception_ptr error() const { return error_; }

private:
    held_device device_;
    std::exception_ptr error_;
    std::thread writer_;
};

// Runs `action` on a thread of its own; true when it ended while the save
// still waited (it would wait for the save's end if the save held a lock).
bool ends_while_the_save_waits(held_save& save, const std::function<void()>& action)
{
    std::atomic<bool> ended{false};
    std::thread other([&] {
        action();
        ended = true;
    });
    const bool in_time = test_wait::until([&] { return ended.load(); });
    save.finish();
    other.join();
    return in_time;
}

} // namespace trs_save_test

using namespace trs_save_test;

TEST(TrsSaveWhileUsed, AppendsAndQueriesGoOnWhileTheStreamWaitsAndTheSaveKeepsWhatWasThere)
{
    vel::semaphore data_ready(1, 0);
    trs::manager transitions(2, &data_ready);
    fill_two_channels(transitions);
    const QByteArray before = manager_bytes(transitions);
    const std::int64_t end = transitions.get_max_samples_count();

    held_save save(transitions);
    ASSERT_TRUE(save.waiting());
    std::int64_t available = -1;
    EXPECT_TRUE(ends_while_the_save_waits(save, [&] {
        trs::store& busy = *transitions.get_channel_store(0).transitions;
        busy.add(static_cast<std::uint64_t>(end) + 10, 0);
        busy.add(static_cast<std::uint64_t>(end) + 20, 1);
        available = transitions.get_available_samples();
    }));
    EXPECT_EQ(available, end);
    EXPECT_FALSE(save.error());
    // The channel as it stood when its turn came; the appends came after.
    EXPECT_EQ(save.bytes(), before);

    // And it reads back as such.
    vel::semaphore other_ready(1, 0);
    trs::manager copy(2, &other_ready);
    QDataStream in(save.bytes());
    copy.load(in);
    EXPECT_EQ(manager_bytes(copy), before);
}

// Whatever empties or rewrites a channel goes ahead at once; the save then
// fails rather than write chunks that are gone.
TEST(TrsSaveWhileUsed, AChannelEmptiedOrRewrittenMeanwhileFailsTheSave)
{
    struct row
    {
        const char* what;
        std::function<void(trs::manager&)> change;
    };
    const row rows[] = {
        {"a new capture's reset", [](trs::manager& t) { t.reset_for_refill(1e-6); }},
        {"clearing every channel", [](trs::manager& t) { t.clear(trs::manager::all_channels); }},
        {"clearing the channel itself", [](trs::manager& t) { t.get_channel_store(0).transitions->clear(); }},
        {"a resize", [](trs::manager& t) { t.resize(1000, false); }},
        {"a load",
         [](trs::manager& t) {
             vel::semaphore ready(1, 0);
             trs::manager other(2, &ready);
             QByteArray bytes = manager_bytes(other);
             QDataStream in(bytes);
             t.load(in);
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        vel::semaphore data_ready(1, 0);
        trs::manager transitions(2, &data_ready);
        fill_two_channels(transitions);
        held_save save(transitions);
        ASSERT_TRUE(save.waiting());
        EXPECT_TRUE(ends_while_the_save_waits(save, [&] { r.change(transitions); }));
        ASSERT_TRUE(save.error());
        EXPECT_THROW(std::rethrow_exception(save.error()), std::runtime_error);
    }
}
