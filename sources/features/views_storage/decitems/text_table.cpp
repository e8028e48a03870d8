/*
 * Gives each text a slot number, looking it up by the address of its characters and storing it on
 * a miss.
 */
#include "features/views_storage/decitems/text_table.h"

namespace decitems {

namespace {

// Well above the few thousand texts a decoder repeats.
constexpr int max_known_addresses = 16384;

} // namespace

std::uint32_t text_table::slot(const QString& text)
{
    const void* key = text.constData();
    quint32 known = 0;
    if (slots_.find(key, known)) {
        return known;
    }
    if (slots_.size() >= max_known_addresses) {
        // Only the addresses are forgotten; slots already handed out stay valid, and a text seen
        // again simply gets a second slot.
        slots_.clear();
    }
    const auto slot = static_cast<std::uint32_t>(texts_.size());
    texts_.push_back(text);
    slots_.insert(key, slot);
    return slot;
}

void text_table::clear()
{
    // Assigning a new vector gives the memory back, which clear() would not.
    texts_ = std::vector<QString>();
    slots_.clear();
}

} // namespace decitems
