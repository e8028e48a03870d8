/*
 * Open addressing with linear probing: insertion makes room first, then takes the first free entry
 * from the key's home position, wrapping at the end through the mask.
 */
#include "features/views_storage/address_slots.h"

#include <algorithm>

namespace {

constexpr std::size_t firstEntries = 256;

} // namespace

void AddressSlots::insert(const void* key, quint32 slot)
{
    // Keeps half the entries free, so probing always ends: with 256 entries, the 129th key gives
    // 258 > 256 and doubles the table.
    if ((static_cast<std::size_t>(m_size) + 1) * 2 > m_entries.size()) {
        grow();
    }
    const std::size_t mask = m_entries.size() - 1;
    std::size_t at = place(key, mask);
    while (m_entries[at].used) {
        at = (at + 1) & mask;
    }
    m_entries[at] = Entry{key, slot, true};
    ++m_size;
}

void AddressSlots::grow()
{
    std::vector<Entry> old(m_entries.empty() ? firstEntries : m_entries.size() * 2);
    old.swap(m_entries);
    m_size = 0;
    for (const Entry& entry : old) {
        if (entry.used) {
            insert(entry.key, entry.slot);
        }
    }
}

void AddressSlots::forget()
{
    if (m_size != 0) {
        std::fill(m_entries.begin(), m_entries.end(), Entry{});
        m_size = 0;
    }
}

void AddressSlots::clear()
{
    m_entries = std::vector<Entry>();
    m_size = 0;
}
