#include "hw/drivers/ftdi/d2xx_api.h"

#include "hw/drivers/ftdi/d2xx_runtime_api.h"

#include <mutex>

namespace d2xx {
namespace {

std::mutex& backend_mutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<api>& installed()
{
    static std::shared_ptr<api> current;
    return current;
}

} // namespace

std::shared_ptr<api> backend()
{
    std::lock_guard<std::mutex> lock(backend_mutex());
    if (!installed()) {
        installed() = std::make_shared<runtime_api>();
    }
    return installed();
}

void set_backend(std::shared_ptr<api> replacement)
{
    std::lock_guard<std::mutex> lock(backend_mutex());
    installed() = std::move(replacement);
}

} // namespace d2xx
