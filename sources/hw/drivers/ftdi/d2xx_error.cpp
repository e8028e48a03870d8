#include "hw/drivers/ftdi/d2xx_error.h"

#include "hw/driver_exceptions.h"

namespace d2xx {

void throw_error(status_t status)
{
    throw exception(status);
}

} // namespace d2xx
