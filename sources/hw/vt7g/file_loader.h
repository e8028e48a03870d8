#pragma once

#include "hw/vt7g/communication.h"
#include "vel_cpp/utils/vel_progress.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vt7g {

// Named files in the file store of a VT7G device, over command 2 of the
// control link: existence test, delete, create, data in chunks of 250 bytes
// to the file created last, close, and the CRC-32 the device computes over a
// stored file. Operations run on the caller's thread one at a time; replies
// come on the link's receive thread. A 2-byte reply carries a status: 0
// refused or false, 2 busy (the request goes again after a pause), anything
// else done or true.
class file_loader
{
public:
    using log_fn = std::function<void(std::string)>;

    // link and log belong to the core and outlive the loader.
    file_loader(communication& link, const log_fn& log);
    ~file_loader();
    file_loader(const file_loader&) = delete;
    file_loader& operator=(const file_loader&) = delete;

    // Operation codes (first payload byte).
    static constexpr std::uint8_t op_exists = 3;
    static constexpr std::uint8_t op_crc = 4;
    static constexpr std::uint8_t op_delete = 5;
    static constexpr std::uint8_t op_create = 6;
    static constexpr std::uint8_t op_data = 7;
    static constexpr std::uint8_t op_close = 8;

    static constexpr std::size_t max_name_bytes = 254;
    static constexpr std::size_t chunk_bytes = 250;
    // Busy answers in a row after which an operation counts as refused.
    static constexpr int busy_attempts = 100;

    bool file_exists(const std::string& name);
    bool create_file(const std::string& name);
    bool close_file(const std::string& name);
    // True without traffic when the file is absent.
    bool remove_if_exists(const std::string& name);
    // Streams the data into the file created last; progress gets the share
    // sent before each chunk. False as soon as a chunk is refused; an
    // unanswered chunk counts as taken (the CRC check after the file finds a
    // lost one). Empty data: true, nothing sent.
    bool write_data(const std::vector<std::uint8_t>& data, vel::progress& progress);
    // True when the CRC-32 the device reports for the file equals expected.
    // Asked twice; without an answer hw::exception 12.
    bool check_crc(const std::string& name, std::uint32_t expected);
    // Operations 3, 5, 6 and 8: the result (false after a time-out unless the
    // device had answered busy; 100 busy answers count as refused).
    bool file_op(std::uint8_t operation, const std::string& name, std::uint32_t timeout_ms);

private:
    void on_reply(const vel_com::bytes& payload);
    void log(const std::string& text) const;

    communication& link_;
    const log_fn& log_;
    std::mutex operation_mutex_;
    vel::semaphore reply_{1, 0};
    std::atomic<std::uint8_t> last_status_{0};
    vel::semaphore crc_reply_{1, 0};
    std::atomic<std::uint32_t> last_crc_{0};
};

} // namespace vt7g
