#include "highlevel/workspace/timeblock_rows.h"

#include "features/annotations/manager.h"
#include "highlevel/workspace/measure_stack.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

constexpr qint64 no_reach = std::numeric_limits<qint64>::min();

std::uint64_t revision_of(annotations::manager& notes)
{
    // Both only grow: their sum changes whenever one of them does.
    return notes.get_markers().revision() + notes.get_timeblocks().revision();
}

} // namespace

int TimeblockRows::max_rows(annotations::manager& notes, quint64 channel)
{
    std::lock_guard<std::mutex> lock(mutex_);
    update_locked(notes);
    const auto found = channels_.find(channel);
    return found == channels_.end() ? 0 : found->second.max_rows;
}

int TimeblockRows::row_end(annotations::manager& notes, quint64 index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    update_locked(notes);
    return index < row_ends_.size() ? row_ends_[static_cast<std::size_t>(index)] : 0;
}

std::vector<TimeblockRows::block_rows> TimeblockRows::blocks_between(annotations::manager& notes,
                                                                     quint64 channel, qint64 first,
                                                                     qint64 last, row_window rows)
{
    std::lock_guard<std::mutex> lock(mutex_);
    update_locked(notes);
    std::vector<block_rows> found;
    const auto laid = channels_.find(channel);
    if (laid == channels_.end() || laid->second.blocks.empty()) {
        return found;
    }
    const channel_rows& each = laid->second;
    // Blocks from this one on start after the range.
    const auto end =
        std::upper_bound(each.blocks.begin(), each.blocks.end(), last,
                         [](qint64 sample, const block_rows& b) { return sample < b.first_sample; });
    collect(each, 1, 0, each.leaves, static_cast<std::size_t>(end - each.blocks.begin()), first, rows, found);
    std::sort(found.begin(), found.end(),
              [](const block_rows& a, const block_rows& b) { return a.index < b.index; });
    return found;
}

std::uint64_t TimeblockRows::layouts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return layouts_;
}

void TimeblockRows::update_locked(annotations::manager& notes)
{
    // Read before the lists: a change made while they are read is laid out
    // by the next call.
    const std::uint64_t revision = revision_of(notes);
    if (laid_out_ && revision == revision_) {
        return;
    }
    lay_out_locked(notes);
    revision_ = revision;
    laid_out_ = true;
    ++layouts_;
}

void TimeblockRows::lay_out_locked(annotations::manager& notes)
{
    // The markers' samples by id; a lookup by id finds the first record of
    // an id, as the list's own lookup does.
    std::vector<std::pair<qint64, qint64>> samples;
    {
        const std::vector<annotations::marker> records = notes.get_markers().get_positions();
        samples.reserve(records.size());
        for (const annotations::marker& record : records) {
            samples.emplace_back(record.id, record.sample);
        }
    }
    std::stable_sort(samples.begin(), samples.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto sample_of = [&samples](qint64 id) -> const qint64* {
        const auto found =
            std::lower_bound(samples.begin(), samples.end(), id,
                             [](const auto& entry, qint64 wanted) { return entry.first < wanted; });
        return found != samples.end() && found->first == id ? &found->second : nullptr;
    };
    // The spans of each channel in list order; a block needs both markers.
    // The blocks are read in one step: a change made meanwhile is laid out
    // by the next call, which the change asks for.
    std::unordered_map<quint64, std::vector<measure_stack::span>> spans;
    const std::vector<annotations::tb_manager::layout_entry> entries =
        notes.get_timeblocks().layout_entries();
    row_ends_.assign(entries.size(), 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const annotations::timeblock::layout_keys& keys = entries[i].keys;
        const qint64* start = sample_of(keys.start_marker_id);
        const qint64* end = sample_of(keys.end_marker_id);
        if (keys.start_marker_id == -1 || keys.end_marker_id == -1 || start == nullptr || end == nullptr) {
            continue;
        }
        spans[entries[i].channel].push_back(
            {static_cast<int>(i), *start, *end, static_cast<int>(keys.measures)});
    }

    channels_.clear();
    for (const auto& [channel, channel_spans] : spans) {
        const measure_stack::rows laid = measure_stack::layout(channel_spans);
        channel_rows& rows = channels_[channel];
        rows.max_rows = laid.max_rows;
        rows.blocks.reserve(channel_spans.size());
        for (std::size_t k = 0; k < channel_spans.size(); ++k) {
            const measure_stack::span& s = channel_spans[k];
            const auto index = static_cast<std::size_t>(s.block);
            row_ends_[index] = laid.row_end[k];
            rows.blocks.push_back({static_cast<quint64>(index), std::min(s.first, s.second),
                                   std::max(s.first, s.second), laid.row_end[k], s.measures});
        }
        index_channel(rows);
    }
}

void TimeblockRows::index_channel(channel_rows& rows)
{
    std::sort(rows.blocks.begin(), rows.blocks.end(),
              [](const block_rows& a, const block_rows& b) { return a.first_sample < b.first_sample; });
    rows.leaves = 1;
    while (rows.leaves < rows.blocks.size()) {
        rows.leaves *= 2;
    }
    rows.reach.assign(2 * rows.leaves, no_reach);
    for (std::size_t i = 0; i < rows.blocks.size(); ++i) {
        rows.reach[rows.leaves + i] = rows.blocks[i].last_sample;
    }
    for (std::size_t node = rows.leaves - 1; node >= 1; --node) {
        rows.reach[node] = std::max(rows.reach[2 * node], rows.reach[2 * node + 1]);
    }
}

// Appends the blocks under `node` (the `width` blocks from `begin` on) placed
// before `end` whose last sample is at least `first` and whose rows reach
// into the window; a node none of whose blocks reaches `first` is skipped
// whole.
void TimeblockRows::collect(const channel_rows& rows, std::size_t node, std::size_t begin, std::size_t width,
                            std::size_t end, qint64 first, row_window window, std::vector<block_rows>& found)
{
    if (begin >= end || rows.reach[node] < first) {
        return;
    }
    if (width == 1) {
        const block_rows& block = rows.blocks[begin];
        if (block.row_end > window.first && block.row_end - block.measures <= window.last) {
            found.push_back(block);
        }
        return;
    }
    collect(rows, 2 * node, begin, width / 2, end, first, window, found);
    collect(rows, 2 * node + 1, begin + width / 2, width / 2, end, first, window, found);
}
