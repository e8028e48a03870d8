#include "features/scripting/status.h"

namespace script {

status_man::status_man(notify_callback n) : notify(std::move(n))
{
    // The status travels through queued signal connections.
    qRegisterMetaType<script::status>("script::status");
}

void status_man::set(status s)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (current.load() == s)
        return;
    current.store(s);
    if (delivering)
        return; // the thread delivering now reports this change too
    delivering = true;
    // Delivered with no lock held, one at a time and in order, until the
    // last one told is the current status.
    try {
        while (notified != current.load()) {
            notified = current.load();
            const status told = notified;
            lock.unlock();
            if (notify)
                notify(told);
            lock.lock();
        }
    } catch (...) {
        if (!lock.owns_lock())
            lock.lock();
        delivering = false;
        throw;
    }
    delivering = false;
}

} // namespace script
