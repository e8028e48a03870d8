#include "highlevel/workspace/measure_stack.h"

#include <algorithm>
#include <climits>

namespace measure_stack {
namespace {

struct event
{
    qint64 sample;
    int block;
    int delta;
};

struct slot
{
    event opened;
    bool open;
};

// Ordered by sample, then by delta; an event goes before the first equal one.
std::vector<event> events_of(const std::vector<span>& spans)
{
    std::vector<event> events;
    const auto insert = [&events](const event& e) {
        const auto at = std::find_if(events.begin(), events.end(), [&e](const event& other) {
            return other.sample > e.sample || (other.sample == e.sample && other.delta >= e.delta);
        });
        events.insert(at, e);
    };
    for (const span& s : spans) {
        if (s.first <= s.second) {
            insert({s.first, s.block, s.measures});
            insert({s.second, s.block, -s.measures});
        } else {
            insert({s.first, s.block, -s.measures});
            insert({s.second, s.block, s.measures});
        }
    }
    return events;
}

// Walks the events; after each one calls visit(event, rows in use) until it
// returns false.
template <typename Visit>
void sweep(const std::vector<event>& events, Visit visit)
{
    std::vector<slot> stack;
    for (const event& e : events) {
        const auto same = std::find_if(stack.begin(), stack.end(),
                                       [&e](const slot& s) { return s.opened.block == e.block; });
        if (same != stack.end()) {
            same->open = false;
        } else {
            stack.push_back({e, true});
        }
        while (!stack.empty() && !stack.back().open) {
            stack.pop_back();
        }
        int rows = 0;
        for (const slot& s : stack) {
            rows += s.opened.delta;
        }
        if (!visit(e, rows)) {
            return;
        }
    }
}

} // namespace

int max_rows(const std::vector<span>& spans)
{
    const std::vector<event> events = events_of(spans);
    if (events.empty()) {
        return 0;
    }
    int best = INT_MIN;
    sweep(events, [&best](const event&, int rows) {
        best = std::max(best, rows);
        return true;
    });
    return best;
}

int row_end(const std::vector<span>& spans, int block)
{
    int result = 0;
    sweep(events_of(spans), [&result, block](const event& e, int rows) {
        result = rows;
        return e.block != block;
    });
    return result;
}

} // namespace measure_stack
