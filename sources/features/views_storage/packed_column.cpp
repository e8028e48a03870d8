/*
 * Stores numbers at one shared byte width that only grows. The inline push handles values that
 * fit, while first values, widenings and full buffers come to pushSlow, which makes room before it
 * stores. The buffer is sized ahead of the values, so m_size, not the vector's size, tells where
 * the data ends.
 */
#include "features/views_storage/packed_column.h"

#include <algorithm>

void PackedColumn::reserve(std::size_t count)
{
    m_reserved = std::max(m_reserved, count);
    if (m_width != 0 && m_bytes.size() < m_reserved * m_width) {
        makeRoom(m_reserved);
    }
}

unsigned PackedColumn::widthFor(quint32 value)
{
    if (value <= 0xFFU) {
        return 1;
    }
    return value <= 0xFFFFU ? 2 : 4;
}

void PackedColumn::makeRoom(std::size_t values)
{
    // Reserved first so that the vector takes exactly this much, not the
    // double that a growing resize would.
    std::vector<quint8> bytes;
    bytes.reserve(values * m_width);
    bytes.assign(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_size * m_width));
    bytes.resize(values * m_width);
    m_bytes.swap(bytes);
}

void PackedColumn::pushSlow(quint32 value)
{
    if (m_size == 0 || (m_width == 0 && value == m_first)) {
        m_first = m_size == 0 ? value : m_first;
        ++m_size;
        return;
    }
    unsigned needed = widthFor(value);
    if (m_width == 0) {
        // The equal values held so far must fit as well: after a run of 70000, pushing 3 needs
        // max(1, 4) = 4 bytes.
        needed = std::max(needed, widthFor(m_first));
    }
    if (needed > m_width) {
        widen(needed);
    }
    if ((m_size + 1) * m_width > m_bytes.size()) {
        // A non-zero width implies at least one value, so doubling always leaves room for one
        // more.
        makeRoom(std::max(m_reserved, m_size * 2));
    }
    store(m_bytes.data() + m_size * m_width, value);
    ++m_size;
}

void PackedColumn::widen(unsigned width)
{
    std::vector<quint8> wider;
    const std::size_t room = std::max(m_reserved, m_size + 1);
    wider.reserve(room * width);
    wider.resize(room * width);
    PackedColumn target;
    target.m_width = width;
    for (std::size_t i = 0; i < m_size; ++i) {
        target.store(wider.data() + i * width, at(i));
    }
    // The loop's at() decodes with the old width, so buffer, width and limit change only after it.
    m_bytes.swap(wider);
    m_width = width;
    m_limit = width == 1 ? 0xFFU : width == 2 ? 0xFFFFU : 0xFFFFFFFFU;
}

void PackedColumn::shrink_to_fit()
{
    m_bytes.resize(m_size * m_width);
    m_bytes.shrink_to_fit();
    // Without this, the next push would grow the buffer back to the old reservation.
    m_reserved = 0;
}

void PackedColumn::lowBytes(std::size_t position, std::size_t count, char* out) const
{
    if (m_width == 0) {
        std::memset(out, static_cast<int>(m_first & 0xFF), count);
    } else if (m_width == 1) {
        std::memcpy(out, m_bytes.data() + position, count);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = static_cast<char>(at(position + i) & 0xFF);
        }
    }
}
