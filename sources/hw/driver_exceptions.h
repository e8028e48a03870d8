#pragma once

// The error types of the three driver wrappers and of the velcom frame
// protocol. Each carries the status or code of the failed call; what() is a
// fixed text, whoever catches turns the field into a message.

#include <cstdint>
#include <exception>

namespace d2xx {

class exception : public std::exception
{
public:
    explicit exception(std::uint32_t status) noexcept : status_(status) {}

    std::uint32_t status() const noexcept { return status_; }
    const char* what() const noexcept override;

private:
    std::uint32_t status_;
};

} // namespace d2xx

namespace d3xx {

class exception : public std::exception
{
public:
    explicit exception(std::uint8_t status) noexcept : status_(status) {}

    std::uint8_t status() const noexcept { return status_; }
    const char* what() const noexcept override;

private:
    std::uint8_t status_;
};

} // namespace d3xx

namespace libusb {

class exception : public std::exception
{
public:
    explicit exception(std::int32_t code) noexcept : code_(code) {}

    std::int32_t code() const noexcept { return code_; }
    const char* what() const noexcept override;

private:
    std::int32_t code_;
};

} // namespace libusb

namespace vel_com {

class except : public std::exception
{
public:
    explicit except(std::int32_t code) noexcept : code_(code) {}

    std::int32_t code() const noexcept { return code_; }
    const char* what() const noexcept override;

private:
    std::int32_t code_;
};

} // namespace vel_com
