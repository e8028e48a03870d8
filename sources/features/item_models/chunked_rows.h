#pragma once

#include <QSharedData>
#include <QSharedDataPointer>
#include <QVector>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <vector>

// The rows of a model, plain values kept in chunks of a fixed size. Adding
// rows never moves the rows already there, so a list of millions grows at
// the cost of what is added: a contiguous array copies all its rows each
// time it doubles, which on the model's thread is a lost frame (16 MB at a
// million list rows). A copy shares the chunks and copies one only when it is
// written to, so handing the rows to a background task costs the chunk table.
template <typename T>
class ChunkedRows
{
    static_assert(std::is_trivially_copyable<T>::value, "rows are plain values");

public:
    static constexpr int chunkBits = 15;
    static constexpr int chunkSize = 1 << chunkBits;

    // Random access to the rows, read-only: for the standard searches.
    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const_iterator(const ChunkedRows* rows, int row) : m_rows(rows), m_row(row) {}

        reference operator*() const { return m_rows->at(m_row); }
        pointer operator->() const { return &m_rows->at(m_row); }
        reference operator[](difference_type n) const { return m_rows->at(m_row + static_cast<int>(n)); }
        const_iterator& operator++()
        {
            ++m_row;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_row;
            return before;
        }
        const_iterator& operator--()
        {
            --m_row;
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator before = *this;
            --m_row;
            return before;
        }
        const_iterator& operator+=(difference_type n)
        {
            m_row += static_cast<int>(n);
            return *this;
        }
        const_iterator& operator-=(difference_type n)
        {
            m_row -= static_cast<int>(n);
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b)
        {
            return a.m_row - b.m_row;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_row == b.m_row; }
        friend bool operator!=(const const_iterator& a, const const_iterator& b) { return a.m_row != b.m_row; }
        friend bool operator<(const const_iterator& a, const const_iterator& b) { return a.m_row < b.m_row; }
        friend bool operator>(const const_iterator& a, const const_iterator& b) { return a.m_row > b.m_row; }
        friend bool operator<=(const const_iterator& a, const const_iterator& b) { return a.m_row <= b.m_row; }
        friend bool operator>=(const const_iterator& a, const const_iterator& b) { return a.m_row >= b.m_row; }

    private:
        const ChunkedRows* m_rows = nullptr;
        int m_row = 0;
    };

    int size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // Rows the chunks held now have room for.
    int capacity() const { return m_chunks.size() * chunkSize; }
    const T& at(int row) const { return m_chunks.at(row >> chunkBits)->rows[row & mask]; }
    const T& operator[](int row) const { return at(row); }
    // Copies the row's chunk first when a copy of the rows shares it.
    T& operator[](int row) { return m_chunks[row >> chunkBits]->rows[row & mask]; }

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_size); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    void append(const T& row)
    {
        grow(m_size + 1);
        (*this)[m_size - 1] = row;
    }

    void append(const T* rows, int count) { insert(m_size, rows, count); }

    // The rows go in before that row, the rows from there on move up.
    void insert(int row, const T* rows, int count)
    {
        if (count <= 0) {
            return;
        }
        const int oldSize = m_size;
        grow(m_size + count);
        moveRows(row, oldSize, row + count);
        writeRows(row, rows, count);
    }

    // Keeps, in order, the rows for which removed() is false.
    template <typename Removed>
    void removeIf(Removed removed)
    {
        int kept = 0;
        for (int row = 0; row < m_size; ++row) {
            const T& value = at(row);
            if (removed(value)) {
                continue;
            }
            if (kept != row) {
                (*this)[kept] = value;
            }
            ++kept;
        }
        truncate(kept);
    }

    // Drops the rows from that row on, and the chunks they leave empty.
    void truncate(int size)
    {
        m_size = std::clamp(size, 0, m_size);
        m_chunks.resize(chunksFor(m_size));
    }

    // Sorted by less, in a contiguous copy: far faster than through the
    // chunks, and meant for background tasks.
    template <typename Less>
    void sort(Less less)
    {
        std::vector<T> flat(begin(), end());
        std::sort(flat.begin(), flat.end(), less);
        writeRows(0, flat.data(), m_size);
    }

    void clear()
    {
        m_chunks = QVector<QSharedDataPointer<Chunk>>();
        m_size = 0;
    }

    void swap(ChunkedRows& other) noexcept
    {
        m_chunks.swap(other.m_chunks);
        std::swap(m_size, other.m_size);
    }

private:
    static constexpr int mask = chunkSize - 1;

    struct Chunk : QSharedData
    {
        T rows[chunkSize];
    };

    static int chunksFor(int size) { return (size + mask) >> chunkBits; }

    void grow(int size)
    {
        while (m_chunks.size() < chunksFor(size)) {
            m_chunks.append(QSharedDataPointer<Chunk>(new Chunk));
        }
        m_size = size;
    }

    // Copies rows into [first, first + count), a chunk's part at a time.
    void writeRows(int first, const T* rows, int count)
    {
        while (count > 0) {
            const int run = std::min(count, chunkSize - (first & mask));
            std::memcpy(&(*this)[first], rows, static_cast<std::size_t>(run) * sizeof(T));
            first += run;
            rows += run;
            count -= run;
        }
    }

    // Moves rows [from, to) up to start at target (> from), the last ones
    // first, a span that stays within one chunk on both sides at a time.
    void moveRows(int from, int to, int target)
    {
        const int by = target - from;
        int end = to;
        while (end > from) {
            const int targetEnd = end + by;
            const int run = std::min({end - from, ((end - 1) & mask) + 1, ((targetEnd - 1) & mask) + 1});
            // The target first: making it writable may copy a shared chunk,
            // which the source may be.
            T* written = &(*this)[targetEnd - run];
            std::memmove(written, &at(end - run), static_cast<std::size_t>(run) * sizeof(T));
            end -= run;
        }
    }

    QVector<QSharedDataPointer<Chunk>> m_chunks;
    int m_size = 0;
};
