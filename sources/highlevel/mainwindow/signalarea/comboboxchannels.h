#pragma once

// A channel selector bound to a workspace: lists the channels of one filter
// of the workspace's display part (inputs, outputs or all) by their titles,
// each entry carrying its channel number. The id given to the second
// constructor travels with the second-form signals, so one receiver can
// serve several boxes (the trigger editor gives its trigger group).

#include "features/trs/ich.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/controls/vel_combobox.h"

#include <QList>


class ComboBoxChannels : public Vel_widgets::Vel_combobox
{
    Q_OBJECT
    Q_CLASSINFO("Version", "1.0.0")
    // The selected channel number; the wizards read a selector's form
    // field through it.
    Q_PROPERTY(int currentk READ currentChannel WRITE setCurrentChannel NOTIFY currentChannelChanged)

public:
    ComboBoxChannels(QWidget* parent, Workspace* workspace, int filter);
    ComboBoxChannels(QWidget* parent, Workspace* workspace, int id, int filter);

    // Refills the list with the channels of the filter (Workspace_UI::get_channels);
    // empty without a workspace. The previous selection is not restored.
    void updateChannels(Workspace* workspace, int filter);
    // The same with the channels of a trigger group (Workspace_UI::get_group_channels).
    void updateDeviceChannels(Workspace* workspace, int group, int mode);
    // The channel of the current entry; 65535 when there is none.
    trs::ich currentChannel() const;
    // Selects the first entry of channel k. An unlisted 4 selects 5 and an
    // unlisted 7 selects 6 when listed; any other unlisted channel leaves
    // the selection.
    void setCurrentChannel(trs::ich k);

    // The id of the second constructor; -1 otherwise.
    int get_group() const { return id_; }
    trs::ich current_channel() const { return currentChannel(); }
    // The selected channel as a form value; -1 when nothing is selected.
    int currentk() const
    {
        const trs::ich channel = currentChannel();
        return channel == trs::no_channel ? -1 : static_cast<int>(channel);
    }

public slots:
    void emitCurrentChannelChanged(int index);
    void reemitCurrentIndexChanged(int index);
    void reemitCurrentChannelChanged(trs::ich k);

signals:
    void currentIndexChanged(int index, int id);
    void currentChannelChanged(trs::ich k);
    void currentChannelChanged(trs::ich k, int id);

private:
    void fill(Workspace* workspace, const QList<trs::ich>& channels);
    // The channel behind an entry (its data, so that entries a caller
    // removes take their channel along); 65535 outside the list.
    trs::ich channelAt(int index) const;
    int indexOfChannel(trs::ich k) const;

    int id_ = -1;
    // Rows the open list shows at most (a VT7H lists 54 channels).
    static constexpr int visible_rows = 16;
};

// Defined here: the workspace library, which makes the selectors, builds
// this class with it.

inline ComboBoxChannels::ComboBoxChannels(QWidget* parent, Workspace* workspace, int filter)
    : Vel_widgets::Vel_combobox(parent)
{
    setVisibleRows(visible_rows);
    updateChannels(workspace, filter);
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ComboBoxChannels::emitCurrentChannelChanged);
}

inline ComboBoxChannels::ComboBoxChannels(QWidget* parent, Workspace* workspace, int id, int filter)
    : ComboBoxChannels(parent, workspace, filter)
{
    id_ = id;
    connect(this, qOverload<trs::ich>(&ComboBoxChannels::currentChannelChanged), this,
            &ComboBoxChannels::reemitCurrentChannelChanged);
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ComboBoxChannels::reemitCurrentIndexChanged);
}

inline void ComboBoxChannels::updateChannels(Workspace* workspace, int filter)
{
    fill(workspace, workspace ? workspace->get_ui()->get_channels(filter) : QList<trs::ich>());
}

inline void ComboBoxChannels::updateDeviceChannels(Workspace* workspace, int group, int mode)
{
    fill(workspace, workspace ? workspace->get_ui()->get_group_channels(group, mode) : QList<trs::ich>());
}

inline void ComboBoxChannels::fill(Workspace* workspace, const QList<trs::ich>& channels)
{
    clear();
    if (!workspace) {
        return;
    }
    Workspace_UI* ui = workspace->get_ui();
    for (const trs::ich channel : channels) {
        // The trigger pages look entries up by their data too.
        addItem(ui->get_channel_shown_title(channel), QVariant::fromValue<qulonglong>(channel));
    }
}

inline trs::ich ComboBoxChannels::channelAt(int index) const
{
    return index >= 0 && index < count() ? static_cast<trs::ich>(itemData(index).value<qulonglong>())
                                         : trs::no_channel;
}

inline int ComboBoxChannels::indexOfChannel(trs::ich k) const
{
    return findData(QVariant::fromValue<qulonglong>(static_cast<qulonglong>(k)));
}

inline trs::ich ComboBoxChannels::currentChannel() const
{
    return channelAt(currentIndex());
}

inline void ComboBoxChannels::setCurrentChannel(trs::ich k)
{
    int index = indexOfChannel(k);
    // The neighbour of channels 4 and 7 stands in for them.
    if (index < 0 && k == 4) {
        index = indexOfChannel(5);
    } else if (index < 0 && k == 7) {
        index = indexOfChannel(6);
    }
    if (index >= 0) {
        setCurrentIndex(index);
    }
}

inline void ComboBoxChannels::emitCurrentChannelChanged(int index)
{
    emit currentChannelChanged(index >= 0 && index < count() ? channelAt(index) : static_cast<trs::ich>(-1));
}

inline void ComboBoxChannels::reemitCurrentIndexChanged(int index)
{
    emit currentIndexChanged(index, id_);
}

inline void ComboBoxChannels::reemitCurrentChannelChanged(trs::ich k)
{
    emit currentChannelChanged(k, id_);
}
