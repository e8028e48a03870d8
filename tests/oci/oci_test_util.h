/*
 * Replays device words in memory, so that tests can compare what is played instead of how it is
 * encoded. Loops are followed through two marks: a loop_level on the first word of a block and a
 * loop_end, with the count, behind it.
 */
#pragma once

#include "features/oci/oci_word.h"

#include <cstdint>
#include <vector>

namespace oci_test {

// The holds of the puthold words in the order the device plays them, loops
// unrolled; a loop without end is played endless_plays times.
inline std::vector<std::int64_t> played(const std::vector<oci::word>& program,
                                        std::uint64_t endless_plays = 2)
{
    struct open_loop
    {
        std::size_t start;
        std::uint64_t remaining;
        bool counted;
    };
    std::vector<std::int64_t> holds;
    std::vector<open_loop> loops;
    // Set after a jump back, so that the start word does not open its loop a second time.
    bool jumped = false;
    for (std::size_t pc = 0; pc < program.size(); ++pc) {
        const oci::word& w = program[pc];
        if (w.loop_level != oci::no_loop && !jumped) {
            loops.push_back({pc, 0, false});
        }
        jumped = false;
        if (w.cmd == oci::command::end) {
            break;
        }
        if (w.cmd == oci::command::puthold) {
            holds.push_back(w.hold);
        }
        if (w.cmd == oci::command::loop_end) {
            open_loop& current = loops.back();
            // The count is known only at the loop_end and includes the round just played: 23 means
            // 22 jumps back. Entering the loop again from an outer one counts afresh.
            if (!current.counted) {
                current.remaining = w.loop_count == 0 ? endless_plays : w.loop_count;
                current.counted = true;
            }
            if (--current.remaining > 0) {
                // The loop's ++pc then lands on the start word, even for start 0, where the
                // unsigned value wraps around and back.
                pc = current.start - 1;
                jumped = true;
            } else {
                loops.pop_back();
            }
        }
    }
    return holds;
}

// Words between consecutive loop starts, and before the first one.
inline std::vector<std::size_t> marker_gaps(const std::vector<oci::word>& program)
{
    std::vector<std::size_t> gaps;
    std::size_t since = 0;
    for (const oci::word& w : program) {
        if (w.loop_level != oci::no_loop) {
            gaps.push_back(since);
            since = 0;
            continue;
        }
        ++since;
    }
    return gaps;
}

inline oci::levels_t levels(std::uint32_t low_word)
{
    return oci::levels_t{low_word, 0, 0, 0};
}

} // namespace oci_test
