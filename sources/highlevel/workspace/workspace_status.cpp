/*
 * Translates the hardware state of a workspace's device into a status code and translated texts
 * for display. When the device signals a change, status_changed() works out the detail text,
 * stores it under the mutex and then emits both forms of report. The getters ask the device again
 * on each call, except get_last_detail(), which returns the stored text. The mappings from state
 * to code and from code to text use just their arguments.
 */
#include "highlevel/workspace/workspace_status.h"

#include "features/devices/devices_monitor.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/status.h"

#include <QMutexLocker>

// The workspace must already have its device, since the connection is made to it here;
// load_legacy(), for one, sets _device before it builds this part.
Workspace_Status::Workspace_Status(Workspace* workspace, QObject* parent)
    : QObject(parent), workspace_(workspace)
{
    connect(workspace_->get_device(), &Workspace_device::status_changed, this,
            &Workspace_Status::status_changed);
}

// One hardware state can give different codes. Idle gives ready when listed in the first stage,
// waiting_next_trigger when listed in a later stage, demo when unlisted on a demo device, and
// offline otherwise.
unsigned Workspace_Status::code_of(std::uint8_t hw_state, bool first_stage, bool listed, bool demo)
{
    switch (static_cast<hw::state_t>(hw_state)) {
    case hw::state_t::unknown_error:
        return error;
    case hw::state_t::idle:
        // Being listed is tested first, so a listed demo device shows as ready or waiting, not as
        // demo.
        if (listed) {
            return first_stage ? ready : waiting_next_trigger;
        }
        // The parameter demo hides the enumerator of the same name, hence the qualified
        // code::demo.
        return demo ? code::demo : offline;
    case hw::state_t::preparing:
        return first_stage ? loading : waiting_next_trigger;
    case hw::state_t::aborting:
        return aborting;
    case hw::state_t::waiting_trigger:
        return first_stage ? waiting_trigger : waiting_next_trigger;
    case hw::state_t::triggered:
        return collecting;
    case hw::state_t::downloading:
        return downloading;
    case hw::state_t::uploading:
        return uploading;
    case hw::state_t::streaming:
        return live;
    case hw::state_t::generating:
        return generating;
    case hw::state_t::updating_firmware:
        return updating;
    }
    // Reached by a byte that matches none of the cases, since the cast from the raw value does not
    // check it.
    return offline;
}

// The device's own message is used for errors and firmware updates; other known states have fixed
// texts that ignore the stage. An unmatched state gives a null string.
QString Workspace_Status::detail_of(std::uint8_t hw_state, const QString& message)
{
    switch (static_cast<hw::state_t>(hw_state)) {
    case hw::state_t::unknown_error:
    case hw::state_t::updating_firmware:
        return message;
    case hw::state_t::idle:
        return tr("Device is ready");
    case hw::state_t::preparing:
        return tr("Loading...");
    case hw::state_t::aborting:
        return tr("Abort...");
    case hw::state_t::waiting_trigger:
        return tr("Waiting Trigger");
    case hw::state_t::triggered:
        return tr("Collecting samples");
    case hw::state_t::downloading:
        return tr("Downloading samples");
    case hw::state_t::uploading:
        return tr("Uploading samples");
    case hw::state_t::streaming:
        return tr("Streaming...");
    case hw::state_t::generating:
        return tr("Generating samples");
    }
    return {};
}

// Also covers configuring, parsing and decoding, which code_of() does not return. An unknown code
// gives a null string.
QString Workspace_Status::status_text(unsigned code)
{
    switch (code) {
    case loading:
        return tr("Loading...");
    case offline:
        return tr("Device is offline");
    case ready:
        return tr("Device is ready");
    case demo:
        return tr("Demo mode");
    case generating:
        return tr("Generating");
    case waiting_trigger:
        return tr("Waiting Trigger");
    case waiting_next_trigger:
        return tr("Waiting next Trigger");
    case collecting:
        return tr("Collecting samples");
    case downloading:
        return tr("Downloading samples");
    case uploading:
        return tr("Uploading samples");
    case configuring:
        return tr("Configuring device");
    case parsing:
        return tr("Parsing samples");
    case decoding:
        return tr("Decoding signals");
    case updating:
        return tr("Updating firmware");
    case live:
        return tr("Live acquisition...");
    case aborting:
        return tr("Aborting...");
    case error:
        return tr("An error occured");
    }
    return {};
}

std::uint8_t Workspace_Status::get_hw_state() const
{
    QMutexLocker lock(&mutex_);
    return workspace_->get_device()->get_hw_status().get().state;
}

unsigned Workspace_Status::status_code() const
{
    Workspace_device* device = workspace_->get_device();
    // Read once, so that the listing check and code_of() judge the same state even if the device
    // moves on in between.
    const std::uint8_t state = get_hw_state();
    // Only an idle state asks the devices monitor.
    const bool listed = state == static_cast<std::uint8_t>(hw::state_t::idle) && is_device_connected();
    return code_of(state, device->is_first_stage(), listed, device->is_demo());
}

QString Workspace_Status::get_status_text() const
{
    return status_text(status_code());
}

QString Workspace_Status::get_status_message() const
{
    return QString::fromStdString(workspace_->get_device()->get_hw_status().get().text);
}

QString Workspace_Status::get_status_detail() const
{
    return detail_of(get_hw_state(), get_status_message());
}

std::uint8_t Workspace_Status::get_progress() const
{
    return workspace_->get_device()->get_progress();
}

bool Workspace_Status::is_device_connected() const
{
    return devices_monitor::instance()->is_connected(workspace_->get_device()->get_serial_number());
}

QString Workspace_Status::get_last_detail() const
{
    QMutexLocker lock(&mutex_);
    return last_detail_;
}

void Workspace_Status::status_changed()
{
    // Worked out before the lock below, because get_hw_state() takes the same mutex.
    const QString detail = get_status_detail();
    {
        QMutexLocker lock(&mutex_);
        last_detail_ = detail;
    }
    // Emitted after the lock is released, so a directly connected slot can call get_last_detail()
    // and gets the new text.
    emit report(workspace_);
    emit report();
}
