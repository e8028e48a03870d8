#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace flash_update {

// A firmware image from the application's resources with the version its
// text file gives.
struct firmware_image
{
    std::vector<std::uint8_t> bytes;
    std::uint8_t version = 0;
};

// Reads the image and its version file. hw::exception HW_invalid_firmware
// when either cannot be read, the image is empty or the text is not a
// version 0 to 15.
firmware_image load_firmware_image(const QString& image_path, const QString& version_path);

} // namespace flash_update
