/*
 * Feeds a prepared capture stream to the host's reads and decodes the pattern programs the host
 * writes. A read first moves the next permitted part of the stream into the base class's pipe,
 * then lets the base class answer from there. stream_mutex_ guards the stream, its position, the
 * limits and the last program.
 */
#include "hw/simulated/vt7g/vt7g_core_port.h"

#include <algorithm>

namespace sim {

vt7g_core_port::vt7g_core_port(std::string serial, std::string description)
    : d3xx_device(std::move(serial), std::move(description))
{}

void vt7g_core_port::load_stream(const vt7g_stream& stream)
{
    std::lock_guard<std::mutex> lock(stream_mutex_);
    // Stream and position change under one lock, which keeps delivered_ within the stream's size;
    // take subtracts the two without a check. Read limit and hold point stay as they were.
    stream_ = stream;
    delivered_ = 0;
}

void vt7g_core_port::clear_stream()
{
    load_stream(vt7g_stream{});
}

void vt7g_core_port::set_read_limit(std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(stream_mutex_);
    read_limit_ = bytes;
}

void vt7g_core_port::hold_at(std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(stream_mutex_);
    hold_ = bytes;
    // A sample hold of 0 or more takes precedence in take, so it is switched off here for the byte
    // hold to count.
    hold_sample_ = -1;
}

void vt7g_core_port::hold_at_sample(std::int64_t samples)
{
    std::lock_guard<std::mutex> lock(stream_mutex_);
    hold_ = no_hold;
    hold_sample_ = samples;
}

void vt7g_core_port::release()
{
    hold_at(no_hold);
}

std::size_t vt7g_core_port::delivered() const
{
    std::lock_guard<std::mutex> lock(stream_mutex_);
    return delivered_;
}

std::int64_t vt7g_core_port::delivered_samples() const
{
    std::lock_guard<std::mutex> lock(stream_mutex_);
    return stream_.samples_in(delivered_);
}

bool vt7g_core_port::wait_delivered(std::size_t bytes, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(stream_mutex_);
    return delivered_changed_.wait_for(lock, limit, [&] { return delivered_ >= bytes; });
}

std::vector<std::uint8_t> vt7g_core_port::take(std::uint32_t n, std::uint32_t timeout_ms)
{
    {
        std::lock_guard<std::mutex> lock(stream_mutex_);
        std::size_t count = std::min<std::size_t>(n, stream_.bytes.size() - delivered_);
        // A sample hold is converted at each read, so it also fits a stream loaded later. Example:
        // 1000 stream bytes, 600 delivered, a read of 512, a hold at 700 and a limit of 64 give
        // 400, then 100, then 64 bytes. A hold already passed gives 0 rather than an unsigned
        // wrap.
        const std::size_t hold = hold_sample_ >= 0 ? stream_.bytes_through(hold_sample_) : hold_;
        if (hold != no_hold)
            count = std::min(count, hold > delivered_ ? hold - delivered_ : 0);
        if (read_limit_ != 0)
            count = std::min(count, read_limit_);
        if (count != 0) {
            const auto from = stream_.bytes.begin() + static_cast<std::ptrdiff_t>(delivered_);
            queue_pipe_data(std::vector<std::uint8_t>(from, from + static_cast<std::ptrdiff_t>(count)));
            delivered_ += count;
        }
    }
    delivered_changed_.notify_all();
    return d3xx_device::take(n, timeout_ms);
}

void vt7g_core_port::on_pipe_write(const std::vector<std::uint8_t>& bytes)
{
    d3xx_device::on_pipe_write(bytes);
    vt7g_pattern_program program = decode_vt7g_pattern(bytes);
    std::function<void()> observer;
    {
        std::lock_guard<std::mutex> lock(stream_mutex_);
        pattern_ = std::move(program);
        ++pattern_writes_;
        // Copied here and called without the lock, so the observer can read pattern_program(),
        // which already holds the new program.
        observer = write_observer_;
    }
    if (observer)
        observer();
}

void vt7g_core_port::set_write_observer(std::function<void()> observer)
{
    std::lock_guard<std::mutex> lock(stream_mutex_);
    write_observer_ = std::move(observer);
}

vt7g_pattern_program vt7g_core_port::pattern_program() const
{
    std::lock_guard<std::mutex> lock(stream_mutex_);
    return pattern_;
}

std::size_t vt7g_core_port::pattern_writes() const
{
    std::lock_guard<std::mutex> lock(stream_mutex_);
    return pattern_writes_;
}

} // namespace sim
