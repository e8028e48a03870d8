#pragma once

#include "features/trs/ich.h"

#include <QDialog>

class ComboBoxChannels;
class QGridLayout;
class QLabel;
class Workspace;

namespace Vel_widgets {
class Vel_button;
}

// Measures the baud rate on one captured channel of a workspace and offers
// the measured rate and the nearest standard rate; the chosen one is handed
// back with the id given at construction.
class BaudRateDialog : public QDialog
{
    Q_OBJECT

public:
    // channel: the channel to measure first; one that the selector does not
    // list (such as -1) measures the selector's current channel instead.
    BaudRateDialog(Workspace* workspace, const QString& id, int channel, QWidget* parent);

    ComboBoxChannels* channelSelector() const { return selector; }
    Vel_widgets::Vel_button* measuredButton() const { return reel; }
    Vel_widgets::Vel_button* standardButton() const { return standard; }

signals:
    void baudRateSelect(QString id, QString baudrate);

public slots:
    void onReel();
    void onStandard();
    void onCalculBaudRate(trs::ich channel);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    // No rates and both choices disabled: nothing can be measured.
    void showNoRates();

    Workspace* workspace;
    QString id;
    int channel;
    QGridLayout* grid;
    QLabel* label;
    Vel_widgets::Vel_button* reel;
    Vel_widgets::Vel_button* standard;
    ComboBoxChannels* selector;
};
