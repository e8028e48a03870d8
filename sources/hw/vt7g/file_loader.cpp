/*
 * Sends file requests over the control link and blocks the calling thread until a reply arrives or
 * the wait runs out. A request is an operation byte followed by a name or by data; on_reply(),
 * registered with the link for command::file, stores the answer in an atomic and then notifies a
 * semaphore. CRC replies have a value and semaphore of their own, while the other operations share
 * one pair, so operation_mutex_ keeps a single request outstanding. Data chunks carry no name, so
 * create_file() has to come before write_data().
 */
#include "hw/vt7g/file_loader.h"

#include "hw/exception.h"
#include "hw/timing_profile.h"
#include "vel_cpp/utils/vel_assert.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vt7g {

namespace {

constexpr std::uint8_t file_status_refused = 0;
constexpr std::uint8_t file_status_busy = 2;

vel::timeout file_wait(std::int64_t ms)
{
    return vel::timeout{static_cast<std::uint32_t>(ms), false};
}

// The name goes out without length or terminator and ends where the payload ends: op_exists with
// "ab" becomes the three bytes 3, 'a', 'b'.
vel_com::bytes named_request(std::uint8_t operation, const std::string& name)
{
    VEL_ASSERT(name.size() <= file_loader::max_name_bytes);
    vel_com::bytes payload;
    payload.reserve(1 + name.size());
    payload.push_back(operation);
    payload.insert(payload.end(), name.begin(), name.end());
    return payload;
}

} // namespace

file_loader::file_loader(communication& link, const log_fn& log) : link_(link), log_(log)
{
    link_.add_handler(command::file,
                      [this](vel_com::acknowledge, vel_com::bytes payload) { on_reply(payload); });
}

file_loader::~file_loader()
{
    // The handler captured this, so it has to leave the link before the members it writes to are
    // gone.
    link_.remove_handler(command::file);
}

void file_loader::log(const std::string& text) const
{
    if (log_)
        log_(text);
}

// A malformed reply raises before any notify, so the caller waiting for it is not woken and runs
// into its time-out.
void file_loader::on_reply(const vel_com::bytes& payload)
{
    if (payload.empty()) {
        log("com handler error: vector empty");
        throw hw::exception(hw::HW_not_responding);
    }
    switch (payload[0]) {
    case op_crc:
        if (payload.size() != 5)
            throw hw::exception(hw::HW_unknown_error);
        // Least significant byte first: 78 56 34 12 (hex) after the operation byte gives
        // 0x12345678. The value is stored before the notify, so the woken caller reads the new
        // one.
        last_crc_ = std::uint32_t{payload[1]} | (std::uint32_t{payload[2]} << 8) |
                    (std::uint32_t{payload[3]} << 16) | (std::uint32_t{payload[4]} << 24);
        crc_reply_.notify();
        return;
    case op_exists:
    case op_delete:
    case op_create:
    case op_data:
    case op_close:
        if (payload.size() != 2)
            throw hw::exception(hw::HW_unknown_error);
        last_status_ = payload[1];
        reply_.notify();
        return;
    default:
        throw hw::exception(hw::HW_unknown_error);
    }
}

bool file_loader::file_op(std::uint8_t operation, const std::string& name, std::uint32_t timeout_ms)
{
    const vel_com::bytes payload = named_request(operation, name);
    std::lock_guard<std::mutex> lock(operation_mutex_);
    std::uint8_t status = file_status_refused;
    for (int attempt = 0; attempt < busy_attempts; ++attempt) {
        // Uses up a notification left by a reply that came after its time-out; without this the
        // wait below could return at once for an earlier request.
        reply_.wait(vel::timeout{0, false});
        last_status_ = file_status_refused;
        link_.send(command::file, payload);
        // A time-out leaves status as it was. Silence on the first attempt keeps it refused and
        // ends the loop with false; silence after a busy answer keeps it at 2, so the request is
        // sent again.
        if (reply_.wait(vel::timeout{timeout_ms, false}))
            status = last_status_;
        else
            log("no response de file op");
        // Not busy (or silent without having been busy): that is the answer.
        if (status != file_status_busy)
            return status != file_status_refused;
        // The mutex stays held during the pause, so other file operations wait until this one has
        // its answer or has used up its attempts.
        std::this_thread::sleep_for(std::chrono::milliseconds(hw::timing().vt7g_file_busy_pause_ms));
    }
    // A device busy for good has not done what was asked.
    return false;
}

bool file_loader::file_exists(const std::string& name)
{
    return file_op(op_exists, name, static_cast<std::uint32_t>(hw::timing().vt7g_file_reply_ms));
}

bool file_loader::create_file(const std::string& name)
{
    return file_op(op_create, name, static_cast<std::uint32_t>(hw::timing().vt7g_file_reply_ms));
}

bool file_loader::close_file(const std::string& name)
{
    return file_op(op_close, name, static_cast<std::uint32_t>(hw::timing().vt7g_file_reply_ms));
}

bool file_loader::remove_if_exists(const std::string& name)
{
    if (!file_exists(name))
        return true;
    return file_op(op_delete, name, static_cast<std::uint32_t>(hw::timing().vt7g_file_reply_ms));
}

bool file_loader::write_data(const std::vector<std::uint8_t>& data, vel::progress& progress)
{
    std::lock_guard<std::mutex> lock(operation_mutex_);
    const vel::timeout chunk_wait = file_wait(hw::timing().vt7g_file_chunk_reply_ms);
    // 600 bytes go out as chunks of 250, 250 and 100, with progress set to 0, 41 and 83; the loop
    // itself never reports 100.
    for (std::size_t offset = 0; offset < data.size(); offset += chunk_bytes) {
        const std::size_t end = std::min(data.size(), offset + chunk_bytes);
        vel_com::bytes payload;
        payload.reserve(1 + end - offset);
        payload.push_back(op_data);
        payload.insert(payload.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
                       data.begin() + static_cast<std::ptrdiff_t>(end));
        reply_.wait(vel::timeout{0, false});
        last_status_ = file_status_refused;
        link_.send(command::file, payload);
        // The division cannot meet a zero size, because empty data never enters the loop.
        progress.set(static_cast<std::uint32_t>(std::min<std::uint64_t>(offset * 100 / data.size(), 100)));
        if (!reply_.wait(chunk_wait)) {
            // Taken as accepted: the CRC check after the file catches a
            // chunk that was lost.
            last_status_ = 1;
        }
        if (last_status_ == file_status_refused)
            return false;
    }
    return true;
}

bool file_loader::check_crc(const std::string& name, std::uint32_t expected)
{
    const vel_com::bytes payload = named_request(op_crc, name);
    std::lock_guard<std::mutex> lock(operation_mutex_);
    const vel::timeout wait = file_wait(hw::timing().vt7g_file_crc_reply_ms);
    bool answered = false;
    // The second request goes out only when the first stayed unanswered, so a silent device costs
    // two full waits before the exception.
    for (int attempt = 0; attempt < 2 && !answered; ++attempt) {
        crc_reply_.wait(vel::timeout{0, false});
        last_crc_ = 0;
        link_.send(command::file, payload);
        log(attempt == 0 ? "CRC request sent" : "CRC request resent");
        answered = crc_reply_.wait(wait);
    }
    if (!answered) {
        log("No response to CRC request");
        throw hw::exception(hw::HW_not_responding);
    }
    // A mismatch is returned as false while silence raises above, which lets the caller tell a
    // damaged file from a device that does not answer.
    const bool valid = last_crc_ == expected;
    log(std::string("crc valid? ") + (valid ? "true" : "false"));
    return valid;
}

} // namespace vt7g
