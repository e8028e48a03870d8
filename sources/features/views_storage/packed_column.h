#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstring>
#include <vector>

// A column of unsigned 32-bit numbers, each held in as few bytes as the
// largest so far needs: none while all are equal, then one, two or four.
// Decoded records mostly differ in a few low bits per field (a span of a few
// dozen samples, one of a few places), so most fields take a byte or two
// instead of a whole word. A number that needs more bytes than the column
// uses widens the whole column once; reads stay constant-time.
class PackedColumn
{
public:
    // The number of values the column is expected to hold, so that a
    // widening reserves them all at the new width at once.
    void reserve(std::size_t count);
    void push_back(quint32 value)
    {
        // Most values fit the width and the room made ahead: a store, no
        // size check of a growing vector.
        const std::size_t at = m_size * m_width;
        if (m_width != 0 && value <= m_limit && at + m_width <= m_bytes.size()) {
            store(m_bytes.data() + at, value);
            ++m_size;
            return;
        }
        // A uniform column (one kind, one place) only counts.
        if (m_width == 0 && value == m_first && m_size != 0) {
            ++m_size;
            return;
        }
        pushSlow(value);
    }
    quint32 at(std::size_t position) const
    {
        const quint8* from = m_bytes.data() + position * m_width;
        switch (m_width) {
        case 0:
            return m_first;
        case 1:
            return *from;
        case 2: {
            quint16 value = 0;
            std::memcpy(&value, from, sizeof(value));
            return value;
        }
        default: {
            quint32 value = 0;
            std::memcpy(&value, from, sizeof(value));
            return value;
        }
        }
    }
    // The low bytes of the values [position, position + count), into out:
    // many values at the cost of a copy.
    void lowBytes(std::size_t position, std::size_t count, char* out) const;
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // Bytes per value now.
    unsigned width() const { return m_width; }

    void shrink_to_fit();
    std::size_t memoryBytes() const { return m_bytes.capacity(); }

private:
    static unsigned widthFor(quint32 value);
    // Host byte order: the bytes never leave the process.
    void store(quint8* to, quint32 value) const
    {
        if (m_width == 1) {
            *to = static_cast<quint8>(value);
        } else if (m_width == 2) {
            const auto narrow = static_cast<quint16>(value);
            std::memcpy(to, &narrow, sizeof(narrow));
        } else {
            std::memcpy(to, &value, sizeof(value));
        }
    }
    // The first value, a uniform column, a widening or more room.
    void pushSlow(quint32 value);
    void widen(unsigned width);
    // Gives the bytes exactly room for that many values at the width.
    void makeRoom(std::size_t values);

    // Sized to the room made, values beyond m_size zero: the values take
    // the first m_size * m_width bytes.
    std::vector<quint8> m_bytes;
    std::size_t m_size = 0;
    std::size_t m_reserved = 0;
    // The value of every element while the width is zero.
    quint32 m_first = 0;
    unsigned m_width = 0;
    // The largest value the width holds.
    quint32 m_limit = 0;
};
