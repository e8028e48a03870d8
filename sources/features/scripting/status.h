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

// Run state of one script instance. The callback runs on the changing thread
// while the mutex is held, so it must not call set() of the same holder.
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
};

} // namespace script

Q_DECLARE_METATYPE(script::status)
