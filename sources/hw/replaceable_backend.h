#pragma once

#include <memory>
#include <mutex>

namespace hw {

// The process-wide backend of a driver wrapper: the real library, made on
// first use, unless a test has installed a replacement.
template <typename Api, typename RealApi>
class replaceable_backend
{
public:
    std::shared_ptr<Api> get()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!current_) {
            current_ = std::make_shared<RealApi>();
        }
        return current_;
    }

    // Null goes back to the real library at the next use.
    void set(std::shared_ptr<Api> replacement)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = std::move(replacement);
    }

private:
    std::mutex mutex_;
    std::shared_ptr<Api> current_;
};

} // namespace hw
