#pragma once

#include "hw/drivers/ftdi/d2xx_api.h"

#include <cstdint>

namespace ftdi_eeprom {

// Rewrites the USB product id of an open device through the library's
// program-data record: read the whole record, change its ProductId, program
// it back. The record stays whole inside this step, so no other EEPROM field
// can be lost on the way.
class program_data_writer
{
public:
    virtual ~program_data_writer() = default;
    virtual d2xx::status_t write_product_id(d2xx::handle_t handle, std::uint16_t product_id) = 0;
};

// The program's D2XX-shaped interface has no program-data calls yet, so the
// shipped writer reports not_supported and the caller's failure path runs.
class d2xx_program_data_writer : public program_data_writer
{
public:
    d2xx::status_t write_product_id(d2xx::handle_t handle, std::uint16_t product_id) override;
};

} // namespace ftdi_eeprom
