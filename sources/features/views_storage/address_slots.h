#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <vector>

// Slot numbers by address: the item stores' tables of texts find a text they
// hold by the address of its characters, once per stored item. An open
// table probed in place, so that a look-up reads one entry (the key and its
// slot side by side) where a node-based hash reads its bucket and then a
// node elsewhere; between two items the decoder's script engine has run
// through enough memory that each of those reads is a cache miss.
class AddressSlots
{
public:
    // The slot kept for the address; false when there is none.
    bool find(const void* key, quint32& slot) const
    {
        if (m_entries.empty()) {
            return false;
        }
        const std::size_t mask = m_entries.size() - 1;
        for (std::size_t at = place(key, mask);; at = (at + 1) & mask) {
            const Entry& entry = m_entries[at];
            if (entry.key == key && entry.used) {
                slot = entry.slot;
                return true;
            }
            if (!entry.used) {
                return false;
            }
        }
    }
    // Keeps the slot for an address that has none yet.
    void insert(const void* key, quint32 slot);
    int size() const { return m_size; }
    // Drops every address and frees the table.
    void clear();
    // Drops every address and keeps the room, for a table filled again
    // (the item stores' next chunk): no growth step by step once more.
    void forget();
    std::size_t memoryBytes() const { return m_entries.capacity() * sizeof(Entry); }

private:
    struct Entry
    {
        const void* key = nullptr;
        quint32 slot = 0;
        bool used = false;
    };

    static std::size_t place(const void* key, std::size_t mask)
    {
        // Text blocks are aligned: the low bits carry little.
        const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
        return static_cast<std::size_t>(((bits >> 3) * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
    }
    void grow();

    // A power of two long, at most half full.
    std::vector<Entry> m_entries;
    int m_size = 0;
};
