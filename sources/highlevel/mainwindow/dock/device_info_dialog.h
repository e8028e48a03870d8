#pragma once

// The "About device" dialog of a workspace's device: the device's own
// information lines, read when the dialog is made.

#include <QDialog>

class Workspace;

class DeviceInfoDialog : public QDialog
{
    Q_OBJECT

public:
    DeviceInfoDialog(Workspace* ws, QWidget* parent);
};
