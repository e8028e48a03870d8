#pragma once

#include "features/trs/flip_samples.h"
#include "hw/zelvaro_capture/logic_trs.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trs {
class store;
} // namespace trs

namespace hw {

// The conversion of a share of a capture group's channels: the bits
// [first_bit, first_bit + stores.size()) of the record words, channel k of
// the share going to stores[k]. Each chunk of records is walked from the
// share's own position and levels, its changes marked once for all the
// share's channels, then written into their stores, one lock each.
//
// A share holds everything it writes, so that the shares of a group are
// converted by threads of their own that never wait for one another. All
// shares walk the same records, so they reach the same position.
template <typename R>
class share_conversion
{
public:
    // Sized for chunks of up to chunk_records records: no allocation while
    // capturing (a larger chunk makes room once).
    share_conversion(std::vector<trs::store*> stores, std::size_t first_bit, std::size_t chunk_records);

    share_conversion(const share_conversion&) = delete;
    share_conversion& operator=(const share_conversion&) = delete;

    // Back to sample 0 with every level low, as at the start of a capture.
    void reset();
    // Converts the records up to sample_limit, each channel's transitions
    // appended to its store and its end moved to the position reached.
    // When a store fails (no memory), the position and levels still move
    // on, so that the next chunk's transitions keep their samples; what
    // the store lost is reported by the exception.
    void convert(const std::vector<R>& records, std::int64_t sample_limit);

    // The sample every channel of the share has reached.
    std::int64_t position() const { return position_; }

private:
    // What marking a chunk's changes reached: the blocks of 64 records
    // marked, the sample every channel got to, and the channels' levels there.
    struct marked_t
    {
        std::size_t blocks;
        std::int64_t position;
        std::uint64_t last_word;
    };
    // Walks the records from the share's position and levels up to the
    // sample limit: the sample each record reaches goes to reached_, the
    // changes of each channel to change_masks_.
    marked_t mark_changes(const std::vector<R>& records, std::int64_t sample_limit);
    // Hands the marked changes to the stores; before holds the levels the
    // chunk started from.
    void write_channels(const marked_t& marked, std::uint64_t before);

    std::vector<trs::store*> stores_;
    std::size_t first_bit_;
    std::size_t end_bit_;
    std::int64_t position_ = 0;
    // The level of every channel of the share at its last change, at the
    // channel's bit of the record word.
    std::uint64_t last_word_ = 0;

    // The chunk being converted: the sample each record reaches, and per
    // channel one mask per block of 64 records whose bit i is set when the
    // channel changes at record i of the block (the share's channel k's
    // block b at k * mask_stride_ + b).
    trs::flip_samples reached_;
    std::vector<std::uint64_t> change_masks_;
    std::size_t mask_stride_ = 0;
};

extern template class share_conversion<logic_trs<std::uint8_t, std::uint8_t>>;
extern template class share_conversion<logic_trs<std::uint8_t, std::uint32_t>>;
extern template class share_conversion<logic_trs<std::uint16_t, std::uint8_t>>;
extern template class share_conversion<logic_trs<std::uint16_t, std::uint32_t>>;
extern template class share_conversion<logic_trs<std::uint64_t, std::uint32_t>>;

} // namespace hw
