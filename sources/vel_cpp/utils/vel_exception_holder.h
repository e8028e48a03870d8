#pragma once

#include <exception>

namespace vel {

// Carries an exception out of a device thread to the thread that controls
// the device. No lock: written as the device thread ends, read while no
// device thread of its owner runs.
class exception_holder
{
public:
    // Call inside a catch handler: keeps the exception being handled.
    void capture() { held_ = std::current_exception(); }
    // Throws the held exception, which stays held; returns when none is.
    void rethrow_if_set() const
    {
        if (held_)
            std::rethrow_exception(held_);
    }
    void clear() { held_ = nullptr; }

private:
    std::exception_ptr held_;
};

} // namespace vel
