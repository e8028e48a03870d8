#pragma once

#include "features/trs/iterator.h"
#include "features/trs/store.h"

#include <QByteArray>
#include <QDataStream>

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace trs_test {

// Every slice of a store, chunk after chunk.
inline std::vector<std::uint8_t> slices(const trs::store& channel)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t c = 0;; ++c) {
        try {
            channel.get_chunk_start(c);
        } catch (const std::out_of_range&) {
            break;
        }
        for (std::uint32_t offset = 0;; ++offset) {
            try {
                bytes.push_back(channel.get_byte(c, offset));
            } catch (const std::out_of_range&) {
                break;
            }
        }
    }
    return bytes;
}

// A store holding the given transitions (sample, level), appended in order.
inline void fill(trs::store& channel, const std::vector<std::pair<std::uint64_t, int>>& transitions)
{
    for (const auto& [sample, level] : transitions)
        channel.add(sample, level);
}

// (sample, level) of every answer of `while (has_next()) next();` after a reset at 0.
inline std::vector<std::pair<std::int64_t, int>> walk_forward(const trs::store& channel)
{
    trs::iterator cursor(&channel);
    cursor.reset(0, 10.0, 0);
    std::vector<std::pair<std::int64_t, int>> seen;
    while (cursor.has_next()) {
        const trs::tr at = cursor.next();
        seen.emplace_back(at.sample, at.level);
    }
    return seen;
}

inline QByteArray saved(const trs::store& channel)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    channel.save(out);
    return bytes;
}

} // namespace trs_test
