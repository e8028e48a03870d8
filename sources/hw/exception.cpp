/*
 * Turns hardware error codes into their names and gives the exception class its fixed message.
 */
#include "hw/exception.h"

namespace hw {

// Returns string literals, so the result stays valid for good and need not be freed. Each name is
// spelt exactly like its constant; a new code needs a case here too, or it is shown as unknown.
const char* error_name(std::int32_t code) noexcept
{
    switch (code) {
    case HW_no_error:
        return "HW_no_error";
    case HW_not_supported:
        return "HW_not_supported";
    case HW_not_open:
        return "HW_not_open";
    case HW_no_device_found:
        return "HW_no_device_found";
    case HW_invalid_serial_number:
        return "HW_invalid_serial_number";
    case HW_invalid_configration:
        return "HW_invalid_configration";
    case HW_invalid_argument:
        return "HW_invalid_argument";
    case HW_busy:
        return "HW_busy";
    case HW_aborted_by_user:
        return "HW_aborted_by_user";
    case HW_power_fail:
        return "HW_power_fail";
    case HW_pll_fail:
        return "HW_pll_fail";
    case HW_startup_flush_timeout:
        return "HW_startup_flush_timeout";
    case HW_not_responding:
        return "HW_not_responding";
    case HW_no_data:
        return "HW_no_data";
    case HW_invalid_firmware:
        return "HW_invalid_firmware";
    case HW_update_verif_failed:
        return "HW_update_verif_failed";
    case HW_data_not_aligned:
        return "HW_data_not_aligned";
    case HW_forged:
        return "HW_forged";
    case HW_hardware_fault:
        return "HW_hardware_fault";
    case HW_unknown_error:
        return "HW_unknown_error";
    // Reached by codes outside the list, such as 18 or 99, which devices may report.
    default:
        return "UNKONW";
    }
}

// The same text for each code; handlers that need the cause use code() and error_name().
const char* exception::what() const noexcept
{
    return "Hardware Error";
}

} // namespace hw
