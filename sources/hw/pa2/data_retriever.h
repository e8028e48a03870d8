#pragma once

#include "hw/drivers/driver-libusb/interface_bulk.h"
#include "hw/pa2/console.h"
#include "vel_cpp/utils/vel_stop_signal.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace pa2 {

// Reads the PA2's sample stream (data interface, IN endpoint 0x81) on two
// threads for the life of the core and collects the bytes in one buffer, in
// the order they were read: a reader appends its chunk before the other one
// may read. The data interface must read under the handle's stream lock:
// under the receive lock a read waiting on a stream gone still, or a busy
// stream, would keep the control link from its answers. Errors never leave the readers; they are printed, and a device
// gone from the bus is remembered for the capture run.
class data_retriever
{
public:
    data_retriever(libusb::interface_bulk& data, print_fn print);
    // Ends and joins the readers; one in a pause wakes at once.
    ~data_retriever();
    data_retriever(const data_retriever&) = delete;
    data_retriever& operator=(const data_retriever&) = delete;

    // Empties the buffer and forgets a device lost before.
    void clear();
    // The whole buffer, which is left empty; waits up to wait for bytes when
    // there are none.
    std::vector<std::uint8_t> take(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    // The libusb code with which a read found the device gone (no device or
    // an input/output error), 0 while it is there.
    int lost_code() const { return lost_code_; }

    static constexpr std::size_t transfer_size = 40960;
    static constexpr unsigned int read_timeout_ms = 200;

private:
    void reader_task();
    void reader_pass(std::vector<std::uint8_t>& transfer);
    // Pauses for the time, or until the retriever ends.
    void pause(std::int64_t duration_ms);

    libusb::interface_bulk& data_;
    const print_fn print_;
    // Held from a read until its bytes are in the buffer.
    std::mutex turn_mutex_;
    std::mutex buffer_mutex_;
    std::condition_variable arrived_;
    std::vector<std::uint8_t> buffer_;
    std::atomic<int> lost_code_{0};
    std::atomic<bool> running_{false};
    vel::stop_signal stop_;
    std::array<std::thread, 2> readers_;
};

} // namespace pa2
