#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The firmware images of the build are placeholders: a marker, the version
// byte and filler. They let the update run end to end against an emulator;
// a real device must never get one (nothing in them would start its FPGA).
// Header only: the build-time tool that writes the images uses it too.
namespace flash_update {

inline constexpr std::string_view placeholder_marker = "ZELVARO PLACEHOLDER FIRMWARE";
inline constexpr std::uint8_t placeholder_filler = 0xA5;

inline std::vector<std::uint8_t> placeholder_image(std::uint8_t version, std::size_t size)
{
    // Sized once, then filled: growing it from the marker trips an optimiser
    // warning about the vector's first allocation.
    std::vector<std::uint8_t> image(std::max(size, placeholder_marker.size() + 1), placeholder_filler);
    std::copy(placeholder_marker.begin(), placeholder_marker.end(), image.begin());
    image[placeholder_marker.size()] = version;
    return image;
}

// The version byte of a placeholder image, nothing for any other bytes.
inline std::optional<std::uint8_t> placeholder_version(const std::uint8_t* data, std::size_t size)
{
    if (size <= placeholder_marker.size() ||
        !std::equal(placeholder_marker.begin(), placeholder_marker.end(), data,
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
        return std::nullopt;
    }
    return data[placeholder_marker.size()];
}

inline bool is_placeholder(const std::vector<std::uint8_t>& image)
{
    return placeholder_version(image.data(), image.size()).has_value();
}

// A placeholder goes only to simulated devices.
inline bool may_flash(const std::vector<std::uint8_t>& image, bool simulated_link)
{
    return simulated_link || !is_placeholder(image);
}

} // namespace flash_update
