/*
 * Turns D2XX status codes into exceptions and into the names shown to users.
 */
#include "hw/drivers/ftdi/d2xx_error.h"

#include "hw/driver_exceptions.h"

#include <iterator>

namespace d2xx {

void throw_error(status_t status)
{
    throw exception(status);
}

const char* status_text(status_t status) noexcept
{
    // The status is the index, so the order must follow the library's codes: entry 4 is
    // FT_IO_ERROR, entry 19 the last.
    static constexpr const char* texts[] = {
        "FT_OK",
        "FT_INVALID_HANDLE",
        "FT_DEVICE_NOT_FOUND",
        "FT_DEVICE_NOT_OPENED",
        "FT_IO_ERROR",
        "FT_INSUFFICIENT_RESOURCES",
        "FT_INVALID_PARAMETER",
        "FT_INVALID_BAUD_RATE",
        "FT_DEVICE_NOT_OPENED_FOR_ERASE",
        "FT_DEVICE_NOT_OPENED_FOR_WRITE",
        "FT_FAILED_TO_WRITE_DEVICE",
        "FT_EEPROM_READ_FAILED",
        "FT_EEPROM_WRITE_FAILED",
        "FT_EEPROM_ERASE_FAILED",
        "FT_EEPROM_NOT_PRESENT",
        "FT_EEPROM_NOT_PROGRAMMED",
        "FT_INVALID_ARGS",
        "FT_NOT_SUPPORTED",
        "FT_OTHER_ERROR",
        "FT_DEVICE_LIST_NOT_READY",
    };
    // The bound is tested before indexing; status 20 and above get the fallback text.
    return status < std::size(texts) ? texts[status] : "UNKONW";
}

} // namespace d2xx
