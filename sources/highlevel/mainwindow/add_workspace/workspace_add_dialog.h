/*
 * Declares the dialog that turns a chosen device into a workspace. The choice is held in selected
 * and record, which the slots update together, and records and onlineList are parallel lists
 * rebuilt on each device list update. Most of the widgets are plain pointers owned through their
 * Qt parent; the online buttons are held by shared pointers because they come and go while the
 * dialog is open.
 */
#pragma once

#include "features/devices/devices_monitor.h"

#include <QDialog>
#include <QTimer>

#include <memory>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class Workspace;

namespace Vel_widgets {
class Vel_button;
class Vel_toolbox;
class Vel_toolbutton_editor;
} // namespace Vel_widgets

// Lists the connected devices and the demo devices, shows the chosen one and
// creates a workspace for it, handed over through addWorkspace().
class WorkspaceAddDialog : public QDialog
{
    Q_OBJECT

public:
    explicit WorkspaceAddDialog(QWidget* parent);
    ~WorkspaceAddDialog() override;

    // The widgets, for tests and look checks.
    Vel_widgets::Vel_button* webPageButton() const { return webPage; }
    Vel_widgets::Vel_button* createButton() const { return create; }
    QLabel* nameLabel() const { return name; }
    QLabel* infoLabel() const { return info; }
    QLabel* pictureLabel() const { return picture; }
    QLabel* noDeviceLabel() const { return noDevice; }
    Vel_widgets::Vel_toolbox* onlineSection() const { return online; }
    Vel_widgets::Vel_toolbox* demoSection() const { return demo; }
    // The list is refilled on each device list update, so button pointers taken from it should not
    // be kept across one.
    const std::vector<std::shared_ptr<Vel_widgets::Vel_toolbutton_editor>>& onlineButtons() const
    {
        return onlineList;
    }
    // The demo button with that text, or null.
    Vel_widgets::Vel_toolbutton_editor* demoButton(const QString& text) const;
    Vel_widgets::Vel_toolbutton_editor* selectedButton() const { return selected; }
    // An empty record when nothing is chosen.
    const devices_monitor::device_record& selectedRecord() const { return record; }

signals:
    // Sent just before the dialog closes. The receiver takes over the workspace, as the dialog
    // does not delete it.
    void addWorkspace(Workspace* ws);
    void onCompatibilitySignal();

public slots:
    void onDeviceListUpdate();
    void onAddWorkspace(Workspace* ws);
    // i counts in records; an index outside the list clears the display.
    void onItemSelected(int i);
    void onCreateWS();
    void onWebPage();
    void onApply(devices_monitor::device_record dev);
    void onToolboxResize();
    void onToolButtonChecked(Vel_widgets::Vel_toolbutton_editor* button);
    void onToolButtonDblClicked(Vel_widgets::Vel_toolbutton_editor* button);
    void refreshTimeout();
    // Works on the monitor's demo devices, not on the connected ones. The default empty string
    // clears the display.
    void setDeviceInfoAccordingToSN(const QString& sn = QString());

protected:
    void changeEvent(QEvent* e) override;

private:
    struct demo_entry
    {
        QLabel* family = nullptr;          // set on the first entry of a group
        Vel_widgets::Vel_toolbutton_editor* button = nullptr;
        QWidget* separator = nullptr;      // before the group's family label
        // Points to a literal of the demo table, as text does, and stays null where family is
        // null.
        const char* familyText = nullptr;
        const char* text = nullptr;
        QString serial;
    };

    void setTexts();
    void connectButton(Vel_widgets::Vel_toolbutton_editor* button);
    // Shows a record (picture, name, serial number); empty clears.
    void showRecord(const devices_monitor::device_record& dev);
    void clearRecord();
    QString demoSerial(const Vel_widgets::Vel_toolbutton_editor* button) const;
    int onlineIndex(const Vel_widgets::Vel_toolbutton_editor* button) const;

    devices_monitor* monitor;
    // Entry i belongs to button i of onlineList; onlineIndex() and onItemSelected() depend on
    // that.
    std::vector<devices_monitor::device_record> records;
    // A copy, so it stays valid when records is replaced.
    devices_monitor::device_record record;
    QString webAddress;
    // Not an owner. It has to be reset before the online buttons are deleted.
    Vel_widgets::Vel_toolbutton_editor* selected = nullptr;
    std::vector<std::shared_ptr<Vel_widgets::Vel_toolbutton_editor>> onlineList;
    std::vector<demo_entry> demoEntries;
    // Delays the folding of the sections after a list update; refreshTimeout() stops it.
    QTimer refresh;

    QLabel* title = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* scrollContent = nullptr;
    Vel_widgets::Vel_toolbox* online = nullptr;
    QVBoxLayout* onlineLayout = nullptr;
    QLabel* noDevice = nullptr;
    Vel_widgets::Vel_toolbox* demo = nullptr;
    QLabel* picture = nullptr;
    QLabel* name = nullptr;
    QLabel* info = nullptr;
    Vel_widgets::Vel_button* webPage = nullptr;
    Vel_widgets::Vel_button* create = nullptr;
};
