#pragma once

#include <QtGlobal>

#include <cstddef>
#include <set>
#include <unordered_set>
#include <vector>

namespace annotations {

// Positive ids handed out smallest first without searching the ids in use:
// the scan point only moves up past ids in use, and an id given back below it
// waits in an ordered set. Taking an id is amortised O(log n) however many
// are in use, so a file of many markers or time blocks opens in linear time.
class id_pool
{
public:
    // The smallest positive id not in use, which is then in use.
    qint64 take();
    // Puts a stored id in use; false for an id not positive or already in use.
    bool claim(qint64 id);
    // An id no longer in use; an id not in use is ignored.
    void release(qint64 id);
    // Many ids at once, the highest first: ids at the top of those handed
    // out cost no bookkeeping, so emptying a long list stays cheap.
    void release(std::vector<qint64> ids);
    void clear();
    bool in_use(qint64 id) const { return used_.count(id) != 0; }
    std::size_t size() const { return used_.size(); }

private:
    std::unordered_set<qint64> used_;
    // Every free id below scan_from_.
    std::set<qint64> released_;
    qint64 scan_from_ = 1;
};

} // namespace annotations
