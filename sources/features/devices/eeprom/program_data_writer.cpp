/*
 * Refuses the write without using the handle, so callers see an ordinary failed status.
 */
#include "features/devices/eeprom/program_data_writer.h"

namespace ftdi_eeprom {

d2xx::status_t d2xx_program_data_writer::write_product_id(d2xx::handle_t, std::uint16_t)
{
    return d2xx::status::not_supported;
}

} // namespace ftdi_eeprom
