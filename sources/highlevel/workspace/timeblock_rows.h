#pragma once

// The measure rows of every channel's time blocks (measure_stack), laid out
// once per change of the blocks, their measures or the markers, and read by
// every paint: a paint asks for the blocks of the samples on screen only.

#include <QtGlobal>

#include <cstdint>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace annotations {
class manager;
}

class TimeblockRows
{
public:
    // A laid-out block: its index in the time-block list, the samples of its
    // markers in order, its rows and its number of measures.
    struct block_rows
    {
        quint64 index = 0;
        qint64 first_sample = 0;
        qint64 last_sample = 0;
        int row_end = 0;
        int measures = 0;
    };

    // Rows of a channel's stack, counted from its top: a block takes those
    // from row_end - measures on, up to row_end (not included).
    struct row_window
    {
        int first = 0;
        int last = std::numeric_limits<int>::max();
    };

    // Each call lays the rows out again first when the annotations changed
    // since the last layout.
    // The largest number of measure rows a channel's blocks take at once.
    int max_rows(annotations::manager& notes, quint64 channel);
    // The row just past the block's measures in its channel's stack; 0 for a
    // block without both markers.
    int row_end(annotations::manager& notes, quint64 index);
    // The channel's blocks that reach into the samples [first, last], in
    // list order; of them only those whose rows end past rows.first and
    // begin at rows.last at the latest: a paint reads the rows on screen
    // only, however deep thousands of blocks over the same samples stack.
    std::vector<block_rows> blocks_between(annotations::manager& notes, quint64 channel, qint64 first,
                                           qint64 last, row_window rows);
    // How many layouts were made so far.
    std::uint64_t layouts() const;

private:
    struct channel_rows
    {
        int max_rows = 0;
        // Sorted by first sample.
        std::vector<block_rows> blocks;
        // Largest last sample of each node of a binary tree over `blocks`
        // (node 1 the root, node n's children 2n and 2n + 1, leaves from
        // `leaves` on): finds the blocks reaching into a range without
        // walking the others.
        std::vector<qint64> reach;
        std::size_t leaves = 0;
    };

    void update_locked(annotations::manager& notes);
    void lay_out_locked(annotations::manager& notes);
    static void index_channel(channel_rows& rows);
    static void collect(const channel_rows& rows, std::size_t node, std::size_t begin, std::size_t width,
                        std::size_t end, qint64 first, row_window window, std::vector<block_rows>& found);

    mutable std::mutex mutex_;
    bool laid_out_ = false;
    std::uint64_t revision_ = 0;
    std::uint64_t layouts_ = 0;
    std::unordered_map<quint64, channel_rows> channels_;
    // Per index of the time-block list.
    std::vector<int> row_ends_;
};
