#pragma once

#include "vel_cpp/utils/vel_semaphore.h"

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace hw {

// The coordinator of a capture sink's groups: each group reports the span of
// pre-trigger history it holds when its trigger record arrives; once every
// group has reported, the smallest span is the common pre-trigger length, the
// position of the trigger marker.
class capture_trigger
{
public:
    using log_fn_t = std::function<void(std::string)>;
    using add_trig_fn_t = std::function<void(qint64)>;

    capture_trigger(std::uint8_t groups_count, log_fn_t log_fn, add_trig_fn_t add_trig_fn);
    // Releases every group still waiting for the common length.
    ~capture_trigger();

    capture_trigger(const capture_trigger&) = delete;
    capture_trigger& operator=(const capture_trigger&) = delete;

    // Throws std::out_of_range for a group beyond the report entries. The
    // report that completes the set logs the common length and hands it to
    // add_trig_fn, once per capture, after the coordinator's mutex is
    // released: the trigger callback takes the marker list's lock and may
    // query the sink.
    void report_pretrigger(std::uint8_t group, std::int64_t span);
    // Waits until every group has reported (or wake() ran), then returns the
    // common length.
    std::int64_t get_nearest();
    std::uint64_t get_groups_count() const;
    bool all_reported() const;
    // Opens a new capture; the last common length is kept.
    void reset();
    // Releases every waiter without completing the capture (abort).
    void wake();

private:
    struct report_t
    {
        bool reported = false;
        std::int64_t span = 0;
    };

    bool done_ = false;
    std::vector<report_t> reports_;
    mutable std::mutex mutex_;
    std::int64_t nearest_ = 0;
    vel::semaphore released_;
    log_fn_t log_fn_;
    add_trig_fn_t add_trig_fn_;
};

} // namespace hw
