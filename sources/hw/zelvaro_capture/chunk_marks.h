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

// The changes of one chunk of a capture group's records, marked once for all
// the group's channels: the sample each record reaches, and per channel one
// mask per block of 64 records whose bit i is set when the channel changes
// at record i of the block. The channels' stores are then written from them,
// a share of the channels at a time, by as many threads as share them.
template <typename R>
class chunk_marks
{
public:
    // Sized for chunks of up to chunk_records records: marking them
    // allocates nothing (a larger chunk makes room once).
    chunk_marks(std::size_t channel_count, std::size_t chunk_records);

    chunk_marks(const chunk_marks&) = delete;
    chunk_marks& operator=(const chunk_marks&) = delete;

    // Walks the records from position, with the channels' levels (bit k for
    // channel k), up to sample_limit: a record that crosses the limit ends
    // every channel exactly there, and the records after it are dropped.
    void mark(const std::vector<R>& records, std::int64_t sample_limit, std::int64_t position,
              std::uint64_t levels);
    // Appends the changes of the channels [first, end) to their stores
    // (channel k's store is stores[k]) and moves their ends to position().
    // Stops at the first store that fails, but for a store that refuses a
    // change out of order (std::invalid_argument), which is left as it was:
    // the other channels are written, then that refusal is raised.
    void write(const std::vector<trs::store*>& stores, std::size_t first, std::size_t end) const;

    // The sample every channel reached, and their levels there.
    std::int64_t position() const { return position_; }
    std::uint64_t levels() const { return levels_after_; }

private:
    std::size_t channel_count_;
    trs::flip_samples reached_;
    // Channel k's block b at k * mask_stride_ + b.
    std::vector<std::uint64_t> change_masks_;
    std::size_t mask_stride_ = 0;
    std::size_t blocks_ = 0;
    std::int64_t position_ = 0;
    std::uint64_t levels_before_ = 0;
    std::uint64_t levels_after_ = 0;
};

extern template class chunk_marks<logic_trs<std::uint8_t, std::uint8_t>>;
extern template class chunk_marks<logic_trs<std::uint8_t, std::uint32_t>>;
extern template class chunk_marks<logic_trs<std::uint16_t, std::uint8_t>>;
extern template class chunk_marks<logic_trs<std::uint16_t, std::uint32_t>>;
extern template class chunk_marks<logic_trs<std::uint64_t, std::uint32_t>>;

} // namespace hw
