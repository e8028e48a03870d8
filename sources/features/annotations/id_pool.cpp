#include "features/annotations/id_pool.h"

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
    if (used_.erase(id) != 0 && id < scan_from_)
        released_.insert(id);
}

void id_pool::clear()
{
    used_.clear();
    released_.clear();
    scan_from_ = 1;
}

} // namespace annotations
