#pragma once

// The trigger editor's page for an edge on one channel: the channel and the
// polarity become one step with a rising or falling edge.

#include "features/varnet/vnt_step.h"

#include <QWidget>

#include <cstdint>

class ComboBoxChannels;
class QLabel;
class Workspace;

namespace Vel_widgets {
class Vel_combobox;
}

class PageVarnetEdge : public QWidget
{
    Q_OBJECT

public:
    explicit PageVarnetEdge(QWidget* parent);

    // The trigger channel chosen; 255 without a selection.
    std::uint8_t channel() const;
    // One step: the chosen channel's edge, no time bounds.
    vnt::step_t step() const;
    void themeChanged();

    ComboBoxChannels* channelBox() const { return channels_; }
    Vel_widgets::Vel_combobox* polarityBox() const { return polarity_; }

public slots:
    // Lists the channels and restores the slot's stored choice.
    void initialize(Workspace* ws, int num_trig = 0);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    Workspace* workspace_ = nullptr;
    QLabel* title_;
    QLabel* channelLabel_;
    ComboBoxChannels* channels_;
    QLabel* polarityLabel_;
    Vel_widgets::Vel_combobox* polarity_;
};
