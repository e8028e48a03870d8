#include "features/views_storage/packed_column.h"

#include <algorithm>
#include <cstring>

void PackedColumn::reserve(std::size_t count)
{
    m_reserved = std::max(m_reserved, count);
    if (m_width != 0) {
        m_bytes.reserve(m_reserved * m_width);
    }
}

unsigned PackedColumn::widthFor(quint32 value)
{
    if (value <= 0xFFU) {
        return 1;
    }
    return value <= 0xFFFFU ? 2 : 4;
}

void PackedColumn::push_back(quint32 value)
{
    if (m_size == 0 || (m_width == 0 && value == m_first)) {
        m_first = m_size == 0 ? value : m_first;
        ++m_size;
        return;
    }
    unsigned needed = widthFor(value);
    if (m_width == 0) {
        needed = std::max(needed, widthFor(m_first));
    }
    if (needed > m_width) {
        widen(needed);
    }
    put(value);
    ++m_size;
}

void PackedColumn::put(quint32 value)
{
    // Host byte order: the bytes never leave the process.
    const std::size_t at = m_bytes.size();
    m_bytes.resize(at + m_width);
    if (m_width == 1) {
        m_bytes[at] = static_cast<quint8>(value);
    } else if (m_width == 2) {
        const auto narrow = static_cast<quint16>(value);
        std::memcpy(m_bytes.data() + at, &narrow, sizeof(narrow));
    } else {
        std::memcpy(m_bytes.data() + at, &value, sizeof(value));
    }
}

void PackedColumn::widen(unsigned width)
{
    PackedColumn wider;
    wider.m_width = width;
    wider.m_bytes.reserve(std::max(m_reserved, m_size + 1) * width);
    for (std::size_t i = 0; i < m_size; ++i) {
        wider.put(at(i));
    }
    m_bytes.swap(wider.m_bytes);
    m_width = width;
}

void PackedColumn::shrink_to_fit()
{
    m_bytes.shrink_to_fit();
    m_reserved = 0;
}
