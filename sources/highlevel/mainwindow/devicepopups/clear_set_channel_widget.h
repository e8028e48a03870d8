#pragma once

// The KT signal builder's clear/set popup: replaces the whole signal of one
// channel by a constant low or high level over the generator's sample
// count. It writes the workspace's transitions at once and keeps no edit
// state of its own.

#include "highlevel/mainwindow/devicepopups/device_popup.h"

#include <cstdint>

class ComboBoxChannels;
class QHBoxLayout;
class QLabel;

namespace Vel_widgets {
class Vel_button;
}

class ClearSetChannelWidget : public DevicePopup
{
    Q_OBJECT

public:
    explicit ClearSetChannelWidget(QWidget* parent);

    // Null until the first actualise() with a workspace.
    ComboBoxChannels* channelSelector() const { return selector_; }
    Vel_widgets::Vel_button* clearButton() const { return clear_; }
    Vel_widgets::Vel_button* setButton() const { return set_; }
    Vel_widgets::Vel_button* closeButton() const { return close_; }

public slots:
    // Lists every channel of the workspace and selects CH1.
    void actualise() override;
    // Nothing to write: Clear and Set take effect at once.
    void onApply() override {}
    void onClear();
    void onSet();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void writeLevel(std::uint8_t level);

    QLabel* title_;
    QLabel* caption_;
    QHBoxLayout* row_;
    ComboBoxChannels* selector_ = nullptr;
    Vel_widgets::Vel_button* clear_;
    Vel_widgets::Vel_button* set_;
    Vel_widgets::Vel_button* close_;
};
