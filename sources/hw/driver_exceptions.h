#pragma once

// The error types of the three driver wrappers and of the velcom frame
// protocol. Each carries the status or code of the failed call; what() is a
// fixed text, whoever catches turns the field into a message.

#include "hw/coded_exception.h"

#include <cstdint>

namespace d2xx {

class exception : public hw::coded_exception<std::uint32_t>
{
public:
    using coded_exception::coded_exception;

    std::uint32_t status() const noexcept { return value(); }
    const char* what() const noexcept override;
};

} // namespace d2xx

namespace d3xx {

class exception : public hw::coded_exception<std::uint8_t>
{
public:
    using coded_exception::coded_exception;

    std::uint8_t status() const noexcept { return value(); }
    const char* what() const noexcept override;
};

} // namespace d3xx

namespace libusb {

class exception : public hw::coded_exception<std::int32_t>
{
public:
    using coded_exception::coded_exception;

    std::int32_t code() const noexcept { return value(); }
    const char* what() const noexcept override;
};

} // namespace libusb

namespace vel_com {

class except : public hw::coded_exception<std::int32_t>
{
public:
    using coded_exception::coded_exception;

    std::int32_t code() const noexcept { return value(); }
    const char* what() const noexcept override;
};

} // namespace vel_com
