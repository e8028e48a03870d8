#include "features/devices/core_thread.h"

#include "vel_cpp/utils/vel_exception_holder.h"
#include "vel_cpp/utils/vel_semaphore.h"

namespace hw {

core_thread::~core_thread()
{
    join();
}

void core_thread::start(std::function<void()> body, vel::exception_holder& holder, vel::semaphore& event)
{
    join();
    busy_ = std::make_shared<std::atomic<bool>>(true);
    thread_ = std::thread([busy = busy_, body = std::move(body), &holder, &event] {
        try {
            body();
        } catch (...) {
            holder.capture();
            *busy = false;
            event.notify();
            return;
        }
        *busy = false;
    });
}

void core_thread::join()
{
    if (!thread_.joinable()) {
        return;
    }
    if (thread_.get_id() == std::this_thread::get_id()) {
        // The body released its own core: it ends right after this.
        thread_.detach();
        return;
    }
    thread_.join();
}

} // namespace hw
