/*
 * Keeps the ids in use, the scan point and the free ids below it in step. Taking prefers a
 * released id over moving the scan point; an id claimed at or above that point is only marked as
 * used, and a later take steps over it.
 */
#include "features/annotations/id_pool.h"

#include <algorithm>
#include <functional>
#include <iterator>

namespace annotations {

qint64 id_pool::take()
{
    qint64 id = 0;
    if (!released_.empty()) {
        id = *released_.begin();
        released_.erase(released_.begin());
    } else {
        while (used_.count(scan_from_) != 0)
            ++scan_from_;
        id = scan_from_++;
    }
    used_.insert(id);
    return id;
}

bool id_pool::claim(qint64 id)
{
    if (id <= 0 || !used_.insert(id).second)
        return false;
    if (id < scan_from_)
        released_.erase(id);
    return true;
}

void id_pool::release(qint64 id)
{
    if (used_.erase(id) == 0)
        return;
    if (id == scan_from_ - 1) {
        // The scan point moves down past the id and the free ones under it.
        --scan_from_;
        // With 1 to 5 taken and 3 and 4 released, releasing 5 brings the scan point from 6 down to
        // 3 and empties released_.
        while (!released_.empty() && *released_.rbegin() == scan_from_ - 1) {
            released_.erase(std::prev(released_.end()));
            --scan_from_;
        }
    } else if (id < scan_from_) {
        released_.insert(id);
    }
}

void id_pool::release(std::vector<qint64> ids)
{
    std::sort(ids.begin(), ids.end(), std::greater<qint64>());
    for (const qint64 id : ids)
        release(id);
}

void id_pool::clear()
{
    used_.clear();
    released_.clear();
    scan_from_ = 1;
}

} // namespace annotations
