/*
 * Stores a device state with its text and passes each real change on, first to the event
 * semaphore, then to the observer. set() takes observer_mutex_ before mutex_ and releases mutex_
 * before the observer runs, while get() needs only mutex_.
 */
#include "hw/status.h"

#include "vel_cpp/utils/vel_semaphore.h"

namespace hw {

const char* default_status_text(std::uint8_t state) noexcept
{
    switch (static_cast<state_t>(state)) {
    case state_t::unknown_error:
        return "Unknown error";
    case state_t::idle:
        return "";
    case state_t::preparing:
        return "Preparing";
    case state_t::aborting:
        return "Aborting";
    case state_t::waiting_trigger:
        return "Waiting trigger";
    case state_t::triggered:
        return "Trigg'd, collecting samples";
    case state_t::downloading:
        return "Downloading";
    case state_t::uploading:
        return "Uploading";
    case state_t::streaming:
        return "Streaming";
    case state_t::generating:
        return "Generating";
    case state_t::updating_firmware:
        return "Updating firmware";
    }
    return "?";
}

status::status(vel::semaphore& event) : event_(event) {}

void status::set(std::uint8_t state, std::string text)
{
    if (text.empty()) {
        text = default_status_text(state);
    }
    // Changes are told in order through their own lock: readers of the
    // status never wait for an observer.
    std::lock_guard<std::mutex> told(observer_mutex_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Compared after the default text is filled in, so a first set to idle without text
        // matches the initial pair and tells nobody.
        if (state == state_ && text == text_) {
            return;
        }
        state_ = state;
        text_ = text;
        // Notified under the lock, so a woken reader sees the new pair.
        event_.notify();
    }
    if (observer_) {
        // Passes the local copy, because text_ may only be read under mutex_.
        observer_(state, text);
    }
}

void status::set_observer(observer_fn observer)
{
    // Waits for an observer call in progress, so the old observer is no longer running once it is
    // replaced. Calling this from inside an observer would deadlock.
    std::lock_guard<std::mutex> told(observer_mutex_);
    observer_ = std::move(observer);
}

status::value_t status::get() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return {state_, text_};
}

} // namespace hw
