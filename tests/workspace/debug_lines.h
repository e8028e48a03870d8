#pragma once

// The debug lines the process logs while a debug_lines object lives, for
// the tests that follow a device sequence through its log.

#include <QtGlobal>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace workspace_test {

// The debug lines logged while it lives.
class debug_lines
{
public:
    debug_lines()
    {
        instance_ = this;
        previous_ = qInstallMessageHandler(&debug_lines::take);
    }
    ~debug_lines()
    {
        qInstallMessageHandler(previous_);
        instance_ = nullptr;
    }
    debug_lines(const debug_lines&) = delete;
    debug_lines& operator=(const debug_lines&) = delete;

    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    long count(const std::string& line) const
    {
        const auto all = lines();
        return static_cast<long>(std::count(all.begin(), all.end(), line));
    }

private:
    static void take(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        std::lock_guard<std::mutex> lock(instance_->mutex_);
        instance_->lines_.push_back(text.toStdString());
    }

    static inline debug_lines* instance_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace workspace_test
