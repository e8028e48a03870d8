#pragma once

#include <QMetaType>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace script {

enum class status : std::uint8_t {
    idle = 0,
    running = 1,
    stopping = 2,
};

// Run state of one script instance. The callback is called with no lock
// held, one call at a time, with the changes in order; it may set the status
// itself. Changes made while a call runs on another thread are told by that
// thread after its call, the last call always telling the current status
// (changes in between may fold into one).
class status_man
{
public:
    using notify_callback = std::function<void(status)>;

    explicit status_man(notify_callback notify);

    void set(status s);
    status get() const { return current.load(); }
    bool is(status s) const { return get() == s; }
    bool is_not(status s) const { return get() != s; }

private:
    notify_callback notify;
    std::mutex mutex;
    std::atomic<status> current{status::idle};
    // Guarded by mutex: the last status told, and whether a thread is
    // telling one now.
    status notified = status::idle;
    bool delivering = false;
};

} // namespace script

Q_DECLARE_METATYPE(script::status)
