/*
 * Translates between the absolute channel numbers in the selector and the trigger channel numbers
 * in a step. Selecting adds the trigger group's base and reading the selection subtracts it, so
 * the two undo each other for listed channels up to trigger channel 254.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_channels.h"

#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"

#include <algorithm>
#include <stdexcept>

namespace varnet {

namespace {
constexpr int default_group = 100;
}

int master_group_number(Workspace& workspace)
{
    Workspace_device* device = workspace.get_device();
    if (device->get_type() != hw::device_t::vt7g) {
        return default_group;
    }
    const vt7g::config config = device->get_vt7g_config();
    // The lookup throws std::out_of_range when there is no master entry; that becomes the default
    // group here instead of reaching the pages.
    try {
        return static_cast<int>(config.master_group_number());
    } catch (const std::out_of_range&) {
        return default_group;
    }
}

trs::ich channel_base(Workspace& workspace)
{
    return static_cast<trs::ich>(workspace.get_device()->trigger_first_channel());
}

QList<trs::ich> listed_channels(Workspace& workspace)
{
    if (workspace.get_device()->get_type() == hw::device_t::vt7g) {
        return workspace.get_ui()->get_group_channels(master_group_number(workspace), Workspace_UI::all);
    }
    return workspace.get_ui()->get_channels(Workspace_UI::all);
}

void fill_channel_box(ComboBoxChannels& box, Workspace* workspace)
{
    // The null test comes first, so the device is not asked for its type without a workspace.
    if (workspace && workspace->get_device()->get_type() == hw::device_t::vt7g) {
        box.updateDeviceChannels(workspace, master_group_number(*workspace), Workspace_UI::all);
    } else {
        box.updateChannels(workspace, Workspace_UI::all);
    }
}

std::uint8_t selected_trigger_channel(const ComboBoxChannels& box, Workspace* workspace)
{
    const trs::ich channel = box.currentChannel();
    const trs::ich base = workspace ? channel_base(*workspace) : 0;
    // With base 18, channel 20 gives 2 and channel 17 gives 255. The highest number let through is
    // 254, because 255 means no channel.
    if (channel == trs::no_channel || channel < base || channel - base > 254) {
        return 255;
    }
    return static_cast<std::uint8_t>(channel - base);
}

void select_trigger_channel(ComboBoxChannels& box, Workspace* workspace, trs::ich channel)
{
    const trs::ich absolute = channel + (workspace ? channel_base(*workspace) : 0);
    // findData() returns -1 without a match, and setting that index clears the selection.
    const int index = box.findData(QVariant::fromValue<qulonglong>(absolute));
    box.setCurrentIndex(index);
}

} // namespace varnet
