#pragma once

#include "features/trs/channel_store.h"

#include <cstdint>
#include <vector>

namespace trs {

// Cuts or extends every channel of a transitions manager to a new number of
// samples, one thread per channel.
class resizer
{
public:
    explicit resizer(std::vector<channel_store_t> channels);

    // new_samples_count must be at least 0. Each channel is rebuilt aside and
    // then swapped in, so readers see either the old or the new channel.
    void resize(std::int64_t new_samples_count, bool rescaled);

    // The rebuilt content of one channel (exposed for the tests).
    static void resize_channel(store& channel, std::int64_t new_samples_count, bool rescaled);

private:
    std::vector<channel_store_t> channels_;
};

} // namespace trs
