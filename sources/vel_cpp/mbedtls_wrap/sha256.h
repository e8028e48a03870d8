#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vel {

using sha256_digest = std::array<std::uint8_t, 32>;

// SHA-256 of in-memory data through mbedTLS's message-digest interface. The
// calls cannot fail for data in memory; a failure is a broken invariant.
sha256_digest sha256(const std::uint8_t* data, std::size_t size);
inline sha256_digest sha256(const std::vector<std::uint8_t>& data)
{
    return sha256(data.data(), data.size());
}

} // namespace vel
