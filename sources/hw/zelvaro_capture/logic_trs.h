#pragma once

#include <cstdint>
#include <type_traits>

namespace hw {

// One record of a device's capture stream: the levels of the channels of one
// capture group and the samples since the previous record of that group.
// W and D follow the device's record format (KT 8/8, PA2 and PE6 8/32,
// RM3 16/8, RM5 16/32, VT7G 64/32).
template <typename W, typename D>
struct logic_trs
{
    static_assert(std::is_unsigned_v<W> && std::is_unsigned_v<D>, "record fields are unsigned");
    using word_t = W;
    using delay_t = D;

    W word = 0;                  // bit b: level of the group's b-th channel
    D delay = 0;                 // samples since the previous record
    std::uint8_t is_trigger = 0; // non-zero on the record at which the trigger fired
};

} // namespace hw
