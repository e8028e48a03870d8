#pragma once

// How the measures of a channel's time blocks stack under the channel: a
// block's measure rows sit on top of those of every block still open where
// it starts, and a closed block keeps its rows while a later one sits above
// it.

#include <QtGlobal>

#include <vector>

namespace measure_stack {

struct span
{
    int block;     // index of the time block
    qint64 first;  // sample of its first marker
    qint64 second; // sample of its second marker
    int measures;  // number of measures of the block
};

// The largest number of rows the spans take at once; 0 without spans.
int max_rows(const std::vector<span>& spans);
// The row just past block's measures, counted from the channel's first
// measure row; without an event of that block the last sum, 0 without spans.
int row_end(const std::vector<span>& spans, int block);

} // namespace measure_stack
