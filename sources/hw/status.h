#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace vel {
class semaphore;
}

namespace hw {

enum class state_t : std::uint8_t {
    unknown_error = 0,
    idle = 1,
    preparing = 2,
    aborting = 3,
    waiting_trigger = 4,
    triggered = 5,
    downloading = 6,
    uploading = 7,
    streaming = 8,
    generating = 9,
    updating_firmware = 10,
};

// The text shown for a state when the caller gives none; "?" for a state
// outside the list.
const char* default_status_text(std::uint8_t state) noexcept;

// What a device core is doing, set by its worker threads and polled by the
// workspace. Every real change notifies the owner's event semaphore.
class status
{
public:
    struct value_t
    {
        std::uint8_t state;
        std::string text;
    };

    // The event belongs to the core that owns this status and must outlive it.
    explicit status(vel::semaphore& event);
    status(const status&) = delete;
    status& operator=(const status&) = delete;

    // An empty text stands for the state's default text. Setting the pair
    // already stored changes nothing and notifies nobody.
    void set(std::uint8_t state, std::string text = {});
    void set(state_t state, std::string text = {}) { set(static_cast<std::uint8_t>(state), std::move(text)); }

    value_t get() const;
    // Called with every change, in order, outside the status lock (get() may
    // be called from it, set() not); empty for none.
    using observer_fn = std::function<void(std::uint8_t state, const std::string& text)>;
    void set_observer(observer_fn observer);

private:
    mutable std::mutex mutex_;
    // Held while an observer is told, so changes reach it in order.
    std::mutex observer_mutex_;
    vel::semaphore& event_;
    std::uint8_t state_ = static_cast<std::uint8_t>(state_t::idle);
    std::string text_;
    observer_fn observer_;
};

} // namespace hw
