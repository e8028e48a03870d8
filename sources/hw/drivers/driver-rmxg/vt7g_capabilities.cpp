/*
 * Derives a model's core and probe counts from its channel count.
 */
#include "hw/drivers/driver-rmxg/vt7g_capabilities.h"

#include "vel_cpp/utils/vel_assert.h"

namespace vt7g {

namespace {

std::size_t channels_of_model(hw::model_t model)
{
    switch (model) {
    case hw::model_t::vt7l:
        return 18;
    case hw::model_t::vt7m:
        return 36;
    case hw::model_t::vt7h:
        return 54;
    default:
        break;
    }
    VEL_ASSERT(false);
    return 0;
}

} // namespace

// channels, groups_count and probes_count each build on a member declared earlier, so that order
// in the header must stay: 36 channels / 18 gives 2 cores, then 4 probes.
capabilities::capabilities(hw::model_t model_code)
    : ch_factory(channels_of_model), model(model_code), channels(ch_factory(model_code)),
      groups_count(static_cast<std::uint8_t>(channels / channels_per_core)),
      probes_count(static_cast<std::uint8_t>(2 * groups_count))
{
    for (std::uint8_t type : {0, 2, 3}) {
        io_types.insert(type);
    }
}

} // namespace vt7g
