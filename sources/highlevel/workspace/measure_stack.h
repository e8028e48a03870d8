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

// The rows of every span of one channel, in one sort and one sweep.
struct rows
{
    // The largest number of rows the spans take at once; 0 without spans.
    int max_rows = 0;
    // Per span, in the order given: the row just past its measures,
    // counted from the channel's first measure row.
    std::vector<int> row_end;
};
rows layout(const std::vector<span>& spans);

// The largest number of rows the spans take at once; 0 without spans.
int max_rows(const std::vector<span>& spans);
// The row just past block's measures, counted from the channel's first
// measure row; 0 for a block without a span.
int row_end(const std::vector<span>& spans, int block);

} // namespace measure_stack
