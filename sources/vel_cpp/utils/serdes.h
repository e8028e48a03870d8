#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

// Flat little-endian byte records: each value at its natural width, least
// significant byte first, nothing between values. The record that uses these
// helpers decides field order, versions and counts.
namespace serdes {

namespace detail {

template <typename T>
using bits_t =
    std::conditional_t<sizeof(T) == 1, std::uint8_t,
                       std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                          std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;

template <typename T>
constexpr void check_type()
{
    static_assert(std::is_integral_v<T> || std::is_floating_point_v<T>, "serdes handles numbers only");
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "unsupported width");
    static_assert(sizeof(bits_t<T>) == sizeof(T), "unsupported width");
}

[[noreturn]] inline void throw_short_record(std::size_t width, std::size_t index, std::size_t size)
{
    throw std::out_of_range("byte record too short: reading " + std::to_string(width) + " bytes at offset " +
                            std::to_string(index) + " of a " + std::to_string(size) + "-byte record");
}

} // namespace detail

template <typename T>
void serialize(std::vector<std::uint8_t>& dest, const T& value)
{
    detail::check_type<T>();
    detail::bits_t<T> bits;
    std::memcpy(&bits, &value, sizeof(T));
    std::uint8_t bytes[sizeof(T)];
    for (std::size_t k = 0; k < sizeof(T); ++k)
        bytes[k] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(bits) >> (8 * k));
    dest.insert(dest.end(), bytes, bytes + sizeof(T));
}

// Reads one value at index i of the src_size bytes at src and advances i.
// Records come from files and devices, so a read past the end throws
// std::out_of_range (leaving i and dest untouched) instead of stopping.
template <typename T>
void deserialize(const std::uint8_t* src, std::size_t src_size, std::size_t& i, T& dest)
{
    detail::check_type<T>();
    if (i > src_size || src_size - i < sizeof(T))
        detail::throw_short_record(sizeof(T), i, src_size);
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < sizeof(T); ++k)
        bits |= static_cast<std::uint64_t>(src[i + k]) << (8 * k);
    const auto narrow = static_cast<detail::bits_t<T>>(bits);
    std::memcpy(&dest, &narrow, sizeof(T));
    i += sizeof(T);
}

template <typename T>
void deserialize(const std::vector<std::uint8_t>& src, std::size_t& i, T& dest)
{
    deserialize(src.data(), src.size(), i, dest);
}

} // namespace serdes
