#pragma once

#include "features/trs/channel_store.h"

#include <cstdint>
#include <vector>

namespace trs {

class store;

// Cuts or extends every channel of a transitions manager to a new number of
// samples. Each channel is rewritten in place, over its own chunks, and only a
// few channels at a time: a resize needs hardly more memory than the channels
// already hold, however large the capture.
class resizer
{
public:
    // At most this many channels are rewritten at once (fewer on a machine
    // with fewer cores).
    static constexpr unsigned most_threads = 8;

    explicit resizer(std::vector<channel_store_t> channels);

    // new_samples_count must be at least 0. Each channel is rewritten under its
    // channel mutex and its store's locks: readers wait for it and then see the
    // new channel. The first failure is rethrown once every channel is done.
    void resize(std::int64_t new_samples_count, bool rescaled);

    // One channel (exposed for the tests).
    static void resize_channel(store& channel, std::int64_t new_samples_count, bool rescaled);

private:
    class in_place;

    std::vector<channel_store_t> channels_;
};

} // namespace trs
