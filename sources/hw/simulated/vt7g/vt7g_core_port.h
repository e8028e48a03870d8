#pragma once

#include "hw/simulated/d3xx_sim_device.h"
#include "hw/simulated/vt7g/vt7g_pattern_decoder.h"
#include "hw/simulated/vt7g/vt7g_stream_encoder.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

// The USB 3 port of one VT7G capture core. It plays a loaded stream to the
// host's reads, at most a set number of bytes per read (short reads, slow
// delivery) and never past a hold point until that is lifted.
class vt7g_core_port : public d3xx_device
{
public:
    static constexpr std::size_t no_hold = std::numeric_limits<std::size_t>::max();

    vt7g_core_port(std::string serial, std::string description);

    // The stream delivered from now on; what an earlier one left is dropped.
    void load_stream(const vt7g_stream& stream);
    void clear_stream();

    // At most this many bytes per host read; 0: as many as the host asks.
    void set_read_limit(std::size_t bytes);
    // Nothing beyond this many bytes of the stream reaches the host.
    void hold_at(std::size_t bytes);
    // Holds after the whole records of the stream being played, or of the
    // next one loaded, covering at most this many samples.
    void hold_at_sample(std::int64_t samples);
    void release();

    // Stream bytes the host has read, and the samples their whole records
    // cover.
    std::size_t delivered() const;
    std::int64_t delivered_samples() const;
    // Waits until the host has read this many bytes of the stream.
    bool wait_delivered(std::size_t bytes,
                        std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) const;

    std::vector<std::uint8_t> take(std::uint32_t n, std::uint32_t timeout_ms) override;

    // Each OUT write is one pattern program for this core.
    void on_pipe_write(const std::vector<std::uint8_t>& bytes) override;
    // The program of the last write, and how many were written.
    vt7g_pattern_program pattern_program() const;
    std::size_t pattern_writes() const;
    // Called after each such write (set before the host writes).
    void set_write_observer(std::function<void()> observer);

private:
    mutable std::mutex stream_mutex_;
    mutable std::condition_variable delivered_changed_;
    vt7g_stream stream_;
    std::size_t delivered_ = 0;
    std::size_t read_limit_ = 0;
    std::size_t hold_ = no_hold;
    std::int64_t hold_sample_ = -1;
    vt7g_pattern_program pattern_;
    std::size_t pattern_writes_ = 0;
    std::function<void()> write_observer_;
};

} // namespace sim
