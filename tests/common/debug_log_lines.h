#pragma once

// The lines the Qt message handler receives while the object lives, in
// order; the handler in place before comes back after it.

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace test_support {

class debug_log_lines
{
public:
    debug_log_lines()
    {
        instance_ = this;
        previous_ = qInstallMessageHandler(&debug_log_lines::take);
    }
    ~debug_log_lines()
    {
        qInstallMessageHandler(previous_);
        instance_ = nullptr;
    }
    debug_log_lines(const debug_log_lines&) = delete;
    debug_log_lines& operator=(const debug_log_lines&) = delete;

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
    bool has(const std::string& line) const { return count(line) > 0; }
    // The lines in the order given appear in the log in that order (others
    // between them allowed).
    bool in_order(const std::vector<std::string>& wanted) const
    {
        const auto all = lines();
        auto at = all.begin();
        for (const std::string& line : wanted) {
            at = std::find(at, all.end(), line);
            if (at == all.end()) {
                return false;
            }
            ++at;
        }
        return true;
    }

private:
    static void take(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        std::lock_guard<std::mutex> lock(instance_->mutex_);
        instance_->lines_.push_back(text.toStdString());
    }

    static inline debug_log_lines* instance_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace test_support
