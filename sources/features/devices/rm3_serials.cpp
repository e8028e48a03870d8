/*
 * Shares one registry across the process, built on the first call.
 */
#include "features/devices/rm3_serials.h"

namespace hw {

serial_registry& rm3_serials()
{
    static serial_registry registry;
    return registry;
}

} // namespace hw
