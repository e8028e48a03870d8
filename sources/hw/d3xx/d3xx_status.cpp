/*
 * Translates D3XX status numbers in two ways: into the text shown to the user and into a thrown
 * exception that carries the status in one byte.
 */
#include "hw/d3xx/d3xx_status.h"

#include "hw/driver_exceptions.h"

#include <algorithm>

namespace d3xx {

const char* status_text(std::uint8_t status) noexcept
{
    // The position in this array is the status value, so entries must not be reordered or dropped:
    // 19 reads as D3XX_TIMEOUT.
    static constexpr const char* texts[] = {
        "D3XX_OK",
        "UNKONW",
        "D3XX_DEVICE_NOT_FOUND",
        "D3XX_DEVICE_NOT_OPENED",
        "D3XX_IO_ERROR",
        "D3XX_INSUFFICIENT_RESOURCES",
        "D3XX_INVALID_PARAMETER",
        "D3XX_INVALID_BAUD_RATE",
        "D3XX_DEVICE_NOT_OPENED_FOR_ERASE",
        "D3XX_DEVICE_NOT_OPENED_FOR_WRITE",
        "D3XX_FAILED_TO_WRITE_DEVICE",
        "D3XX_EEPROM_READ_FAILED",
        "D3XX_EEPROM_WRITE_FAILED",
        "D3XX_EEPROM_ERASE_FAILED",
        "D3XX_EEPROM_NOT_PRESENT",
        "D3XX_EEPROM_NOT_PROGRAMMED",
        "D3XX_INVALID_ARGS",
        "D3XX_NOT_SUPPORTED",
        "D3XX_NO_MORE_ITEMS",
        "D3XX_TIMEOUT",
        "D3XX_OPERATION_ABORTED",
        "D3XX_RESERVED_PIPE",
        "D3XX_INVALID_CONTROL_REQUEST_DIRECTION",
        "D3XX_INVALID_CONTROL_REQUEST_TYPE",
        "D3XX_IO_PENDING",
        "D3XX_IO_INCOMPLETE",
        "D3XX_HANDLE_EOF",
        "D3XX_BUSY",
        "D3XX_NO_SYSTEM_RESOURCES",
        "D3XX_DEVICE_LIST_NOT_READY",
        "D3XX_DEVICE_NOT_CONNECTED",
        "D3XX_INCORRECT_DEVICE_PATH",
        "D3XX_OTHER_ERROR",
    };
    // The last entry is 32, so 33 and above take the fallback text.
    return status < std::size(texts) ? texts[status] : "UNKONW";
}

// Clamping comes before the narrowing cast because the cast alone would keep just the low byte:
// 0x113 would turn into 0x13, which is 19, and pass for a time-out. Clamped, it becomes 255, which
// is outside the text table.
void throw_error(status_t status)
{
    // Statuses are small; anything that does not fit the byte reads as unknown.
    throw exception(static_cast<std::uint8_t>(std::min<status_t>(status, 0xFF)));
}

} // namespace d3xx
