/*
 * Sets channel and bank counts by model variant, 9 channels to a bank; other limits keep their
 * header defaults.
 */
#include "features/oci/oci_caps.h"

#include "vel_cpp/utils/vel_assert.h"

namespace oci {

caps::caps(std::uint16_t model_variant)
{
    switch (model_variant) {
    case variant_vt7l:
        channels = 18;
        banks = 2;
        break;
    case variant_vt7h:
        channels = 54;
        banks = 6;
        break;
    default:
        VEL_ASSERT(false);
    }
}

} // namespace oci
