#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

namespace vel {

// A mutex-guarded vector that keeps each value once, in insertion order.
template <typename T>
class guarded_set
{
public:
    // True when the value was not present and has been appended.
    bool insert(const T& value)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return insert_locked(value);
    }

    // Replaces the contents; a duplicate in values keeps its first occurrence.
    void assign(const std::vector<T>& values)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.clear();
        for (const T& value : values)
            insert_locked(value);
    }

    bool contains(const T& value) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::find(items_.begin(), items_.end(), value) != items_.end();
    }

    std::vector<T> values() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_;
    }

private:
    bool insert_locked(const T& value)
    {
        if (std::find(items_.begin(), items_.end(), value) != items_.end())
            return false;
        items_.push_back(value);
        return true;
    }

    mutable std::mutex mutex_;
    std::vector<T> items_;
};

} // namespace vel
