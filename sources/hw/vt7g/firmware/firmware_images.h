#pragma once

#include "hw/vt7g/update.h"

#include <cstdint>
#include <vector>

namespace vt7g {

// The image of this kind that the application carries (":/lowlevel/vt7g_fw/"
// fpga.bin, mcu.bin or recovery.bin); empty when it cannot be read.
std::vector<std::uint8_t> carried_image(fw_t kind);

} // namespace vt7g
