// The body the RM3x, RM5x, PE6 and PA2 capture sequences share, and the
// abort's parts for their cores.

#include "features/devices/devices_monitor.h"
#include "highlevel/workspace/capture_sequence.h"
#include "highlevel/workspace/family_pa2.h"
#include "highlevel/workspace/family_pe6.h"
#include "highlevel/workspace/family_rm3.h"
#include "highlevel/workspace/family_rm5.h"
#include "highlevel/workspace/workspace_device.h"

#include <QDebug>

#include <chrono>
#include <thread>

namespace {

constexpr auto sequence_flag_pause = std::chrono::milliseconds(100);
constexpr auto sequence_idle_pause = std::chrono::milliseconds(50);
constexpr auto sequence_cycle_pause = std::chrono::milliseconds(100);
constexpr auto abort_close_pause = std::chrono::milliseconds(10);

} // namespace

// Asks busy every 10 ms until it returns false or capture_end_limit has passed. busy is asked
// before the clock, so a capture that is already over returns true without a pause. False means
// the capture still runs, and the caller must not close the core.
bool Workspace_device::wait_capture_idle(const std::function<bool()>& busy)
{
    const auto limit = std::chrono::steady_clock::now() + capture_end_limit;
    while (busy()) {
        if (std::chrono::steady_clock::now() >= limit) {
            qWarning() << "Stop: the device's capture did not end within" << capture_end_limit.count()
                       << "ms; the device is not closed";
            return false;
        }
        std::this_thread::sleep_for(abort_close_pause);
    }
    return true;
}

// Asks the flag about every 100 ms until it is set (done), an abort is requested (aborted) or
// rethrow_device_exception throws (failed). There is no time limit: a trigger that never comes is
// waited for until an abort. On failure trycatch has already logged the error and set the idle
// state.
Workspace_device::poll_result Workspace_device::poll_core_flag(const char* name,
                                                               const std::function<bool()>& flag,
                                                               bool first_stage_on_failure)
{
    poll_result result = poll_result::done;
    for (;;) {
        // The flag is read first but acted on last, so a set flag counts as done only once the
        // abort and error checks have passed.
        const bool set = flag();
        if (_abort_request) {
            // The core's run ends on the abort with an error of its own,
            // which is the abort and not a fault to report. The abort's own
            // stop may have come before this run's start, which clears it:
            // the run is asked again, now that it has started.
            stop_core();
            result = poll_result::aborted;
            break;
        }
        if (!trycatch(QString::fromLatin1(name), [this] { rethrow_device_exception(); })) {
            if (first_stage_on_failure) {
                _first_stage = true;
            }
            return poll_result::failed;
        }
        std::this_thread::sleep_for(sequence_flag_pause);
        if (set) {
            break;
        }
    }
    qDebug() << name << "ok";
    return result;
}

// Takes the configuration, opens the core, then runs cycles of start, cfg_done, trig_flag and
// ready_flag until no repeat is due or an abort comes, and closes. A step that fails returns at
// once, as trycatch has already logged it and set the idle state. A family that never repeats also
// returns on an abort seen before the start or while polling, leaving the close to the abort.
void Workspace_device::run_capture_sequence(const workspace_sequence::steps& steps)
{
    using workspace_sequence::repeat_t;
    const std::string family = steps.family;
    const QString name = QString::fromStdString(family);
    // PA2 runs once and leaves the first stage and trigger scripts alone.
    const bool triggered_family = steps.repeat != repeat_t::never;
    // Read once, before the configuration is taken: fixed_at_start repeats by this value even if
    // the mode changes during the run, while read_each_cycle loads the mode again in each cycle.
    const bool normal_at_start = _trigger_mode.load() == hw::trigger_mode_t::normal;

    if (steps.first_stage_at_start) {
        _first_stage = true;
    }
    const bool may_repeat = steps.take_config();
    const bool repeating_from_start = may_repeat && normal_at_start;

    if (!trycatch(name + QStringLiteral(" open"), [&] {
            qDebug().noquote() << name + QStringLiteral(" open");
            steps.open();
            rethrow_device_exception();
        })) {
        return;
    }

    // A stop asked while the device opened: no run starts.
    bool aborted = _abort_request;
    if (aborted && !triggered_family) {
        return; // the abort closes the core
    }
    while (!aborted) {
        qDebug().noquote() << name + QStringLiteral(" start");
        if (!trycatch(name + QStringLiteral(" start"), steps.start_cycle)) {
            if (triggered_family) {
                _first_stage = true;
            }
            return;
        }
        qDebug().noquote() << name + QStringLiteral(" started");

        const std::pair<const char*, const std::function<bool()>*> early_flags[] = {
            {"cfg_done", &steps.cfg_done}, {"trig_flag", &steps.trig_flag}};
        for (const auto& [flag_name, flag] : early_flags) {
            const poll_result result = poll_core_flag(flag_name, *flag, triggered_family);
            if (result == poll_result::failed) {
                return;
            }
            if (result == poll_result::aborted) {
                if (!triggered_family) {
                    return; // the abort closes the core
                }
                qDebug() << flag_name << "break";
                aborted = true;
                break;
            }
            if (flag == &steps.trig_flag) {
                _run_trigger_met = true;
                // _first_stage is cleared only for a run in normal mode, judged by the value at
                // the start for fixed_at_start and by the present one for read_each_cycle.
                if ((steps.repeat == repeat_t::fixed_at_start && repeating_from_start) ||
                    (steps.repeat == repeat_t::read_each_cycle &&
                     _trigger_mode.load() == hw::trigger_mode_t::normal)) {
                    _first_stage = false;
                }
            }
        }
        if (aborted) {
            break;
        }
        const poll_result ready = poll_core_flag("ready_flag", steps.ready_flag, triggered_family);
        if (ready == poll_result::failed) {
            return;
        }
        if (ready == poll_result::aborted && !triggered_family) {
            return;
        }
        aborted = ready == poll_result::aborted;

        bool again = false;
        if (steps.repeat == repeat_t::fixed_at_start) {
            // With fixed_at_start the capture is waited for until it ends, before any next start.
            // An abort ends the wait early and is picked up below.
            while (steps.capture_running() && !_abort_request) {
                std::this_thread::sleep_for(sequence_idle_pause);
            }
            again = repeating_from_start;
        } else if (steps.repeat == repeat_t::read_each_cycle && !_abort_request &&
                   _trigger_mode.load() == hw::trigger_mode_t::normal) {
            std::this_thread::sleep_for(sequence_cycle_pause);
            // The mode is read again after the pause, so leaving normal mode within those 100 ms
            // ends the run with this cycle.
            again = may_repeat && _trigger_mode.load() == hw::trigger_mode_t::normal;
        }
        // Catches an abort requested after the last poll, for instance during the idle wait or the
        // cycle pause; close is then told of it.
        aborted = aborted || _abort_request;
        if (!again || aborted) {
            break;
        }
        // A change made between cycles applies to the next one.
        steps.take_config();
    }

    if (triggered_family) {
        _first_stage = true;
    }
    if (trycatch(name + QStringLiteral(" close"), [&] { steps.close(aborted); })) {
        // Logged first: whoever the signal wakes finds the whole run logged.
        qDebug().noquote() << name + QStringLiteral("_start_sequence finished");
        emit needUpdateStatusInfo();
    }
}

// Pairs the serial number with the description from the monitor's device list, or with the model
// name derived from the serial number when the device is not listed there.
hw::device_entry Workspace_device::open_entry() const
{
    const std::string serial = get_serial_number();
    for (const devices_monitor::device_record& entry : devices_monitor::instance()->get_devices()) {
        if (entry.serial == serial) {
            return {serial, entry.description};
        }
    }
    return {serial, devices_monitor::get_model_name(serial)};
}

// The casts are unchecked: _type must name the family whose part _family holds. Device types
// without a case here are left alone.
void Workspace_device::family_abort_core()
{
    switch (_type) {
    case hw::device_t::rm3x:
        static_cast<workspace_family::rm3_part&>(*_family).core().abort();
        break;
    case hw::device_t::rm5x:
        static_cast<workspace_family::rm5_part&>(*_family).core().stop();
        break;
    case hw::device_t::pe6:
        static_cast<workspace_family::pe6_part&>(*_family).core().stop();
        break;
    case hw::device_t::pa:
        static_cast<workspace_family::pa2_part&>(*_family).core().stop();
        break;
    default:
        break;
    }
}

// Waits for the core to go idle, then closes it: the && skips the close when wait_capture_idle
// gives up. The result is false both for that timeout and for a close that throws; a type without
// a case has nothing to close and returns true.
bool Workspace_device::family_abort_close()
{
    switch (_type) {
    case hw::device_t::rm3x: {
        auto& core = static_cast<workspace_family::rm3_part&>(*_family).core();
        return wait_capture_idle([&core] { return core.capture_running(); }) &&
               trycatch(QStringLiteral("rm3x close"), [&core] { core.close(); });
    }
    case hw::device_t::rm5x: {
        auto& core = static_cast<workspace_family::rm5_part&>(*_family).core();
        return wait_capture_idle([&core] { return core.capture_busy(); }) &&
               trycatch(QStringLiteral("rm5x close"), [&core] { core.close(); });
    }
    case hw::device_t::pe6: {
        auto& core = static_cast<workspace_family::pe6_part&>(*_family).core();
        return wait_capture_idle([&core] { return core.capture_busy(); }) &&
               trycatch(QStringLiteral("pe6 close"), [&core] { core.close(); });
    }
    case hw::device_t::pa: {
        auto& core = static_cast<workspace_family::pa2_part&>(*_family).core();
        return wait_capture_idle([&core] { return !core.is_idle(); }) &&
               trycatch(QStringLiteral("pa close"), [&core] { core.close(); });
    }
    default:
        return true;
    }
}
