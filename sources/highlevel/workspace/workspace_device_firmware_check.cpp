// The firmware checks of the RM5x and PE6 families at workspace creation.

#include "highlevel/workspace/family_pe6.h"
#include "highlevel/workspace/family_rm5.h"
#include "highlevel/workspace/firmware_check.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/driver_exceptions.h"
#include "hw/exception.h"
#include "vel_cpp/utils/vel_assert.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <thread>

// Resources are registered outside any namespace.
static void register_workspace_firmware_images()
{
    // Registration has to come before any ":/lowlevel/..." path is opened, so both family checks
    // call this first. Resources linked in from a static library are not registered on their own.
    Q_INIT_RESOURCE(rm5x_fw);
    Q_INIT_RESOURCE(pe6_fw);
}

namespace {

// Pause between two looks at a running update; its end can be noticed this much late.
constexpr auto firmware_wait_pause = std::chrono::milliseconds(100);

// How a phase ended. The value not_responding can only come from the opening phase; elsewhere the
// same error counts as failed.
enum class phase_end { done, not_responding, failed };

std::uint8_t firmware_version_byte(int version)
{
    // Clamped before the cast because a plain cast would wrap: 300 would become 44, while here it
    // becomes 255, and -1 becomes 0.
    return static_cast<std::uint8_t>(std::clamp(version, 0, 255));
}

} // namespace

namespace workspace_firmware {

// The return value tells only whether the file could be opened; ok tells whether its text was a
// number. Spaces and line ends around the number are dropped, so "18\n" gives 18, while "v18"
// gives version 0 with ok false. When the file does not open, version and ok keep the caller's
// values.
bool read_version(const QString& path, int& version, bool& ok)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    version = QString::fromLatin1(file.readAll()).trimmed().toInt(&ok, 10);
    if (!ok) {
        version = 0;
    }
    return true;
}

} // namespace workspace_firmware

void Workspace_device::rm5x_check_for_update()
{
    VEL_ASSERT(_type == hw::device_t::rm5x);
    register_workspace_firmware_images();
    // The static cast is unchecked and relies on the device type asserted above.
    auto& core = static_cast<workspace_family::rm5_part&>(*_family).core();
    const hw::device_entry entry = open_entry();
    // The callbacks refer to the local core and entry, so they must not be kept beyond this call.
    run_firmware_check(
        {"rm5x", QStringLiteral(":/lowlevel/rm5x_fw/rm5x.txt"),
         QStringLiteral(":/lowlevel/rm5x_fw/standard_fw.bin"), [&] { core.open(entry); },
         [&](int version) { return core.update.is_needed(firmware_version_byte(version)); },
         [&](const std::vector<std::uint8_t>& image) { core.launch_fw_update(image, entry.serial); },
         [&] { return core.update_done.load(); }, [&] { return core.update_busy(); }, [&] { core.close(); }});
}

// Differs from the RM5x check only in the device type, the core and the resource paths; the order
// of steps is shared through run_firmware_check.
void Workspace_device::pe6_check_for_update()
{
    VEL_ASSERT(_type == hw::device_t::pe6);
    register_workspace_firmware_images();
    auto& core = static_cast<workspace_family::pe6_part&>(*_family).core();
    const hw::device_entry entry = open_entry();
    run_firmware_check(
        {"pe6", QStringLiteral(":/lowlevel/pe6_fw/pe6.txt"),
         QStringLiteral(":/lowlevel/pe6_fw/standard_fw.bin"), [&] { core.open(entry); },
         [&](int version) { return core.update.is_needed(firmware_version_byte(version)); },
         [&](const std::vector<std::uint8_t>& image) { core.launch_fw_update(image, entry.serial); },
         [&] { return core.update_done.load(); }, [&] { return core.update_busy(); }, [&] { core.close(); }});
}

// Reads both resources before opening the device, so a missing file ends the check with the device
// untouched and the status unchanged. Then come open, version comparison and, if needed, the
// update, each run as a phase that turns exceptions into a result.
void Workspace_device::run_firmware_check(const workspace_firmware::check& check)
{
    const QString family = QString::fromLatin1(check.family);
    int version = 0;
    bool version_ok = false;
    if (!workspace_firmware::read_version(check.version_path, version, version_ok)) {
        qDebug() << "unable to open version fw file";
        return;
    }
    // An unreadable number does not end the check: it goes on with version 0.
    if (!version_ok) {
        qDebug() << "unable to read fw version in ressources";
    }
    QFile image_file(check.image_path);
    if (!image_file.open(QIODevice::ReadOnly)) {
        qDebug() << "unable to open fpga fw file";
        return;
    }
    const QByteArray read = image_file.readAll();
    // Converts each char to an unsigned byte, so a char of -1 becomes 255.
    const std::vector<std::uint8_t> image(read.begin(), read.end());

    // One phase of the check; every kind of exception is logged with the
    // phase's name and told to the user but a device that does not answer
    // while it opens, which is offered a forced update.
    const auto run_phase = [this](const QString& phase, const std::function<void()>& action,
                                  bool opening = false) {
        try {
            action();
            return phase_end::done;
        } catch (const hw::exception& error) {
            qDebug().noquote() << phase + QStringLiteral(" hw::exception") << error.code();
            // Returns before the report, since the caller asks the user a question about this
            // error instead.
            if (opening && error.code() == hw::HW_not_responding) {
                return phase_end::not_responding;
            }
            report_hw_error(error);
        } catch (const d2xx::exception& error) {
            qDebug().noquote() << phase + QStringLiteral(" d2xx::exception") << error.status();
            report_d2xx_error(error);
        } catch (const d3xx::exception& error) {
            qDebug().noquote() << phase + QStringLiteral(" d3xx::exception") << int(error.status());
            report_d3xx_error(error);
        } catch (const std::exception& error) {
            // A standard exception is only logged, without a report call. This handler stays last
            // so that it cannot take an exception that a more specific one above should handle.
            qDebug().noquote() << phase + QStringLiteral(" std::exception") << error.what();
        }
        return phase_end::failed;
    };
    const auto end_after_error = [this] {
        _hw_status->set(hw::state_t::idle);
        notify_status();
    };

    const phase_end opened = run_phase(
        family + QStringLiteral(" open"),
        [&] {
            qDebug().noquote() << family + QStringLiteral(" open");
            check.open();
            // Brings out an error the device part stored instead of throwing, so that it fails
            // this phase too.
            rethrow_device_exception();
        },
        true);
    if (opened == phase_end::not_responding) {
        qDebug() << "error ignored";
        // A yes falls through to the version comparison below; a no ends the check with the status
        // back to idle.
        if (!ask_yes_no(tr("Device does not respond to the host. Would you like to force device firmware "
                           "update ?"))) {
            end_after_error();
            return;
        }
    } else if (opened == phase_end::failed) {
        end_after_error();
        return;
    }

    // Set inside the phase but kept outside it, because a phase that ends as done does not tell
    // whether an update is needed.
    bool needed = false;
    if (run_phase(QStringLiteral("update_is_needed"), [&] {
            qDebug() << "is update needed for version: ?" << version;
            needed = check.is_needed(version);
            if (!needed) {
                qDebug().noquote() << family + QStringLiteral(" no update needed");
                check.close();
            }
        }) != phase_end::done) {
        end_after_error();
        return;
    }
    if (!needed) {
        return;
    }
    // Last point where a stop is obeyed, as the wait loop below does not look at the flag. The
    // close runs as a phase so that its exceptions are logged, and its result is ignored because
    // the check ends either way.
    if (_abort_request) {
        // Asked to stop before anything was written: leave the device as it is.
        run_phase(QStringLiteral("update_flag"), check.close);
        return;
    }

    if (run_phase(QStringLiteral("update_flag"), [&] {
            qDebug().noquote() << family + QStringLiteral(" update_is_needed") << version;
            check.launch(image);
            // An update given up halfway leaves the device without a working
            // firmware: it is waited out even when the device part is asked
            // to stop (a start is refused meanwhile, the destructor would wait
            // for the core's update thread anyway).
            for (;;) {
                const bool running = check.update_running();
                const bool done = check.update_done();
                // Comes after both flags are read: an error stored before the update showed its
                // end is thrown here, not lost when the loop is left.
                rethrow_device_exception();
                // Testing running as well ends the wait for an update that stopped without setting
                // its done flag.
                if (done || !running) {
                    break;
                }
                std::this_thread::sleep_for(firmware_wait_pause);
            }
            check.close();
        }) != phase_end::done) {
        end_after_error();
    }
}
