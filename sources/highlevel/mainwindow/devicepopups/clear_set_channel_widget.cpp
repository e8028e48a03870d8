/*
 * Lets the user pick a channel and overwrite it with one constant level. actualise() prepares the
 * channel selector for the current workspace and must have run before a level can be written. The
 * two action buttons differ just in the level they pass to writeLevel(), which replaces the
 * channel's transitions directly in the device's manager and then asks for the popup to be hidden.
 */
#include "highlevel/mainwindow/devicepopups/clear_set_channel_widget.h"

#include "features/trs/manager.h"
#include "highlevel/mainwindow/devicepopups/device_form_popup.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/controls/vel_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ClearSetChannelWidget::ClearSetChannelWidget(QWidget* parent)
    : DevicePopup(hw::device_t::kt, parent), title_(new QLabel(this)), caption_(new QLabel(this)),
      row_(new QHBoxLayout),
      clear_(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::check, QString())),
      set_(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::check, QString())),
      close_(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::close, QString()))
{
    title_->setFont(DeviceFormPopup::popupFont(18));
    caption_->setFont(DeviceFormPopup::popupFont(14));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title_);
    layout->addSpacing(10);
    row_->addWidget(caption_);
    row_->addSpacing(10);
    layout->addLayout(row_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(clear_);
    buttons->addSpacing(10);
    buttons->addWidget(set_);
    buttons->addSpacing(10);
    buttons->addWidget(close_);
    layout->addLayout(buttons);

    // The buttons act on pressed, not clicked, so the effect comes as the mouse button goes down
    // and cannot be called off by moving away before release.
    connect(close_, &Vel_widgets::Vel_button::pressed, this, &ClearSetChannelWidget::onHideNeed);
    connect(clear_, &Vel_widgets::Vel_button::pressed, this, &ClearSetChannelWidget::onClear);
    connect(set_, &Vel_widgets::Vel_button::pressed, this, &ClearSetChannelWidget::onSet);
    // The texts must be in place before adjustSize(), or the popup would be sized for empty labels
    // and buttons.
    retranslate();
    adjustSize();
}

void ClearSetChannelWidget::retranslate()
{
    title_->setText(tr("Clear/set a channel"));
    caption_->setText(tr("Selection a channel"));
    clear_->setText(tr("Clear to low level"));
    set_->setText(tr("Set to high level"));
    close_->setText(tr("Close"));
    clear_->setLogName(QStringLiteral("Mainwindow/Dock/Signal_Builder/Clear_set_channel/Clear"));
    set_->setLogName(QStringLiteral("Mainwindow/Dock/Signal_Builder/Clear_set_channel/Set"));
    close_->setLogName(QStringLiteral("Mainwindow/Dock/Signal_Builder/Clear_set_channel/Close"));
}

void ClearSetChannelWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    DevicePopup::changeEvent(event);
}

void ClearSetChannelWidget::actualise()
{
    if (familyDevice() == nullptr) {
        return;
    }
    // The selector lists the channels of one workspace: a fresh one for the
    // workspace of this opening.
    delete selector_;
    selector_ = workspace()->get_ui()->new_channels_combobox(0, this, Workspace_UI::all);
    row_->addWidget(selector_, 1);
    selector_->setCurrentChannel(0);
}

void ClearSetChannelWidget::onClear()
{
    writeLevel(0);
}

void ClearSetChannelWidget::onSet()
{
    writeLevel(1);
}

// Shared by both buttons, with 0 for low and 1 for high. Before the first successful actualise()
// there is no selector, which is treated like having no channel selected.
void ClearSetChannelWidget::writeLevel(std::uint8_t level)
{
    Workspace_device* device = familyDevice();
    const trs::ich channel = selector_ == nullptr ? trs::no_channel : selector_->current_channel();
    // Without a channel there is nothing to clear: the manager would take the
    // "no channel" number for every channel.
    if (device != nullptr && channel != trs::no_channel) {
        trs::manager& transitions = device->get_trs_manager();
        // Channel numbers start at 0, so with 8 channels 7 passes and 8 is refused before the
        // store is looked up.
        if (channel < transitions.channels_count()) {
            const qint64 samples = device->get_samples_count();
            // Clearing comes first so that it takes away the old transitions and not the new end.
            // For 1000 samples and a high level, the store is then given just an end at 1000 with
            // level 1.
            transitions.clear(channel);
            transitions.set_rescaled(channel, true);
            transitions.get_channel_store(channel).transitions->set_end(samples, level);
            // Reached just when a channel was really rewritten, so a refused request is not
            // reported as a change.
            markWritten();
        }
    }
    // Sent in every case, so the popup asks to be hidden even when nothing was written.
    emit onHide();
}
