/*
 * Moves bytes between callers and a serial port that is used on a thread of its own. open() clears
 * the old state and starts run(), which opens the port and stays in serve() until close() clears
 * running_ or something fails. send() and receive_all() touch only the queues, each under its own
 * mutex. An exception on the thread is kept in failure_ and rethrown in the caller's thread by
 * throw_if_failed().
 */
#include "hw/pe6/internal/communication.h"

#include "hw/drivers/ftdi/ftdi_lock.h"
#include "hw/exception.h"
#include "hw/timing_profile.h"

#include <chrono>
#include <thread>

namespace pe6 {

namespace {

constexpr std::size_t serial_compare_length = 11;

// Twenty zero bytes closed by 0x1A, the byte that also ends a command frame in config_loader.
std::vector<std::uint8_t> link_preamble()
{
    std::vector<std::uint8_t> preamble(20, 0x00);
    preamble.push_back(0x1A);
    return preamble;
}

} // namespace

communication::communication(const std::function<void(std::string)>& log) : log_(log) {}

communication::~communication()
{
    close();
}

bool communication::serial_matches(const std::string& sn, const std::string& port_serial)
{
    return sn.substr(0, serial_compare_length) == port_serial.substr(0, serial_compare_length);
}

bool communication::open(const std::string& sn)
{
    backend_ = serial_port::current_backend();
    for (const serial_port::port_info& info : backend_->ports()) {
        if (!serial_matches(sn, info.serial_number)) {
            continue;
        }
        // The old thread has to be gone before the failure and the queues are cleared, or it could
        // still write to them. When no port matches, this point is not reached and an earlier link
        // keeps running.
        close();
        {
            std::lock_guard<std::mutex> lock(failure_mutex_);
            failure_ = nullptr;
        }
        {
            std::lock_guard<std::mutex> lock(receive_mutex_);
            receive_queue_.clear();
        }
        {
            std::lock_guard<std::mutex> lock(transmit_mutex_);
            transmit_queue_.clear();
        }
        // Set before the thread starts, because serve() leaves its loop as soon as it reads false,
        // and the send() below refuses to queue without it.
        running_ = true;
        {
            std::lock_guard<std::mutex> lock(thread_mutex_);
            // info is captured by value since the thread outlives the loop variable.
            thread_.reset(QThread::create([this, info] { run(info); }));
            thread_->start();
        }
        send(link_preamble());
        return true;
    }
    log_("can't find device" + sn);
    return false;
}

void communication::close()
{
    std::unique_ptr<QThread> ending;
    {
        std::lock_guard<std::mutex> lock(thread_mutex_);
        running_ = false;
        // Taking the pointer out under the lock makes a second close() find nothing to join. The
        // QThread is deleted when ending goes out of scope, after wait() has returned.
        ending = std::move(thread_);
    }
    if (ending) {
        ending->wait();
    }
}

bool communication::has_thread() const
{
    std::lock_guard<std::mutex> lock(thread_mutex_);
    return thread_ != nullptr;
}

bool communication::running() const
{
    if (!has_thread() || !running_) {
        return false;
    }
    std::lock_guard<std::mutex> lock(failure_mutex_);
    // A thread that ended by an exception leaves thread_ and running_ as they were, so only
    // failure_ tells that the link is down.
    return !failure_;
}

void communication::throw_if_failed()
{
    std::lock_guard<std::mutex> lock(failure_mutex_);
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

void communication::send(const std::vector<std::uint8_t>& bytes)
{
    // Checked first so that the caller gets the stored cause rather than a plain HW_not_open.
    throw_if_failed();
    if (!has_thread() || !running_) {
        throw hw::exception(hw::HW_not_open);
    }
    std::lock_guard<std::mutex> lock(transmit_mutex_);
    transmit_queue_.insert(transmit_queue_.end(), bytes.begin(), bytes.end());
}

std::size_t communication::receive_count()
{
    throw_if_failed();
    std::lock_guard<std::mutex> lock(receive_mutex_);
    return receive_queue_.size();
}

std::vector<std::uint8_t> communication::receive_all()
{
    std::lock_guard<std::mutex> lock(receive_mutex_);
    std::vector<std::uint8_t> bytes(receive_queue_.begin(), receive_queue_.end());
    receive_queue_.clear();
    return bytes;
}

std::size_t communication::wait_for(std::size_t n, int* waits)
{
    const auto pause = std::chrono::milliseconds(hw::timing().pe6_reply_wait_ms);
    std::size_t count = receive_count();
    int slept = 0;
    // Returns early once n bytes are there, and a failed link ends the wait at the next count
    // because receive_count() rethrows. The result may be below n after the last sleep, or above
    // it when more arrived, so callers check it.
    while (count < n && slept < reply_waits) {
        std::this_thread::sleep_for(pause);
        ++slept;
        count = receive_count();
    }
    if (waits != nullptr) {
        *waits = slept;
    }
    return count;
}

// Nothing may escape the thread's function, so the outer catch stores whatever was thrown. The
// port is closed before that, so a caller who sees the failure finds it already closed.
void communication::run(serial_port::port_info info)
{
    try {
        std::unique_ptr<serial_port::port> port = backend_->make_port(info);
        if (!port->open(read_buffer_bytes)) {
            port->close();
            throw hw::exception(hw::HW_not_open);
        }
        try {
            serve(*port);
        } catch (...) {
            port->close();
            throw;
        }
        port->close();
    } catch (...) {
        std::lock_guard<std::mutex> lock(failure_mutex_);
        failure_ = std::current_exception();
    }
}

void communication::serve(serial_port::port& port)
{
    std::vector<std::uint8_t> tx;
    while (running_) {
        d2xx::restart_stamp();
        bool idle = false;
        {
            std::lock_guard<std::mutex> lock(transmit_mutex_);
            idle = transmit_queue_.empty();
        }
        // With bytes waiting to go out the timeout is 0, so input is only polled and the write is
        // not held up; otherwise the wait of 1 keeps the loop from spinning.
        if (port.wait_readable(idle ? 1 : 0)) {
            const std::vector<std::uint8_t> data = port.read_all();
            std::lock_guard<std::mutex> lock(receive_mutex_);
            receive_queue_.insert(receive_queue_.end(), data.begin(), data.end());
        }
        {
            std::lock_guard<std::mutex> lock(transmit_mutex_);
            // The queue is copied and cleared under the lock but written after its release, so
            // send() does not block while the port is writing.
            tx.assign(transmit_queue_.begin(), transmit_queue_.end());
            transmit_queue_.clear();
        }
        if (!tx.empty()) {
            const std::int64_t sent = port.write(tx);
            if (sent < 0) {
                throw hw::exception(hw::HW_not_open);
            }
            if (static_cast<std::size_t>(sent) != tx.size()) {
                throw hw::exception(short_write_code);
            }
            tx.clear();
        }
        // Repeats while flush() returns true; the test of running_ lets close() end the thread
        // even when the output does not drain.
        while (port.flush(1)) {
            if (port.failed() || !running_) {
                break;
            }
        }
        if (port.failed()) {
            throw hw::exception(hw::HW_not_open);
        }
    }
}

} // namespace pe6
