/*
 * Ties a settings popup to the current workspace and to one device family. workspaceChanged()
 * swaps the workspace, familyDevice() is the checked way for subclasses to reach its device, and
 * markWritten() follows their writes. The workspace pointer clears itself when the workspace is
 * destroyed, so both helpers test it on each call.
 */
#include "highlevel/mainwindow/devicepopups/device_popup.h"

#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_widgets/theme/vel_color.h"

DevicePopup::DevicePopup(hw::device_t family, QWidget* parent) : QWidget(parent), family_(family)
{
    setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setStyleSheet(themedStyleSheet());
}

QString DevicePopup::themedStyleSheet()
{
    using Vel_widgets::Vel_color;
    return QStringLiteral("background-color: %1;border: none;color: %2;")
        .arg(Vel_color::getColor(Vel_color::Role::Background).name(),
             Vel_color::getColor(Vel_color::Role::Text).name());
}

void DevicePopup::themeChanged()
{
    setStyleSheet(themedStyleSheet());
}

void DevicePopup::workspaceChanged(Workspace*, Workspace* to)
{
    if (to == workspace_) {
        return;
    }
    // Dropped before the switch, so an old copy is never paired with the new workspace.
    dropCopy();
    workspace_ = to;
    // Shown for the workspace that was current: hidden now.
    if (hadWorkspace_) {
        // The first workspace raises no hide request. The flag is needed because the guarded
        // pointer may already have cleared itself.
        emit onHide();
    }
    hadWorkspace_ = to != nullptr;
}

void DevicePopup::onHideNeed()
{
    emit onHide();
}

Workspace_device* DevicePopup::familyDevice() const
{
    if (workspace_.isNull()) {
        return nullptr;
    }
    Workspace_device* device = workspace_->get_device();
    // A popup of family none serves every family.
    if (device == nullptr || (family_ != hw::device_t::none && device->get_type() != family_)) {
        return nullptr;
    }
    return device;
}

void DevicePopup::markWritten()
{
    if (!workspace_.isNull()) {
        workspace_->set_modified(true);
    }
}
