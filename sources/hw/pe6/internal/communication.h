#pragma once

#include "hw/serial_port/serial_port.h"

#include <QThread>

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace pe6 {

// The PE6's serial link: a link thread owns the port and moves bytes between
// it and two queues; callers queue command frames and take what came back.
// A failure of the link thread (the port cannot be opened: hw::exception
// HW_not_open; a short write: code 18; the port lost, as when its adapter is
// pulled out: HW_not_open) ends the thread and is raised by the next send,
// count or wait, so that callers never take a lost port for a silent device.
// The destructor stops and joins the thread.
class communication
{
public:
    static constexpr std::int32_t short_write_code = 18;
    static constexpr std::int64_t read_buffer_bytes = 1000000;
    static constexpr int reply_waits = 51;

    explicit communication(const std::function<void(std::string)>& log);
    ~communication();
    communication(const communication&) = delete;
    communication& operator=(const communication&) = delete;

    // Finds the port whose serial number begins like sn (first 11
    // characters), starts the link thread on it and queues the preamble.
    // False, with "can't find device" + sn logged, when no port matches.
    bool open(const std::string& sn);
    // Stops and joins the link thread (it closes the port). Safe while
    // another thread sends or asks whether the link runs.
    void close();
    // The link thread runs and has not failed.
    bool running() const;

    void send(const std::vector<std::uint8_t>& bytes);
    std::size_t receive_count();
    // Everything received so far, also after a failure (what came before
    // the port was lost is still good).
    std::vector<std::uint8_t> receive_all();
    // Counts the received bytes until there are at least n, sleeping the
    // reply pause between counts at most reply_waits times. The count reached
    // and the number of sleeps taken.
    std::size_t wait_for(std::size_t n, int* waits = nullptr);

    // The first 11 characters of both serial numbers are equal (all of a
    // shorter one, and then both must be as long).
    static bool serial_matches(const std::string& sn, const std::string& port_serial);

private:
    void run(serial_port::port_info info);
    // The link thread's loop; every pass counts as device traffic for the
    // devices monitor, which keeps its bus listings out of it.
    void serve(serial_port::port& port);
    void throw_if_failed();
    bool has_thread() const;

    const std::function<void(std::string)>& log_;
    std::shared_ptr<serial_port::backend> backend_;
    std::mutex receive_mutex_;
    std::deque<std::uint8_t> receive_queue_;
    std::mutex transmit_mutex_;
    std::deque<std::uint8_t> transmit_queue_;
    std::atomic<bool> running_{false};
    mutable std::mutex failure_mutex_;
    std::exception_ptr failure_;
    // Guards thread_ (never held while the thread is waited for).
    mutable std::mutex thread_mutex_;
    // A QThread, so that the port may use Qt's notifiers on it.
    std::unique_ptr<QThread> thread_;
};

} // namespace pe6
