#include "highlevel/workspace/measure_stack.h"

#include <algorithm>
#include <cstddef>
#include <tuple>

namespace measure_stack {
namespace {

// Each span makes two events, in this order: an opening one at its first
// marker and a closing one at its second (+n then -n), or -n then +n when
// the markers lie the other way round. `order` is that making order.
struct event
{
    qint64 sample;
    int delta;
    std::size_t order;
};

// By sample, then by delta; among equal ones the event made later first.
bool before(const event& a, const event& b)
{
    return std::tie(a.sample, a.delta, b.order) < std::tie(b.sample, b.delta, a.order);
}

} // namespace

rows layout(const std::vector<span>& spans)
{
    rows result;
    result.row_end.assign(spans.size(), 0);
    std::vector<event> events;
    events.reserve(2 * spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const span& s = spans[i];
        const int delta = s.first <= s.second ? s.measures : -s.measures;
        events.push_back({s.first, delta, 2 * i});
        events.push_back({s.second, -delta, 2 * i + 1});
    }
    std::sort(events.begin(), events.end(), before);

    // A span's first event in the sweep opens a slot on top of the stack,
    // with that event's delta; its second one closes the slot. Closed slots
    // leave the stack only from its top, so the rows in use (the sum of the
    // slots' deltas) keep a closed slot's rows while an open one lies above.
    enum class place : char { unopened, open, closed };
    std::vector<place> places(spans.size(), place::unopened);
    std::vector<int> opened_delta(spans.size(), 0);
    std::vector<std::size_t> stack;
    long long in_use = 0;
    long long most = 0;
    for (const event& e : events) {
        const std::size_t i = e.order / 2;
        const bool opening = places[i] == place::unopened;
        if (opening) {
            places[i] = place::open;
            opened_delta[i] = e.delta;
            stack.push_back(i);
            in_use += e.delta;
        } else {
            places[i] = place::closed;
        }
        while (!stack.empty() && places[stack.back()] == place::closed) {
            in_use -= opened_delta[stack.back()];
            stack.pop_back();
        }
        if (opening) {
            result.row_end[i] = static_cast<int>(in_use);
        }
        most = std::max(most, in_use);
    }
    // The sweep ends with an empty stack: the largest sum is never below 0.
    result.max_rows = static_cast<int>(most);
    return result;
}

int max_rows(const std::vector<span>& spans)
{
    return layout(spans).max_rows;
}

int row_end(const std::vector<span>& spans, int block)
{
    const auto found =
        std::find_if(spans.begin(), spans.end(), [block](const span& s) { return s.block == block; });
    if (found == spans.end()) {
        return 0;
    }
    return layout(spans).row_end[static_cast<std::size_t>(found - spans.begin())];
}

} // namespace measure_stack
