#pragma once

#include "features/trs/channel_store.h"
#include "features/trs/tr.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class undo_redo;

namespace vel {
class semaphore;
}

namespace trs::editor {

// One overlay transition: from `sample` on the channel has `level`; level 3
// means that the captured signal applies again.
struct ovtrs
{
    std::int64_t sample = 0;
    std::uint8_t level = level_none;
};

inline bool operator==(const ovtrs& a, const ovtrs& b)
{
    return a.sample == b.sample && a.level == b.level;
}

// The signal editor's overlay on one channel. Edits collect in the overlay,
// each recording a before/after pair in the shared undo history; `apply`
// merges the overlay into the channel's store.
class channel_slot
{
public:
    channel_slot(std::int64_t range_end, channel_store_t channel, undo_redo* history, vel::semaphore* done);
    // Waits for a merge started with start_apply.
    ~channel_slot();
    channel_slot(const channel_slot&) = delete;
    channel_slot& operator=(const channel_slot&) = delete;

    std::int64_t get_range_end() const { return range_end_; }

    // The entry below `sample` whose successor is not below it; the last entry
    // otherwise; {0, 3} for an empty overlay.
    ovtrs find_nearest(std::int64_t sample) const;
    ovtrs at(std::int32_t index) const;
    std::size_t size() const;
    std::vector<ovtrs> get_overlay() const;
    // Drops every edit without touching the channel.
    void clear();

    // Where entry `index` lands when moved to `sample`; with commit the move is
    // made and recorded. move_following shifts every later entry as well.
    std::int64_t move_transition(std::uint32_t index, std::int64_t sample, bool commit, bool move_following);
    // Paints `level.level` over level.sample .. level.sample + length.
    void set_level(ovtrs level, std::int64_t length);

    // Merges the overlay into the channel's store on the calling thread, then
    // empties the overlay, clears the busy flag and notifies the done semaphore.
    void apply();
    // The same on the slot's own thread; the busy flag is set until it ends.
    void start_apply();
    bool is_busy() const { return busy_.load(); }

    // Appends one undo step holding the overlay as it is now.
    void record_step(std::uint32_t op);

private:
    // Shared with the undo steps, which may outlive the slot.
    struct overlay_state
    {
        std::mutex mutex;
        std::vector<ovtrs> entries;
    };

    void record_step_locked(std::uint32_t op);

    const std::int64_t range_end_;
    channel_store_t channel_;
    std::atomic<bool> busy_{false};
    undo_redo* history_;
    vel::semaphore* done_;
    std::shared_ptr<overlay_state> overlay_;
    std::function<void(std::vector<ovtrs>)> restore_cb;
    std::thread worker_;
};

} // namespace trs::editor
