/*
 * Keeps the process's one backend slot in a function-local static, from which backend() hands out
 * a shared pointer and whose content set_backend() replaces.
 */
#include "hw/drivers/driver-libusb/usb_api.h"

#include "hw/drivers/driver-libusb/usb_system_api.h"
#include "hw/replaceable_backend.h"

namespace libusb {
namespace {

hw::replaceable_backend<usb_api, system_api>& installed()
{
    static hw::replaceable_backend<usb_api, system_api> slot;
    return slot;
}

} // namespace

std::shared_ptr<usb_api> backend()
{
    return installed().get();
}

void set_backend(std::shared_ptr<usb_api> replacement)
{
    installed().set(std::move(replacement));
}

} // namespace libusb
