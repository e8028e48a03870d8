/*
 * Builds control words, packs channel bits into level words and compares program words.
 */
#include "features/oci/oci_word.h"

namespace oci {

word control_word(command cmd, std::uint64_t loop_count)
{
    word w;
    w.cmd = cmd;
    w.loop_count = loop_count;
    return w;
}

levels_t levels_of(const std::bitset<128>& bits)
{
    levels_t levels = {};
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i]) {
            // Channel 37, for example, is bit 5 of levels[1].
            levels[i / 32] |= 1u << (i % 32);
        }
    }
    return levels;
}

bool operator==(const word& a, const word& b)
{
    // Compared field by field because the struct has padding bytes whose content is not defined.
    return a.cmd == b.cmd && a.hold == b.hold && a.scaled == b.scaled && a.levels == b.levels &&
           a.loop_level == b.loop_level && a.loop_count == b.loop_count;
}

} // namespace oci
