#pragma once

#include "features/devices/eeprom/program_data_writer.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace ftdi_eeprom {

// Maintenance of the USB product id in the EEPROM of the older FTDI-based
// devices (the Mirrow and KT families), for the first such device attached.
// Works on the D2XX library directly; reading and rewriting the product id
// each hold the FTDI lock and count as device I/O from start to end, so no
// other D2XX operation and no listing of the devices monitor comes in the
// middle. Failures are logged and answered with -1 or false; nothing throws.
class product_id_tool
{
public:
    static constexpr unsigned count_failed = 0xFFFFFFFFu;

    // settle is the pause between opening a device and touching its EEPROM.
    explicit product_id_tool(
        std::shared_ptr<program_data_writer> writer = std::make_shared<d2xx_program_data_writer>(),
        std::chrono::milliseconds settle = std::chrono::milliseconds(550));

    // Attached FTDI devices; count_failed when the library cannot tell.
    unsigned get_n_ftdi_devices();
    // The product id in the EEPROM of the first Mirrow or KT device, or -1.
    int get_pid();
    // True when pid (0 to 0xFFFF) was written.
    bool set_pid(int pid);

private:
    enum class device_type { none, mirrow, kt };

    struct search_result
    {
        bool ok = false;
        device_type type = device_type::none;
        std::uint32_t index = 0;
        std::string description;
        std::string first_description;
    };

    search_result search();
    bool update_mirrow(d2xx::handle_t handle, std::uint16_t pid);
    bool update_kt(d2xx::handle_t handle, std::uint16_t pid);

    std::shared_ptr<program_data_writer> writer_;
    std::chrono::milliseconds settle_;
};

// The KT EEPROM checksum: from 0xAAAA, XOR each word then rotate left by one
// bit, over words 0 to 126 without the user area (18 to 63).
std::uint16_t kt_checksum(const std::uint16_t (&words)[128]);

} // namespace ftdi_eeprom
