#pragma once

// A channel selector bound to a workspace: lists the channels of one filter
// of the workspace's display part (inputs, outputs or all) by their titles,
// each item carrying its channel number, and keeps the trigger group it
// serves.

#include "features/trs/ich.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/controls/vel_combobox.h"

class ComboBoxChannels : public Vel_widgets::Vel_combobox
{
public:
    ComboBoxChannels(QWidget* parent, Workspace* workspace, int group, int filter)
        : Vel_widgets::Vel_combobox(parent), group_(group)
    {
        Workspace_UI* ui = workspace->get_ui();
        for (const trs::ich channel : ui->get_channels(filter)) {
            addItem(ui->get_channel_title(channel), QVariant::fromValue<qulonglong>(channel));
        }
    }

    int get_group() const { return group_; }
    // The selected channel; trs::no_channel when nothing is selected.
    trs::ich current_channel() const
    {
        return currentIndex() < 0 ? trs::no_channel : currentData().value<qulonglong>();
    }

private:
    int group_;
};
