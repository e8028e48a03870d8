#pragma once

#include "hw/coded_exception.h"

#include <cstdint>

namespace hw {

// Error codes of the hardware layer. Kept as plain 32-bit values: devices and
// links may report codes outside this list, which must survive unchanged.
constexpr std::int32_t HW_no_error = 0;
constexpr std::int32_t HW_not_supported = 1;
constexpr std::int32_t HW_not_open = 2;
constexpr std::int32_t HW_no_device_found = 3;
constexpr std::int32_t HW_invalid_serial_number = 4;
constexpr std::int32_t HW_invalid_configration = 5;
constexpr std::int32_t HW_invalid_argument = 6;
constexpr std::int32_t HW_busy = 7;
constexpr std::int32_t HW_aborted_by_user = 8;
constexpr std::int32_t HW_power_fail = 9;
constexpr std::int32_t HW_pll_fail = 10;
constexpr std::int32_t HW_startup_flush_timeout = 11;
constexpr std::int32_t HW_not_responding = 12;
constexpr std::int32_t HW_no_data = 13;
constexpr std::int32_t HW_invalid_firmware = 14;
constexpr std::int32_t HW_update_verif_failed = 15;
constexpr std::int32_t HW_data_not_aligned = 16;
constexpr std::int32_t HW_forged = 17;
constexpr std::int32_t HW_hardware_fault = 100;
constexpr std::int32_t HW_unknown_error = 999;

// The name of a code as the user sees it ("HW_busy"), "UNKONW" for a code
// outside the list.
const char* error_name(std::int32_t code) noexcept;

// Thrown by value, caught by reference.
class exception : public coded_exception<std::int32_t>
{
public:
    using coded_exception::coded_exception;

    std::int32_t code() const noexcept { return value(); }
    const char* what() const noexcept override;
};

} // namespace hw
