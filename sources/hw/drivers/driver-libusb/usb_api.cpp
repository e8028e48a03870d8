#include "hw/drivers/driver-libusb/usb_api.h"

#include "hw/drivers/driver-libusb/usb_system_api.h"

#include <mutex>

namespace libusb {
namespace {

std::mutex& backend_mutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<usb_api>& installed()
{
    static std::shared_ptr<usb_api> current;
    return current;
}

} // namespace

std::shared_ptr<usb_api> backend()
{
    std::lock_guard<std::mutex> lock(backend_mutex());
    if (!installed()) {
        installed() = std::make_shared<system_api>();
    }
    return installed();
}

void set_backend(std::shared_ptr<usb_api> replacement)
{
    std::lock_guard<std::mutex> lock(backend_mutex());
    installed() = std::move(replacement);
}

} // namespace libusb
