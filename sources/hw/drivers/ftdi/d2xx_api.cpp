/*
 * Keeps one process-wide slot for the D2XX backend, created on first use, from which callers fetch
 * the library and into which a replacement goes.
 */
#include "hw/drivers/ftdi/d2xx_api.h"

#include "hw/drivers/ftdi/d2xx_runtime_api.h"
#include "hw/replaceable_backend.h"

namespace d2xx {
namespace {

hw::replaceable_backend<api, runtime_api>& installed()
{
    static hw::replaceable_backend<api, runtime_api> slot;
    return slot;
}

} // namespace

std::shared_ptr<api> backend()
{
    return installed().get();
}

void set_backend(std::shared_ptr<api> replacement)
{
    installed().set(std::move(replacement));
}

} // namespace d2xx
