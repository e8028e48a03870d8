#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hw {

// Device family; stored in one byte by the workspace. No look-up yields 1 or 2.
enum class device_t : std::uint8_t {
    none = 0,
    kt = 3,
    rm3x = 4,
    vt7g = 5,
    pa = 6,
    rm5x = 7,
    pe6 = 8,
};

// Device model code. Other 16-bit values may reach code that takes a model
// (for example from a workspace file); those callers refuse them.
enum class model_t : std::uint16_t {
    kt1 = 110,
    pa2 = 111,
    kt2 = 120,
    kt3 = 130,
    kt4 = 140,
    pe6 = 150,
    mirrow = 250,
    rm3 = 360,
    rm5 = 361,
    rm3i = 370,
    rm5i = 371,
    vt7l = 7731,
    vt7m = 7732,
    vt7h = 7733,
};

// Part-number texts that begin every serial number. A demo device's serial
// number is its model's part number followed by "-DEMO".
namespace part_number {
inline constexpr std::string_view pa2 = "6401317";
inline constexpr std::string_view mirrow_family = "6402";
inline constexpr std::string_view kt_family = "6403";
inline constexpr std::string_view kt1 = "6403121";
inline constexpr std::string_view kt2 = "6403122";
inline constexpr std::string_view kt3 = "6403123";
inline constexpr std::string_view kt4 = "6403124";
inline constexpr std::string_view pe6 = "6403125";
inline constexpr std::string_view rm3_prefix = "640461";
inline constexpr std::string_view rm3 = "6404610";
inline constexpr std::string_view rm3i = "6404611";
inline constexpr std::string_view rm5_prefix = "640462";
inline constexpr std::string_view rm5 = "6404620";
inline constexpr std::string_view rm5i = "6404621";
inline constexpr std::string_view vt7_family = "6405";
inline constexpr std::string_view vt7l = "6405731";
inline constexpr std::string_view vt7m = "6405732";
inline constexpr std::string_view vt7h = "6405733";
} // namespace part_number

// Both look at the beginning of the serial number only; they throw
// hw::exception HW_invalid_serial_number when no part number matches.
device_t get_device_type(std::string_view serial);
model_t get_model(std::string_view serial);

// Display look-ups by model. The name lets the look-up's hw::exception
// through; the picture and the product page fall back (no picture, the
// maker's home page).
std::string get_model_name(std::string_view serial);
std::string get_device_picture(std::string_view serial, bool online);
std::string get_product_url(std::string_view serial);

// The maker's page telling which systems and ports each device works with.
const char* get_compatibility_url() noexcept;
// The product page of the external trigger accessory.
const char* get_trigger_accessory_url() noexcept;

} // namespace hw
