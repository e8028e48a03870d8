/*
 * Emulates a device's file store held in memory: one request goes in as an operation byte plus a
 * name or data, and one reply payload comes out. Each non-empty request is logged first, then
 * passes the silent, busy and refused switches before it touches the stored files. An upload is a
 * create, then data chunks, then a close, tied together by the name of the one open file. A single
 * mutex guards files, switches and log, so a test can change or inspect them while another thread
 * is serving requests.
 */
#include "hw/simulated/vt7g/vt7g_file_store.h"

#include "vel_cpp/utils/crc32.h"

#include <algorithm>

namespace sim {

std::uint32_t vt7g_file_store::crc_of(const std::vector<std::uint8_t>& content)
{
    vel::crc32 crc;
    crc.update(content);
    return crc.value();
}

std::optional<std::vector<std::uint8_t>> vt7g_file_store::handle(const std::vector<std::uint8_t>& request)
{
    if (request.empty())
        return std::nullopt;
    const std::uint8_t operation = request[0];
    const std::string name(request.begin() + 1, request.end());
    std::lock_guard<std::mutex> lock(mutex_);
    // Logged before the switches act, so requests and count also include those left unanswered or
    // answered busy. A chunk of 64 data bytes is recorded as "64".
    requests_.emplace_back(operation, operation == 7 ? std::to_string(request.size() - 1) : name);
    if (silent_[operation])
        return std::nullopt;
    // A CRC reply has no status byte to carry busy, so operation 4 passes through and leaves the
    // count alone. Silenced requests returned earlier and don't use it up either.
    if (operation != 4 && busy_ > 0) {
        --busy_;
        return std::vector<std::uint8_t>{operation, 2};
    }
    const bool refused = refused_[operation];
    std::uint8_t status = refused ? 0 : 1;
    switch (operation) {
    case 3:
        status = !refused && files_.count(name) != 0 ? 1 : 0;
        break;
    case 4: {
        const auto found = files_.find(name);
        // An absent file reports CRC 0. The value goes out low byte first: 0x12345678 becomes 4,
        // 0x78, 0x56, 0x34, 0x12.
        const std::uint32_t crc = found == files_.end() ? 0 : crc_of(found->second);
        return std::vector<std::uint8_t>{
            4, static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
            static_cast<std::uint8_t>(crc >> 16), static_cast<std::uint8_t>(crc >> 24)};
    }
    case 5:
        if (!refused)
            status = files_.erase(name) != 0 ? 1 : 0;
        break;
    case 6:
        if (!refused) {
            // Creates the entry or empties an existing one, so an upload replaces old content. It
            // also takes over as the open file if another was still open.
            files_[name].clear();
            open_ = name;
        }
        break;
    case 7:
        if (!refused && open_)
            files_[*open_].insert(files_[*open_].end(), request.begin() + 1, request.end());
        else
            status = 0;
        break;
    case 8:
        // The name must match the open file; otherwise the answer is 0 and that file stays open.
        if (!refused && open_ && *open_ == name)
            open_.reset();
        else
            status = 0;
        break;
    default:
        return std::nullopt;
    }
    return std::vector<std::uint8_t>{operation, status};
}

void vt7g_file_store::set_busy(std::size_t count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    busy_ = count;
}

void vt7g_file_store::set_refused(std::uint8_t operation, bool refused)
{
    std::lock_guard<std::mutex> lock(mutex_);
    refused_[operation] = refused;
}

void vt7g_file_store::set_silent(std::uint8_t operation, bool silent)
{
    std::lock_guard<std::mutex> lock(mutex_);
    silent_[operation] = silent;
}

void vt7g_file_store::put(const std::string& name, std::vector<std::uint8_t> content)
{
    std::lock_guard<std::mutex> lock(mutex_);
    files_[name] = std::move(content);
}

void vt7g_file_store::remove(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    files_.erase(name);
}

std::optional<std::vector<std::uint8_t>> vt7g_file_store::file(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = files_.find(name);
    if (found == files_.end())
        return std::nullopt;
    return found->second;
}

std::vector<std::string> vt7g_file_store::names() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& entry : files_)
        out.push_back(entry.first);
    return out;
}

std::vector<std::pair<std::uint8_t, std::string>> vt7g_file_store::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::size_t vt7g_file_store::count(std::uint8_t operation) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        requests_.begin(), requests_.end(), [operation](const auto& r) { return r.first == operation; }));
}

} // namespace sim
