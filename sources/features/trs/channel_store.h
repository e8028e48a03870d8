#pragma once

#include <mutex>

namespace trs {

class store;

// One channel of a transitions manager as its writers see it: the channel's
// mutex (held by the resizer and the editor's merge while they rewrite the
// channel) and its store.
struct channel_store_t
{
    std::mutex* mutex = nullptr;
    store* transitions = nullptr;
};

} // namespace trs
