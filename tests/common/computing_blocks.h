#pragma once

// Time blocks with work to do: channel 0 of a workspace's capture changes
// `edges` times, every 10 samples, and `blocks` time blocks span it between
// two ordinary markers, each with every measure a block holds. Adding them
// asks their computations at once.

#include "features/annotations/manager.h"
#include "features/trs/manager.h"
#include "features/trs/store.h"
#include "highlevel/workspace/workspace_device.h"

#include <cstdint>
#include <utility>
#include <vector>

inline void fill_computing_blocks(Workspace_device& device, std::int64_t edges, std::size_t blocks)
{
    trs::manager& store = device.get_trs_manager();
    store.reset(store.get_sampling_period(), trs::manager::all_channels);
    trs::store& first = *store.get_channel_store(0).transitions;
    for (std::int64_t i = 0; i <= edges; ++i)
        first.add(static_cast<std::uint64_t>(i * 10), static_cast<int>(i & 1));
    for (std::uint64_t c = 0; c < store.channels_count(); ++c)
        store.get_channel_store(c).transitions->set_end(static_cast<std::uint64_t>(edges * 10 + 10), 0);

    annotations::manager& notes = device.get_annotations();
    annotations::markers& markers = notes.get_markers();
    const qint64 start = markers.add_marker(annotations::marker_ordinary);
    const qint64 end = markers.add_marker(annotations::marker_ordinary);
    markers.move_marker(end, edges * 10, annotations::markers::no_channel, 1.0, false, false, -1, -1);
    std::vector<std::pair<std::uint32_t, std::uint8_t>> every_measure;
    for (std::uint32_t kind = 0; kind < annotations::measure_kinds_count; ++kind)
        every_measure.emplace_back(kind, 0);
    annotations::tb_manager& list = notes.get_timeblocks();
    for (std::size_t i = 0; i < blocks; ++i)
        list.get_timeblock(list.add_timeblock(start, end, 0))->add_measures(every_measure);
}
