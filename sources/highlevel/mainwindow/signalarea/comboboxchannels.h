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
    Q_OBJECT
    // The selected channel number, -1 when nothing is selected; the wizards
    // read a selector's form field through it.
    Q_PROPERTY(int currentk READ currentk WRITE setCurrentChannel NOTIFY currentChannelChanged)

public:
    ComboBoxChannels(QWidget* parent, Workspace* workspace, int group, int filter)
        : Vel_widgets::Vel_combobox(parent), group_(group)
    {
        updateChannels(workspace, filter);
        connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
            if (index >= 0)
                emit currentChannelChanged(current_channel());
        });
    }

    // Refills the list with the channels of the filter; empty without a
    // workspace. The previous selection is not restored.
    void updateChannels(Workspace* workspace, int filter)
    {
        fill(workspace, workspace ? workspace->get_ui()->get_channels(filter) : QList<trs::ich>());
    }
    // The same with the channels of a trigger group (Workspace_UI::get_group_channels).
    void updateDeviceChannels(Workspace* workspace, int group, int filter)
    {
        fill(workspace,
             workspace ? workspace->get_ui()->get_group_channels(group, filter) : QList<trs::ich>());
    }
    // The selected channel; 65535 when nothing is selected.
    trs::ich currentChannel() const { return current_channel(); }

    int get_group() const { return group_; }
    // The selected channel; trs::no_channel when nothing is selected.
    trs::ich current_channel() const
    {
        return currentIndex() < 0 ? trs::no_channel : currentData().value<qulonglong>();
    }
    int currentk() const { return currentIndex() < 0 ? -1 : static_cast<int>(current_channel()); }

    // Selects the entry of that channel; an unlisted channel leaves the selection.
    void setCurrentChannel(int channel)
    {
        if (channel < 0)
            return;
        const int index = findData(QVariant::fromValue<qulonglong>(static_cast<qulonglong>(channel)));
        if (index >= 0)
            setCurrentIndex(index);
    }

signals:
    void currentChannelChanged(trs::ich channel);

private:
    void fill(Workspace* workspace, const QList<trs::ich>& channels)
    {
        clear();
        if (!workspace) {
            return;
        }
        Workspace_UI* ui = workspace->get_ui();
        for (const trs::ich channel : channels) {
            addItem(ui->get_channel_title(channel), QVariant::fromValue<qulonglong>(channel));
        }
    }

    int group_;
};
