// The firmware check a VT7G workspace runs when it is made for a listed
// device: the carried images are compared with what the device runs and
// written when they differ.

#include "highlevel/workspace/family_vt7g.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/driver_exceptions.h"
#include "hw/exception.h"
#include "hw/vt7g/firmware/firmware_images.h"
#include "vel_cpp/utils/vel_assert.h"

#include <QDebug>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr auto vt7g_update_poll = std::chrono::milliseconds(100);

enum class vt7g_phase_end { done, failed, not_responding };

// Runs one phase of the check (opening, asking, updating); a failure is
// logged under the phase's name and reported by kind. A device that does
// not answer while it is opened is left to the caller's question.
vt7g_phase_end vt7g_firmware_phase(Workspace_device& device, const char* phase, bool opening,
                                   const std::function<void()>& action)
{
    try {
        action();
        return vt7g_phase_end::done;
    } catch (const hw::exception& error) {
        qDebug() << phase << "hw::exception" << error.code();
        if (opening && error.code() == hw::HW_not_responding) {
            qDebug() << "error ignored";
            return vt7g_phase_end::not_responding;
        }
        device.report_hw_error(error);
    } catch (const d2xx::exception& error) {
        qDebug() << phase << "d2xx::exception" << error.status();
        device.report_d2xx_error(error);
    } catch (const d3xx::exception& error) {
        qDebug() << phase << "d3xx::exception" << int(error.status());
        device.report_d3xx_error(error);
    } catch (const std::exception& error) {
        qDebug() << phase << "std::exception" << error.what();
    }
    return vt7g_phase_end::failed;
}

} // namespace

void Workspace_device::vt7g_check_for_update()
{
    VEL_ASSERT(_type == hw::device_t::vt7g);
    auto& core = static_cast<workspace_family::vt7g_part&>(*_family).core();

    const std::pair<vt7g::fw_t, const char*> kinds[] = {
        {vt7g::fw_t::controller, "enable to open mcu fw file"},
        {vt7g::fw_t::recovery, "enable to open recovery fw file"},
        {vt7g::fw_t::core, "enable to open fpga fw file"}};
    std::vector<std::uint8_t> images[3];
    for (std::size_t i = 0; i < 3; ++i) {
        images[i] = vt7g::carried_image(kinds[i].first);
        if (images[i].empty()) {
            qDebug() << kinds[i].second;
            return;
        }
    }
    const auto failed = [this] {
        _hw_status->set(hw::state_t::idle);
        notify_status();
    };

    const std::string serial = get_serial_number();
    const vt7g_phase_end opened = vt7g_firmware_phase(*this, "vt7g open", true, [&] {
        qDebug() << "vt7g open";
        core.open(serial);
        rethrow_device_exception();
    });
    if (opened == vt7g_phase_end::failed ||
        (opened == vt7g_phase_end::not_responding &&
         !ask_yes_no(
             tr("Device does not respond to the host. Would you like to force device firmware update ?")))) {
        failed();
        return;
    }

    bool needed = false;
    if (vt7g_firmware_phase(*this, "update_is_needed", false, [&] {
            qDebug() << "is update needed ?";
            needed = core.is_update_needed(images[0], images[1], images[2]);
        }) != vt7g_phase_end::done) {
        failed();
        return;
    }
    if (!needed) {
        qDebug() << "vt7g no update needed";
        core.close();
        return;
    }
    if (_abort_request) {
        // A start or the workspace's end came first: nothing is written.
        core.close();
        return;
    }

    qDebug() << "vt7g update_is_needed";
    bool done = false;
    if (vt7g_firmware_phase(*this, "update_flag", false, [&] {
            core.launch_fw_update(false, images[0], images[1], images[2]);
            for (;;) {
                done = core.update_done().load();
                rethrow_device_exception();
                if (_abort_request) {
                    return; // the update goes on in the core, which stays open
                }
                std::this_thread::sleep_for(vt7g_update_poll);
                if (done) {
                    return;
                }
            }
        }) != vt7g_phase_end::done) {
        failed();
        return;
    }
    if (done) {
        core.close();
    }
}
