#pragma once

// The "About device" window of a workspace's device: its picture, its
// information lines (model, serial number and what the family adds) and a
// button that copies those lines. It shows the device as it was when the
// dialog was made and is not refreshed afterwards.

#include "vel_widgets/controls/vel_button.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

class Workspace;
class devices_monitor;

class DeviceInfoDialog : public QDialog
{
    Q_OBJECT

public:
    DeviceInfoDialog(Workspace* ws, QWidget* parent);

    // For tests and callers that want the shown text.
    QString informationText() const { return information.text(); }
    const QLabel& pictureLabel() const { return picture; }
    const QLabel& titleLabel() const { return title; }

public slots:
    void onCopyToClipboard();

private:
    void createUI();
    void updateTexts();

    // Members in layout order; destroyed in reverse. The layouts belong to
    // the dialog (Qt deletes them after the widgets, which leave their
    // layouts as they go).
    Workspace* workspace = nullptr;
    devices_monitor* monitor = nullptr;
    QVBoxLayout* mainLayout = nullptr;
    QLabel title;
    QHBoxLayout* middleRow = nullptr;
    QLabel picture;
    QLabel information;
    QHBoxLayout* buttonRow = nullptr;
    Vel_widgets::Vel_button copyButton;
    Vel_widgets::Vel_button closeButton;
};
