#pragma once

// What the workspace tests share: a stand-in device family for the
// behaviour every family has in common, answerers for the message boxes, and
// a simulated device listed by the process's devices monitor.

#include "features/devices/devices_monitor.h"
#include "features/varnet/vnt_core.h"
#include "highlevel/workspace/device_family.h"
#include "highlevel/workspace/family_kt.h"
#include "highlevel/workspace/message_boxes.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/simulated/sim_environment.h"
#include "hw/status.h"

#include "common/wait_serving_events.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace workspace_test {

// A family with one or two trigger lists, a status, a progress figure and a
// creation job that runs until the device part asks it to stop. It keeps the
// KT family's configuration records, so that the parts reading the records
// of the family it stands in for (the display part's channel names) find
// them.
class stand_in_part : public workspace_family::kt_part
{
public:
    enum class job_kind { wait_for_abort, ask_user };

    stand_in_part(const workspace_family::context& ctx, bool two_slots,
                  job_kind job = job_kind::wait_for_abort)
        : workspace_family::kt_part(ctx), status_(ctx.status_event), trigger_a_(ctx.model),
          trigger_b_(ctx.model), two_slots_(two_slots), job_(job)
    {
        ++built;
    }

    hw::status& status() override { return status_; }
    std::uint8_t progress() const override { return 42; }
    vnt_core& trigger(int slot) override { return slot == 1 && two_slots_ ? trigger_b_ : trigger_a_; }
    bool has_trigger_set_b() const override { return two_slots_; }
    double sampling_period() const override { return 4e-8; }
    QStringList info_lines() const override { return {QStringLiteral("stand-in line")}; }
    std::function<void(Workspace_device&)> creation_job() override
    {
        if (job_ == job_kind::ask_user) {
            return [](Workspace_device& device) {
                ++jobs_started;
                last_answer = device.ask_yes_no(QStringLiteral("Update the firmware?")) ? 1 : 0;
                ++jobs_ended;
            };
        }
        return [](Workspace_device& device) {
            ++jobs_started;
            job_thread_is_gui = QThread::currentThread() == QCoreApplication::instance()->thread();
            while (!device.is_abort_requested()) {
                std::this_thread::yield();
            }
            ++jobs_ended;
        };
    }

    static inline std::atomic<int> built{0};
    static inline std::atomic<int> jobs_started{0};
    static inline std::atomic<int> jobs_ended{0};
    static inline std::atomic<bool> job_thread_is_gui{false};
    static inline std::atomic<int> last_answer{-1};

private:
    hw::status status_;
    vnt_core trigger_a_;
    vnt_core trigger_b_;
    bool two_slots_;
    job_kind job_;
};

inline std::unique_ptr<workspace_family::part> make_one_slot(const workspace_family::context& ctx)
{
    return std::make_unique<stand_in_part>(ctx, false);
}

inline std::unique_ptr<workspace_family::part> make_two_slots(const workspace_family::context& ctx)
{
    return std::make_unique<stand_in_part>(ctx, true);
}

inline std::unique_ptr<workspace_family::part> make_asking(const workspace_family::context& ctx)
{
    return std::make_unique<stand_in_part>(ctx, false, stand_in_part::job_kind::ask_user);
}

// Binds the stand-in in a family's row for its lifetime.
class stand_in_family
{
public:
    stand_in_family(hw::device_t type, workspace_family::factory make) : type_(type)
    {
        previous_ = workspace_family::install(type, make);
    }
    ~stand_in_family() { workspace_family::install(type_, previous_); }
    stand_in_family(const stand_in_family&) = delete;
    stand_in_family& operator=(const stand_in_family&) = delete;

private:
    hw::device_t type_;
    workspace_family::factory previous_;
};

// Answers the message boxes, noting each text and the thread it ran on.
class box_answers
{
public:
    box_answers()
    {
        workspace_boxes::handlers mine;
        mine.ask_yes_no = [this](const QString& text) {
            note(text);
            return answer.load();
        };
        mine.show_error = [this](const QString& text) { note(text); };
        previous_ = workspace_boxes::install(mine);
    }
    ~box_answers() { workspace_boxes::install(previous_); }
    box_answers(const box_answers&) = delete;
    box_answers& operator=(const box_answers&) = delete;

    std::vector<QString> texts() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }
    bool all_on_gui_thread() const { return on_gui_thread_; }

    std::atomic<bool> answer{true};

private:
    void note(const QString& text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.push_back(text);
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
            on_gui_thread_ = false;
        }
    }

    mutable std::mutex mutex_;
    std::vector<QString> texts_;
    std::atomic<bool> on_gui_thread_{true};
    workspace_boxes::handlers previous_;
};

// KT and PE6 serial numbers for the one-slot and two-slot stand-ins.
inline const QString kt4_serial = QStringLiteral("6403124A0001");
inline const QString kt4_demo = QStringLiteral("6403124-DEMO");

// The simulated libraries of this program. The process's devices monitor
// keeps what it opened through them between scans, so they stay in place
// until the process ends (after the application object, which stops the
// monitor).
inline sim::environment& shared_environment()
{
    static sim::environment env;
    return env;
}

// A simulated device of the serial number, plugged for the object's
// lifetime and seen by the process's devices monitor.
class listed_device
{
public:
    explicit listed_device(const std::string& serial) : serial_(serial)
    {
        shared_environment().d2xx().plug(std::make_shared<sim::d2xx_device>(serial, "listed"));
        devices_monitor::instance()->start();
        listed = test_wait::until([&] { return devices_monitor::instance()->is_connected(serial_); });
    }
    ~listed_device()
    {
        shared_environment().d2xx().unplug(serial_);
        test_wait::until([&] { return !devices_monitor::instance()->is_connected(serial_); });
    }
    listed_device(const listed_device&) = delete;
    listed_device& operator=(const listed_device&) = delete;

    bool listed = false;

private:
    std::string serial_;
};

} // namespace workspace_test
