#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// The file store of an emulated VT7G device behind command 2 of its control
// link: existence test (3), CRC-32 of a stored file (4), delete (5), create
// (6, opens the file for the data chunks that follow), data (7), close (8).
// Switches make it answer busy, refuse, or stay silent.
class vt7g_file_store
{
public:
    // The reply payload to a request, none when the store stays silent.
    std::optional<std::vector<std::uint8_t>> handle(const std::vector<std::uint8_t>& request);

    // The next count requests are answered busy (2).
    void set_busy(std::size_t count);
    // Requests of this operation are answered 0 (refused / absent).
    void set_refused(std::uint8_t operation, bool refused);
    // Requests of this operation get no answer.
    void set_silent(std::uint8_t operation, bool silent);

    void put(const std::string& name, std::vector<std::uint8_t> content);
    void remove(const std::string& name);
    std::optional<std::vector<std::uint8_t>> file(const std::string& name) const;
    std::vector<std::string> names() const;
    // Every request in arrival order: operation code and name (data
    // chunks: their size in decimal).
    std::vector<std::pair<std::uint8_t, std::string>> requests() const;
    std::size_t count(std::uint8_t operation) const;
    static std::uint32_t crc_of(const std::vector<std::uint8_t>& content);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<std::uint8_t>> files_;
    std::optional<std::string> open_;
    std::size_t busy_ = 0;
    std::map<std::uint8_t, bool> refused_;
    std::map<std::uint8_t, bool> silent_;
    std::vector<std::pair<std::uint8_t, std::string>> requests_;
};

} // namespace sim
