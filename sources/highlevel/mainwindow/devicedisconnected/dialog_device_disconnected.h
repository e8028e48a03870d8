#pragma once

#include "vel_widgets/controls/vel_messagebox.h"

namespace Vel_widgets {
class Vel_button;
}

// A warning box naming a device whose connection failed; its
// acknowledgement is reported with the device's serial number.
class DialogDeviceDisconnected : public Vel_widgets::Vel_messagebox
{
    Q_OBJECT

public:
    explicit DialogDeviceDisconnected(const QString& serial);

    QString serialNumber() const { return sn; }
    Vel_widgets::Vel_button* okButton() const { return ok; }

signals:
    void ACKDevice(QString sn);

public slots:
    void onAccept();

private:
    QString sn;
    // Owned by the box once added.
    Vel_widgets::Vel_button* ok;
};
