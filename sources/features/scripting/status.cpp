#include "features/scripting/status.h"

namespace script {

status_man::status_man(notify_callback n) : notify(std::move(n))
{
    // The status travels through queued signal connections.
    qRegisterMetaType<script::status>("script::status");
}

void status_man::set(status s)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (current.load() == s)
        return;
    current.store(s);
    if (notify)
        notify(s);
}

} // namespace script
