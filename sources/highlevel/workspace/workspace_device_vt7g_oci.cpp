// The VT7G pattern-generator run: the workspace's pattern-generator script
// builds the program, the device is started once the first chunk is loaded,
// and the run ends when the script has completed.

#include "features/scripting/oci_builder/oci_builder.h"
#include "highlevel/workspace/family_vt7g.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/driver_exceptions.h"
#include "hw/exception.h"
#include "vel_cpp/utils/vel_assert.h"

#include <QDebug>

#include <chrono>
#include <thread>
#include <utility>

namespace {

constexpr std::uint32_t oci_chunk_wait_ms = 50;
constexpr std::uint32_t oci_completion_wait_ms = 100;
constexpr auto oci_completion_pause = std::chrono::milliseconds(100);

} // namespace

void Workspace_device::vt7g_start_oci_builder()
{
    VEL_ASSERT(_type == hw::device_t::vt7g);
    auto& family = static_cast<workspace_family::vt7g_part&>(*_family);
    auto& core = family.core();
    const std::shared_ptr<script::oci_builder> builder = std::move(_sequence_oci_builder);
    VEL_ASSERT(builder != nullptr);

    set_hw_state(hw::state_t::preparing);
    if (!vt7g_open_for_run(1)) {
        return;
    }
    bool may_repeat = false;
    if (!vt7g_limit_post_trigger(may_repeat) ||
        !trycatch(QStringLiteral("vt7g config"), [&] { core.set_config(*family.config()); })) {
        return;
    }

    // The script configures the outputs and loads the first chunk; the
    // device starts once it is there.
    const auto give_up = [&] {
        set_hw_state(hw::state_t::idle);
        builder->stop();
    };
    bool program_ready = false;
    // The builder reports each ended run once: noted here when it is seen
    // while the first chunk is awaited.
    bool completed = false;
    try {
        builder->start();
        while (!builder->wait_for_chunk(vel::timeout{oci_chunk_wait_ms, false})) {
            completed = completed || builder->wait_for_completion(vel::timeout{0, false});
            // A script that failed, or ended without handing a chunk over,
            // never gives the device a program.
            if ((!builder->last_run_ok() || completed) && !builder->wait_for_chunk(vel::timeout{0, false})) {
                qDebug() << "Script interrupted";
                give_up();
                return;
            }
            if (_abort_request) {
                builder->stop();
                return;
            }
            if (completed) {
                break; // the chunk came with the end of the script
            }
        }
        program_ready = true;
    } catch (const hw::exception& error) {
        qDebug() << "vt7g oci_script hw::exception" << error.code();
        report_hw_error(error);
    } catch (const d3xx::exception& error) {
        qDebug() << "vt7g oci_script d3xx::exception" << int(error.status());
        report_d3xx_error(error);
    } catch (const d2xx::exception& error) {
        qDebug() << "vt7g oci_script d2xx::exception" << error.status();
        report_d2xx_error(error);
    } catch (const std::exception& error) {
        qDebug() << "vt7g oci_script std::exception" << error.what();
    }
    if (!program_ready) {
        give_up();
        return;
    }

    qDebug() << "vt7g start";
    if (!trycatch(QStringLiteral("vt7g start"), [&] { core.start(); })) {
        builder->stop();
        return;
    }
    qDebug() << "vt7g started";

    for (const auto& [name, flag] :
         {std::pair<const char*, const std::atomic<bool>*>{"cfg_done", &core.cfg_done()},
          {"trig_flag", &core.trig_flag()},
          {"ready_flag", &core.ready_flag()}}) {
        const poll_result result = poll_flag(name, *flag, false);
        if (result == poll_result::failed) {
            return;
        }
        if (result == poll_result::aborted) {
            builder->stop();
            return;
        }
        if (flag == &core.trig_flag()) {
            _run_trigger_met = true;
        }
    }

    while (!completed && !builder->wait_for_completion(vel::timeout{oci_completion_wait_ms, false})) {
        if (!trycatch(QStringLiteral("script_finished"), [this] { rethrow_device_exception(); }) ||
            _abort_request) {
            builder->stop();
            return;
        }
        std::this_thread::sleep_for(oci_completion_pause);
    }
    qDebug() << "script_finished ok";

    if (trycatch(QStringLiteral("vt7g close"), [&] {
            qDebug() << "vt7g close";
            core.close();
        })) {
        emit needUpdateStatusInfo();
        set_hw_state(hw::state_t::idle);
        qDebug() << "vt7g_start_oci_builder finished";
    }
}
