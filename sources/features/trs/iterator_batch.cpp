/*
 * Freezes a group of iterators on their stores. The constructor gathers the distinct stores, takes
 * each one's iteration lock shared, then lets every iterator record its store's size; the
 * destructor undoes both.
 */
#include "features/trs/iterator_batch.h"

#include "features/trs/iterator.h"
#include "features/trs/store.h"

#include <algorithm>
#include <functional>

namespace trs {

iterator_batch::iterator_batch(iterator* const* iterators, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        iterators_.append(iterators[i]);
        stores_.append(iterators[i]->store_);
    }
    std::sort(stores_.begin(), stores_.end(), std::less<const store*>());
    stores_.resize(static_cast<int>(std::unique(stores_.begin(), stores_.end()) - stores_.begin()));
    try {
        for (; locked_ < stores_.size(); ++locked_)
            stores_[locked_]->iteration_mutex_.lock_shared();
        for (iterator* each : iterators_)
            each->begin_batch();
    } catch (...) {
        // Unlocks just the stores counted in locked_; clearing the batch flag of an iterator that
        // had not begun yet changes nothing.
        end();
        throw;
    }
}

iterator_batch::~iterator_batch()
{
    end();
}

void iterator_batch::end()
{
    for (iterator* each : iterators_)
        each->end_batch();
    while (locked_ > 0)
        stores_[--locked_]->iteration_mutex_.unlock_shared();
}

} // namespace trs
