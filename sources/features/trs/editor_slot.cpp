/*
 * Lays user-made level edits over a captured channel and, on request, bakes them into the
 * channel's store. Edits change a sorted list of entries under the overlay's mutex, and each
 * committed edit puts a copy of that list into the undo history before and after the change.
 * Applying takes a copy of the list, walks it alongside the captured transitions to build a new
 * store, swaps that in under the channel's mutex and then empties the list. This runs on the
 * caller's thread or on one worker, and both end by clearing the busy flag and notifying the
 * semaphore.
 */
#include "features/trs/editor_slot.h"

#include "features/trs/iterator.h"
#include "features/trs/store.h"
#include "vel_cpp/utils/undo_redo.h"
#include "vel_cpp/utils/vel_assert.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <QDebug>

#include <algorithm>
#include <stdexcept>

namespace trs::editor {

namespace {

// The channel with the overlay painted over it, ending at range_end. Captured
// transitions inside a painted span are dropped; outside it they are kept.
store merge(const store& captured, const std::vector<ovtrs>& overlay, std::int64_t range_end)
{
    store result;
    iterator walker(&captured);
    walker.reset(0, 10.0, 0);
    const tr first = walker.next();
    const bool has_captured = first.level <= 1;
    // An empty channel counts as a constant low one.
    std::uint8_t captured_level = has_captured ? first.level : 0;
    const std::int64_t first_sample = has_captured ? first.sample : 0;

    result.set_end(first_sample, captured_level);
    std::uint8_t written = captured_level;
    std::int64_t written_sample = first_sample;
    auto write = [&](std::int64_t sample, std::uint8_t level) {
        // Keeps the output from running backwards: an entry before the first captured sample lands
        // on that sample. The inner max keeps the upper bound from falling below the lower one,
        // which std::clamp requires.
        sample = std::clamp(sample, written_sample, std::max(written_sample, range_end));
        result.add(static_cast<std::uint64_t>(sample), level);
        written = level;
        written_sample = sample;
    };

    bool painted = false;
    std::size_t k = 0;
    auto apply_entry = [&](const ovtrs& entry) {
        painted = entry.level <= 1;
        const std::uint8_t level = painted ? entry.level : captured_level;
        // An entry that leaves the level as it is adds no transition. With a low capture rising at
        // 150 and high painted over 100 to 200, the entry at 200 returns to a captured level that
        // is high by then, so only the rise at 100 is written.
        if (level != written)
            write(entry.sample, level);
    };

    bool more = has_captured && !first.last;
    while (more) {
        const tr at = walker.next();
        more = !at.last;
        // The final transition below marks the range end.
        if (at.sample >= range_end)
            break;
        // Entries strictly before the captured transition go first, while captured_level still
        // holds the level valid at their samples.
        while (k < overlay.size() && overlay[k].sample < at.sample)
            apply_entry(overlay[k++]);
        // Tracked even under paint, so that the entry ending a span resumes at the current
        // captured level. An entry on this very sample is applied in a later pass and so sees the
        // new level too.
        captured_level = at.level;
        // An entry on the same sample decides the level from there on.
        const bool entry_here = k < overlay.size() && overlay[k].sample == at.sample;
        if (!painted && !entry_here)
            write(at.sample, at.level);
    }
    while (k < overlay.size() && overlay[k].sample <= range_end)
        apply_entry(overlay[k++]);
    // Repeats the last level, so this marks where the data ends and not a flip.
    write(range_end, written);
    return result;
}

} // namespace

channel_slot::channel_slot(std::int64_t range_end, channel_store_t channel, undo_redo* history,
                           vel::semaphore* done)
    : range_end_(std::max<std::int64_t>(range_end, 0)), channel_(channel), history_(history), done_(done),
      overlay_(std::make_shared<overlay_state>())
{
    VEL_ASSERT(channel_.mutex != nullptr && channel_.transitions != nullptr);
    VEL_ASSERT(history_ != nullptr && done_ != nullptr);
    // The callback holds the state weakly, so an undo step run after the slot is gone does
    // nothing. It locks the overlay's mutex itself and must not be called with that mutex held.
    restore_cb = [state = std::weak_ptr<overlay_state>(overlay_)](std::vector<ovtrs> entries) {
        if (const auto alive = state.lock()) {
            std::lock_guard<std::mutex> lock(alive->mutex);
            alive->entries = std::move(entries);
        }
    };
}

channel_slot::~channel_slot()
{
    // The worker uses this object, and destroying a std::thread that is still joinable would end
    // the program.
    if (worker_.joinable())
        worker_.join();
}

ovtrs channel_slot::find_nearest(std::int64_t sample) const
{
    std::lock_guard<std::mutex> lock(overlay_->mutex);
    const std::vector<ovtrs>& entries = overlay_->entries;
    if (entries.empty())
        return ovtrs{0, level_none};
    // With entries at 10, 20 and 30, sample 20 gives the entry at 10 and sample 25 the one at 20.
    for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
        if (entries[i].sample < sample && entries[i + 1].sample >= sample)
            return entries[i];
    }
    return entries.back();
}

ovtrs channel_slot::at(std::int32_t index) const
{
    std::lock_guard<std::mutex> lock(overlay_->mutex);
    if (index < 0 || static_cast<std::size_t>(index) >= overlay_->entries.size())
        throw std::out_of_range("trs::editor::channel_slot::at");
    return overlay_->entries[static_cast<std::size_t>(index)];
}

std::size_t channel_slot::size() const
{
    std::lock_guard<std::mutex> lock(overlay_->mutex);
    return overlay_->entries.size();
}

std::vector<ovtrs> channel_slot::get_overlay() const
{
    std::lock_guard<std::mutex> lock(overlay_->mutex);
    return overlay_->entries;
}

void channel_slot::clear()
{
    // Records no undo step; a caller that wants the clearing undoable has to record around it.
    std::lock_guard<std::mutex> lock(overlay_->mutex);
    overlay_->entries.clear();
}

std::int64_t channel_slot::move_transition(std::uint32_t index, std::int64_t sample, bool commit,
                                           bool move_following)
{
    std::lock_guard<std::mutex> lock(overlay_->mutex);
    std::vector<ovtrs>& entries = overlay_->entries;
    if (index >= entries.size())
        throw std::out_of_range("trs::editor::channel_slot::move_transition");
    // Comes after the index check, so a bad index leaves no unpaired step in the history.
    if (commit)
        record_step_locked(undo_redo::op_before);

    // Entries stay in strictly ascending order. With entries at 10, 20 and 30, moving the middle
    // one alone to 5 lands it on 11, and to 35 on 29. With move_following, 35 is kept and the last
    // entry shifts by the same 15 to 45.
    std::int64_t landing = std::clamp<std::int64_t>(sample, 0, range_end_);
    if (index > 0 && landing <= entries[index - 1].sample)
        landing = entries[index - 1].sample + 1;

    if (move_following) {
        if (!commit)
            return landing;
        const std::int64_t shift = landing - entries[index].sample;
        for (std::size_t i = index; i < entries.size(); ++i)
            entries[i].sample += shift;
    } else {
        if (index + 1 < entries.size() && entries[index + 1].sample <= landing)
            landing = entries[index + 1].sample - 1;
        if (!commit)
            return landing;
        entries[index].sample = landing;
    }
    record_step_locked(undo_redo::op_after);
    return landing;
}

void channel_slot::set_level(ovtrs level, std::int64_t length)
{
    std::lock_guard<std::mutex> lock(overlay_->mutex);
    std::vector<ovtrs>& entries = overlay_->entries;
    record_step_locked(undo_redo::op_before);

    const std::int64_t span_end = level.sample + length;
    std::uint8_t level_before = level_none;
    std::size_t position = 0;
    if (entries.empty()) {
        entries.push_back(level);
        position = 1;
    } else {
        // Finds the first entry at or after the painted start; i equals the size when the start
        // lies beyond the last one.
        std::size_t i = 0;
        for (; i < entries.size(); ++i) {
            const std::int64_t from = i == 0 ? 0 : entries[i - 1].sample;
            if (from <= level.sample && level.sample <= entries[i].sample)
                break;
        }
        level_before = i == 0 ? level_none : entries[i - 1].level;
        position = i;
        // When the level already applies there, no entry is needed and the earlier span simply
        // grows.
        if (level.level != level_before) {
            entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(position), level);
            ++position;
        }
        // Swallows the entries the span covers; level_before ends as the level of the last one
        // removed, which is what has to hold again after the span.
        while (position < entries.size() && entries[position].sample <= span_end) {
            level_before = entries[position].level;
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(position));
        }
    }
    // Closes the span unless the same level continues. Painting 0 over 150 to 250 on {100, 1},
    // {200, 3} gives {100, 1}, {150, 0}, {250, 3}.
    if (level_before != level.level)
        entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(position),
                       ovtrs{span_end, level_before});

    record_step_locked(undo_redo::op_after);
}

void channel_slot::record_step(std::uint32_t op)
{
    std::lock_guard<std::mutex> lock(overlay_->mutex);
    record_step_locked(op);
}

void channel_slot::record_step_locked(std::uint32_t op)
{
    // The caller holds the overlay's mutex. The step owns a full copy of the entries, so later
    // edits don't alter it.
    undo_redo::step current;
    current.restore = [restore = restore_cb, entries = overlay_->entries]() { restore(entries); };
    current.op = op;
    history_->record(std::move(current));
}

void channel_slot::apply()
{
    // Working on a copy leaves the overlay's mutex free during the merge. An empty overlay leaves
    // the store alone but still signals completion.
    std::vector<ovtrs> entries = get_overlay();
    if (!entries.empty()) {
        // The channel's mutex keeps the resizer and other merges out; the
        // store's own mutex, taken by the swap, keeps the readers out.
        {
            std::lock_guard<std::mutex> lock(*channel_.mutex);
            store merged = merge(*channel_.transitions, entries, range_end_);
            merged.set_rescaled(true);
            channel_.transitions->swap_contents(merged);
        }
        clear();
    }
    // Cleared before the notify, so that a woken waiter finds the slot idle.
    busy_.store(false);
    done_->notify();
}

void channel_slot::start_apply()
{
    // Assigning to a joinable std::thread would end the program, so an earlier merge is waited for
    // here, blocking the caller.
    if (worker_.joinable())
        worker_.join();
    // Set before the thread exists, so that the caller can't see an idle slot between the start
    // and the worker's first step.
    busy_.store(true);
    worker_ = std::thread([this] {
        try {
            apply();
        } catch (const std::exception& error) {
            // An exception leaving the thread function would end the program. The flag and
            // semaphore are handled again here because apply didn't reach them; if the merge
            // itself threw, store and overlay are as they were.
            qWarning() << "Overlay merge failed:" << error.what();
            busy_.store(false);
            done_->notify();
        }
    });
}

} // namespace trs::editor
