/*
 * Composes the warning text from a fixed message and the serial number, adds a single Ok button,
 * and keeps the serial so that onAccept() can tell receivers of ACKDevice which device was
 * acknowledged.
 */
#include "highlevel/mainwindow/devicedisconnected/dialog_device_disconnected.h"

#include "vel_widgets/controls/vel_button.h"

#include <QCoreApplication>
#include <QDebug>

DialogDeviceDisconnected::DialogDeviceDisconnected(const QString& serial)
    : Vel_messagebox(Warning,
                     QStringLiteral("%1%2").arg(QCoreApplication::applicationName() + QStringLiteral(": "),
                                                tr("Device disconnected")),
                     tr("Connection error on device ") + serial),
      sn(serial), ok(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::check, tr("Ok")))
{
    addButton(ok, QMessageBox::AcceptRole);
}

void DialogDeviceDisconnected::onAccept()
{
    qDebug() << "DialogDeviceDisconnected accepted !";
    emit ACKDevice(sn);
}
