// The VT7G family's capture sequence, the choice between it and the
// pattern-generator run, and the abort's parts for a VT7G core.

#include "features/varnet/vnt_core.h"
#include "highlevel/workspace/capture_limits.h"
#include "highlevel/workspace/family_vt7g.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/exception.h"
#include "vel_cpp/utils/vel_assert.h"

#include <QDebug>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace {

constexpr auto vt7g_cycle_pause = std::chrono::milliseconds(100);

workspace_family::vt7g_part& vt7g_family_of(workspace_family::part& family)
{
    return static_cast<workspace_family::vt7g_part&>(family);
}

} // namespace

Workspace_device::sequence_job Workspace_device::vt7g_choose_sequence()
{
    _sequence_oci_builder.reset();
    const auto& builders = _script_manager->get_oci_builders();
    if (!builders.empty() && vt7g_family_of(*_family).config()->oci_builder_active != 0) {
        // Taken here, on the GUI thread: the run never reads the manager's list.
        _sequence_oci_builder = builders.front();
        return &Workspace_device::vt7g_start_oci_builder;
    }
    return &Workspace_device::vt7g_start_sequence;
}

bool Workspace_device::vt7g_limit_post_trigger(bool& may_repeat)
{
    const bool slot_a = _triggers[0]->mode.load() != vnt::mode_t::none;
    const bool slot_b = _triggers[1]->mode.load() != vnt::mode_t::none;
    // The record is copied, adjusted and put in place of the current one:
    // the user interface may hold or replace the current record meanwhile.
    return trycatch(QStringLiteral("vt7g config"), [&] {
        vt7g_family_of(*_family).adjust_config([&](vt7g::config& config) {
            // A record without a master group entry (a file or a script may
            // bring one) has no place for the trigger sequence: refused like
            // any other configuration the device cannot take.
            const bool has_master = std::any_of(config.groups.begin(), config.groups.end(),
                                                [](const vt7g::group_t& group) { return group.master; });
            if (!has_master) {
                throw hw::exception(hw::HW_invalid_configration);
            }
            // The run reads the sequence mode of the master entry, the first
            // entry only on a one-core model.
            vt7g::group_t& master = config.master_group();
            const capture_limits::trigger_adjustment adjusted = capture_limits::adjust_post_trigger(
                slot_a, slot_b, config.total_samples, config.post_trig_samples, master.trigger.sequence);
            config.post_trig_samples = adjusted.post_trigger;
            master.trigger.sequence = adjusted.sequence_mode;
            may_repeat = adjusted.may_repeat;
        });
    });
}

void Workspace_device::vt7g_start_sequence()
{
    VEL_ASSERT(_type == hw::device_t::vt7g);
    auto& family = vt7g_family_of(*_family);
    auto& core = family.core();

    _first_stage = true;
    if (!vt7g_open_for_run(0)) {
        return;
    }
    bool may_repeat = false;
    if (!vt7g_limit_post_trigger(may_repeat)) {
        return;
    }

    // A stop asked while the device opened: no run starts.
    bool go_on = !_abort_request;
    while (go_on) {
        qDebug() << "vt7g start";
        if (!trycatch(QStringLiteral("vt7g start"), [&] {
                core.set_config(*family.config());
                core.start();
            })) {
            _first_stage = true;
            return;
        }
        qDebug() << "vt7g started";

        bool aborted_early = false;
        const std::pair<const char*, const std::atomic<bool>*> early_flags[] = {
            {"cfg_done", &core.cfg_done()}, {"trig_flag", &core.trig_flag()}};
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
            if (flag == &core.trig_flag()) {
                _run_trigger_met = true;
                if (_trigger_mode.load() == hw::trigger_mode_t::normal) {
                    _first_stage = false;
                }
            }
        }
        if (aborted_early) {
            break;
        }
        if (poll_flag("ready_flag", core.ready_flag(), true) == poll_result::failed) {
            return;
        }
        // "Normal mode" is read after each cycle: switching it off ends the
        // run after the capture under way.
        if (_trigger_mode.load() != hw::trigger_mode_t::normal) {
            break;
        }
        std::this_thread::sleep_for(vt7g_cycle_pause);
        go_on = may_repeat && !_abort_request;
    }

    _first_stage = true;
    if (trycatch(QStringLiteral("vt7g close"), [&] {
            qDebug() << "vt7g close";
            core.close();
        })) {
        emit needUpdateStatusInfo();
        qDebug() << "vt7g_start_sequence finished";
    }
}

void Workspace_device::vt7g_abort_core()
{
    vt7g_family_of(*_family).core().stop();
}

bool Workspace_device::vt7g_abort_close()
{
    auto& core = vt7g_family_of(*_family).core();
    return wait_capture_idle([&core] { return !core.is_idle(); }) &&
           trycatch(QStringLiteral("vt7g close"), [&core] { core.close(); });
}

bool Workspace_device::vt7g_open_for_run(std::uint8_t generator)
{
    auto& family = static_cast<workspace_family::vt7g_part&>(*_family);
    {
        vt7g::config capture = *family.config();
        capture.oci_builder_active = generator;
        family.set_capture_config(capture);
    }
    const std::string serial = get_serial_number();
    return trycatch(QStringLiteral("vt7g open"), [&] {
        qDebug() << "vt7g open";
        family.core().open(serial);
        rethrow_device_exception();
    });
}
