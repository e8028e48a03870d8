#pragma once

#include "features/trs/iterator.h"
#include "features/trs/tr.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace script {

// The transitions a script's cursor on one channel will step to next, read
// in one go: a script walks a channel one transition per call, and each
// step of the cursor on its own takes the store's lock and finds its place
// again. The transitions handed out are those the cursor would have given
// step by step at that moment (the read stops after the last transition
// held, as the cursor would answer it again). The cursor itself runs ahead
// of the script; whoever moves it or asks where it stands otherwise calls
// settle first, which puts it back where the script's steps left it.
// Belongs to the thread of the calls, one at a time.
class read_ahead
{
public:
    // The transition a next() of the cursor would give now.
    trs::tr next(trs::iterator& cursor)
    {
        if (taken_ < ahead_.size())
            return ahead_[taken_++];
        return read(cursor);
    }
    // True when the script has a transition read ahead still to come: a
    // transition follows the one it stands on.
    bool has_following() const { return taken_ > 0 && taken_ < ahead_.size(); }
    // Puts the cursor back where the script's steps left it.
    void settle(trs::iterator& cursor);
    // For a cursor about to be placed anew: nothing read ahead counts any more.
    void forget();

    // Transitions read in one go, from the first read on and after each
    // read that was used up.
    static constexpr std::size_t first_read = 16;
    static constexpr std::size_t longest_read = 256;

private:
    // Reads ahead once everything read before was handed out; the first
    // transition read.
    trs::tr read(trs::iterator& cursor);

    // The cursor before the read; a copy, made outside any batch of steps.
    std::optional<trs::iterator> before_;
    std::vector<trs::tr> ahead_;
    std::size_t taken_ = 0;
    std::size_t read_size_ = first_read;
};

} // namespace script
