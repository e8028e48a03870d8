#pragma once

#include "vel_cpp/utils/vel_assert.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>

// Number texts for log lines and version texts that do not go through the
// locale-dependent standard streams.
namespace vel {

namespace detail {
inline constexpr char digit_alphabet[] = "0123456789ABCDEF";
}

// An integer in base 2 to 16, upper-case digits, no prefix or leading zeros.
// A negative value is written in base 10 only.
template <typename T>
std::string itoa(T value, std::uint64_t base)
{
    static_assert(std::is_integral_v<T>, "itoa converts integers");
    VEL_ASSERT(base >= 2);
    using magnitude_t = std::make_unsigned_t<T>;
    magnitude_t magnitude = static_cast<magnitude_t>(value);
    bool negative = false;
    if constexpr (std::is_signed_v<T>) {
        VEL_ASSERT(value < 0 ? base == 10 : base <= 16);
        negative = value < 0;
        if (negative) // two's-complement negation keeps the most negative value right
            magnitude = static_cast<magnitude_t>(magnitude_t(0) - magnitude);
    } else {
        VEL_ASSERT(base <= 16);
    }

    std::string text;
    text.reserve(21);
    do {
        text.push_back(detail::digit_alphabet[magnitude % base]);
        magnitude = static_cast<magnitude_t>(magnitude / base);
    } while (magnitude != 0);
    if (negative)
        text.push_back('-');
    std::reverse(text.begin(), text.end());
    return text;
}

// A double with a fixed count of decimals, rounded half away from zero, then
// truncated digit by digit. "NAN", "INF", or "OVF" outside the i32 range.
std::string ftoa(double value, std::uint64_t decimals);

// Major, minor and patch numbers. Writes go through the mutex.
template <typename T>
class version
{
public:
    version(T major_number = 0, T minor_number = 0, T patch_number = 0)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        major = major_number;
        minor = minor_number;
        patch = patch_number;
    }
    version(const version& other) : version(other.major, other.minor, other.patch) {}
    version& operator=(const version& other)
    {
        if (this != &other) {
            std::lock_guard<std::mutex> lock(mutex_);
            major = other.major;
            minor = other.minor;
            patch = other.patch;
        }
        return *this;
    }

    // "1.2" or, with the patch, "1.2.3" for a separator ".".
    std::string to_string(const std::string& separator, bool with_patch = true) const
    {
        std::string text = itoa(major, 10) + separator + itoa(minor, 10);
        if (with_patch)
            text += separator + itoa(patch, 10);
        return text;
    }

    T major = 0;
    T minor = 0;
    T patch = 0;

private:
    std::mutex mutex_;
};

} // namespace vel
