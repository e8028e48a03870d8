/*
 * Carries bytes from a writing thread to a reading one through a ring of fixed size, with a
 * QIODevice for each side. Reads wait for bytes and writes for room, on one mutex and one
 * condition variable. The writing side has to call end_writing(), or a read that asks for more
 * than arrives waits on; end_reading() releases both sides.
 */
#include "highlevel/workspace/workspace_pipe.h"

#include <algorithm>
#include <cstring>
#include <limits>

// A capacity of 0 becomes 1, since positions are taken modulo the ring's size.
workspace_pipe::workspace_pipe(std::size_t capacity)
    : ring_(std::max<std::size_t>(capacity, 1)), reader_(*this, QIODevice::ReadOnly),
      writer_(*this, QIODevice::WriteOnly | QIODevice::Unbuffered)
{}

workspace_pipe::end::end(workspace_pipe& pipe, OpenMode mode) : pipe_(pipe)
{
    QIODevice::open(mode);
}

qint64 workspace_pipe::end::bytesAvailable() const
{
    return QIODevice::bytesAvailable() + pipe_.available();
}

qint64 workspace_pipe::end::readData(char* data, qint64 max_size)
{
    return pipe_.read(data, max_size);
}

qint64 workspace_pipe::end::writeData(const char* data, qint64 length)
{
    return pipe_.write(data, length);
}

qint64 workspace_pipe::available()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Until writing ends the total is unknown: a huge count keeps an empty ring from looking like
    // the stream's end, and the division leaves room for the sum in bytesAvailable().
    return writing_ended_ ? static_cast<qint64>(size_) : std::numeric_limits<qint64>::max() / 4;
}

void workspace_pipe::end_writing()
{
    std::lock_guard<std::mutex> lock(mutex_);
    writing_ended_ = true;
    changed_.notify_all();
}

void workspace_pipe::end_reading()
{
    std::lock_guard<std::mutex> lock(mutex_);
    reading_ended_ = true;
    changed_.notify_all();
}

qint64 workspace_pipe::read(char* data, qint64 max_size)
{
    // A short read is the stream's end for QDataStream: wait for all of it.
    auto done = std::size_t{0};
    const auto wanted = static_cast<std::size_t>(std::max<qint64>(max_size, 0));
    std::unique_lock<std::mutex> lock(mutex_);
    while (done < wanted) {
        changed_.wait(lock, [this] { return size_ > 0 || writing_ended_ || reading_ended_; });
        if (size_ == 0 || reading_ended_) {
            break;
        }
        // At most up to the ring's end; the next turn takes the rest.
        const std::size_t count = std::min({size_, wanted - done, ring_.size() - head_});
        std::memcpy(data + done, ring_.data() + head_, count);
        head_ = (head_ + count) % ring_.size();
        size_ -= count;
        done += count;
        changed_.notify_all();
    }
    // Gives -1 only when nothing was read and writing has ended; bytes copied before an early end
    // still count.
    return done > 0 || !writing_ended_ ? static_cast<qint64>(done) : -1;
}

qint64 workspace_pipe::write(const char* data, qint64 length)
{
    auto done = std::size_t{0};
    const auto wanted = static_cast<std::size_t>(std::max<qint64>(length, 0));
    std::unique_lock<std::mutex> lock(mutex_);
    while (done < wanted) {
        changed_.wait(lock, [this] { return size_ < ring_.size() || reading_ended_; });
        if (reading_ended_) {
            return -1;
        }
        const std::size_t tail = (head_ + size_) % ring_.size();
        // The free run that starts at tail: up to the ring's end, or up to head_ once the data
        // wraps. With 8 bytes, head_ 6 and size_ 4, tail is 2 and room is 4.
        const std::size_t room = tail >= head_ && size_ < ring_.size() ? ring_.size() - tail : head_ - tail;
        const std::size_t count = std::min(room, wanted - done);
        std::memcpy(ring_.data() + tail, data + done, count);
        size_ += count;
        done += count;
        changed_.notify_all();
    }
    return static_cast<qint64>(done);
}
