#include "features/scripting/decoder/read_ahead.h"

#include "features/trs/iterator_batch.h"

#include <algorithm>

namespace script {

trs::tr read_ahead::read(trs::iterator& cursor)
{
    // Everything read was handed out: the cursor stands where the script does.
    if (!ahead_.empty())
        read_size_ = std::min(read_size_ * 2, longest_read);
    ahead_.clear();
    taken_ = 0;
    before_ = cursor;
    trs::iterator* const one = &cursor;
    const trs::iterator_batch batch(&one, 1);
    while (ahead_.size() < read_size_) {
        const trs::tr step = cursor.next();
        ahead_.push_back(step);
        // The cursor would answer the last transition again.
        if (step.last)
            break;
    }
    return ahead_[taken_++];
}

void read_ahead::settle(trs::iterator& cursor)
{
    if (taken_ >= ahead_.size())
        return;
    if (before_) {
        cursor = *before_;
        trs::iterator* const one = &cursor;
        const trs::iterator_batch batch(&one, 1);
        for (std::size_t i = 0; i < taken_; ++i)
            cursor.next();
    }
    forget();
}

void read_ahead::forget()
{
    before_.reset();
    ahead_.clear();
    taken_ = 0;
    read_size_ = first_read;
}

} // namespace script
