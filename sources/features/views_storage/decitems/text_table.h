#pragma once

#include "features/views_storage/address_slots.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace decitems {

// The texts of one items store, each held once and named by a slot number,
// so an item keeps a small number per text instead of a string. Equal texts
// are found by the address of their characters: the decoders hand out shared
// copies of the texts they repeat. The address lookup is bounded; once full
// it starts over, learning the texts in use from then on (the table keeps
// every text it holds alive, so an address it knows never changes meaning).
class text_table
{
public:
    std::uint32_t slot(const QString& text);
    const QString& at(std::uint32_t slot) const { return texts_[slot]; }
    std::size_t size() const { return texts_.size(); }
    void clear();

private:
    std::vector<QString> texts_;
    AddressSlots slots_;
};

} // namespace decitems
