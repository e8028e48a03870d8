// The KT family's capture (and pattern-generation) sequence and the flag
// polls and idle wait the family sequences share.

#include "features/scripting/trigger/trigger.h"
#include "features/trs/bit_sampler.h"
#include "features/varnet/vnt_core.h"
#include "highlevel/workspace/family_kt.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/exception.h"
#include "vel_cpp/utils/vel_assert.h"

#include <QDebug>

#include <chrono>
#include <thread>
#include <utility>

namespace {

constexpr auto kt_idle_pause = std::chrono::milliseconds(50);
// How soon the wait for the trigger scripts' builds sees a stop.
constexpr auto trigger_script_pause = std::chrono::milliseconds(20);

// One byte per sample of the workspace's channels, bit i the level of
// channel i: the pattern a KT device plays.
std::vector<std::uint8_t> kt_build_pattern(const trs::manager& store, std::uint64_t samples)
{
    std::vector<trs::bit_sampler> samplers = store.get_bit_samplers();
    for (trs::bit_sampler& sampler : samplers) {
        sampler.init(0, 1);
    }
    std::vector<std::uint8_t> pattern;
    pattern.reserve(samples);
    for (std::uint64_t sample = 0; sample < samples; ++sample) {
        std::uint8_t byte = 0;
        for (std::size_t channel = 0; channel < samplers.size() && channel < 8; ++channel) {
            byte |= static_cast<std::uint8_t>((samplers[channel].next() & 1u) << channel);
        }
        pattern.push_back(byte);
    }
    return pattern;
}

} // namespace

void Workspace_device::rethrow_device_exception()
{
    if (is_demo()) {
        return;
    }
    _family->rethrow_stored_exception();
}

Workspace_device::poll_result Workspace_device::poll_flag(const char* name, const std::atomic<bool>& flag,
                                                          bool first_stage_on_failure)
{
    return poll_core_flag(
        name, [&flag] { return flag.load(); }, first_stage_on_failure);
}

void Workspace_device::idle_wait(std::timed_mutex& run_mutex)
{
    for (;;) {
        if (run_mutex.try_lock()) {
            run_mutex.unlock();
            return;
        }
        if (_abort_request) {
            return;
        }
        std::this_thread::sleep_for(kt_idle_pause);
    }
}

void Workspace_device::kt_abort_core()
{
    static_cast<workspace_family::kt_part&>(*_family).core().abort();
}

bool Workspace_device::kt_abort_close()
{
    auto& core = static_cast<workspace_family::kt_part&>(*_family).core();
    const auto running = [&core] {
        if (!core.busy.try_lock()) {
            return true;
        }
        core.busy.unlock();
        return false;
    };
    return wait_capture_idle(running) && trycatch(QStringLiteral("kt close"), [&core] { core.close(); });
}

void Workspace_device::wait_trigger_scripts()
{
    for (const auto& script : _sequence_trigger_scripts) {
        while (script && !_abort_request && !script->wait_worker_done_for(trigger_script_pause)) {
        }
    }
}

void Workspace_device::kt_start_sequence()
{
    VEL_ASSERT(_type == hw::device_t::kt);
    auto& family = static_cast<workspace_family::kt_part&>(*_family);
    auto& core = family.core();
    const bool repeating =
        _trigger_mode.load() == hw::trigger_mode_t::normal && _triggers[0]->mode.load() != vnt::mode_t::none;

    _first_stage = true;
    family.set_capture_config(family.config());

    const std::string serial = get_serial_number();
    if (!trycatch(QStringLiteral("kt open"), [&] {
            qDebug() << "kt open";
            core.open(serial);
            rethrow_device_exception();
        })) {
        return;
    }

    // A stop asked while the device opened: no run starts.
    bool go_on = !_abort_request;
    while (go_on) {
        qDebug() << "kt start";
        // Read each cycle: a change between cycles applies to the next one.
        const kt::config config = family.config();
        const bool capturing = config.mode == kt::opmode::capture || config.mode == kt::opmode::mixed;
        std::vector<std::uint8_t> pattern;
        // The pattern length is a user setting: one that is not a multiple
        // of four is reported like any other refused configuration.
        if (!trycatch(QStringLiteral("kt start"), [&] {
                if (config.mode != kt::opmode::capture) {
                    if (config.gen_depth % 4 != 0) {
                        throw hw::exception(hw::HW_invalid_configration);
                    }
                    pattern = kt_build_pattern(_trs_manager, config.gen_depth);
                }
                // The previous run's flags go before the new run starts, so
                // the polls below never take them for this run's.
                core.wait_start_thread();
                core.capture.reset();
                core.generator.reset();
                core.start(config, pattern);
            })) {
            _first_stage = true;
            return;
        }
        qDebug() << "kt started";

        if (capturing) {
            bool aborted_early = false;
            const std::pair<const char*, const std::atomic<bool>*> early_flags[] = {
                {"cfg_done", &core.capture.cfg_done}, {"trig_flag", &core.capture.trig_flag}};
            for (const auto& [name, flag] : early_flags) {
                const poll_result result = poll_flag(name, *flag, true);
                if (result == poll_result::failed) {
                    return;
                }
                if (result == poll_result::aborted) {
                    qDebug() << name << "break";
                    aborted_early = true;
                    break;
                }
                if (flag == &core.capture.trig_flag) {
                    _run_trigger_met = true;
                    if (repeating) {
                        _first_stage = false;
                    }
                }
            }
            if (aborted_early) {
                break;
            }
            if (poll_flag("ready_flag", core.capture.ready_flag, true) == poll_result::failed) {
                return;
            }
        } else if (poll_flag("done_flag", core.generator.done_flag, true) == poll_result::failed) {
            return;
        }
        idle_wait(core.busy);
        go_on = repeating && !_abort_request;
    }

    _first_stage = true;
    // A stopped run still tells the device to stop: the link is closed
    // once it has ended (else the abort closes it, after its own wait).
    if (_abort_request && !wait_capture_idle([&core] { return core.run_busy(); })) {
        return;
    }
    if (trycatch(QStringLiteral("kt close"), [&] {
            qDebug() << "kt close";
            core.close();
        })) {
        emit needUpdateStatusInfo();
        qDebug() << "kt_start_sequence finished";
    }
}
