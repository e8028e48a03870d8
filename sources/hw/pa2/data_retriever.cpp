/*
 * Two threads take turns reading chunks from the data interface and append them to one buffer,
 * which take() empties whole. turn_mutex_ spans the read and the append, which keeps the bytes in
 * stream order. buffer_mutex_ is held just for the append, so take() and clear() need not wait out
 * a USB read.
 */
#include "hw/pa2/data_retriever.h"

#include "hw/driver_exceptions.h"
#include "hw/drivers/driver-libusb/usb_api.h"
#include "hw/exception.h"
#include "hw/timing_profile.h"

namespace pa2 {

data_retriever::data_retriever(libusb::interface_bulk& data, print_fn print)
    : data_(data), print_(std::move(print))
{
    // Set before the threads exist: a reader that found it false would leave its loop at once.
    running_ = true;
    for (std::thread& reader : readers_) {
        reader = std::thread([this] { reader_task(); });
    }
}

data_retriever::~data_retriever()
{
    running_ = false;
    // Wakes a paused reader; one inside a read is not interrupted, and the join waits for that
    // read to return.
    stop_.request();
    for (std::thread& reader : readers_) {
        if (reader.joinable()) {
            reader.join();
        }
    }
}

void data_retriever::clear()
{
    std::lock_guard<std::mutex> lock(buffer_mutex_);
    buffer_.clear();
    lost_code_ = 0;
}

std::vector<std::uint8_t> data_retriever::take(std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> lock(buffer_mutex_);
    if (buffer_.empty() && wait.count() > 0) {
        // The predicate filters out spurious wakeups; when the time runs out the result is an
        // empty vector.
        arrived_.wait_for(lock, wait, [this] { return !buffer_.empty(); });
    }
    std::vector<std::uint8_t> taken;
    taken.swap(buffer_);
    return taken;
}

void data_retriever::pause(std::int64_t duration_ms)
{
    stop_.wait_for(std::chrono::milliseconds(duration_ms));
}

void data_retriever::reader_task()
{
    std::vector<std::uint8_t> transfer;
    while (running_) {
        try {
            reader_pass(transfer);
        } catch (const libusb::exception& e) {
            // Other codes are just printed. A stored code stays until clear(), even when later
            // reads succeed.
            if (e.code() == libusb::error::no_device || e.code() == libusb::error::io) {
                lost_code_ = e.code();
            }
            if (print_) {
                print_(formatted("Libusb RX exception: %d\n", e.code()));
            }
            // Keeps a failing read from spinning the loop and printing without a break.
            pause(hw::timing().pa2_link_idle_ms);
        } catch (const hw::exception& e) {
            if (print_) {
                print_(formatted("HW exception %d \n", e.code()));
            }
        } catch (const std::exception& e) {
            if (print_) {
                print_(formatted("STD exception %s \n", e.what()));
            }
        }
    }
}

void data_retriever::reader_pass(std::vector<std::uint8_t>& transfer)
{
    libusb::handle& usb = data_.owner();
    if (!usb.device()) {
        pause(hw::timing().pa2_link_idle_ms);
        return;
    }
    if (usb.closing()) {
        pause(hw::timing().pa2_link_closing_pause_ms);
        return;
    }
    std::lock_guard<std::mutex> turn(turn_mutex_);
    const libusb::interface_bulk::result outcome = data_.read(transfer, transfer_size, read_timeout_ms);
    if (outcome.skipped || transfer.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(buffer_mutex_);
        buffer_.insert(buffer_.end(), transfer.begin(), transfer.end());
    }
    // Notified after the buffer lock is released, so a woken take() does not block on it straight
    // away.
    arrived_.notify_all();
}

} // namespace pa2
