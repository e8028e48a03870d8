#pragma once

#include "vel_widgets/bubbles/vel_bubblebox.h"
#include "vel_widgets/bubbles/vel_bubblebox_item.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_separator.h"

// The application's main menu: a bubble below the tab bar's settings button.
// It acts on nothing itself; every entry only emits a signal of the bubble.
class WorkspaceSettingBubble : public Vel_widgets::Vel_bubblebox
{
    Q_OBJECT

public:
    explicit WorkspaceSettingBubble(QWidget* anchor);

    // Recolours the two check boxes in the current theme.
    void themeChanged();

    // The entries, for the owner's tests and look checks.
    Vel_widgets::Vel_checkbox& showLogBox() { return showLog; }
    Vel_widgets::Vel_checkbox& printerColorsBox() { return printerColors; }
    Vel_widgets::Vel_bubblebox_item& deviceInfoItem() { return deviceInformation; }
    Vel_widgets::Vel_bubblebox_item& settingsItem() { return settingsEntry; }

signals:
    void checkForUpdate();
    void protocolManager();
    void toggled_showLog(bool);
    void toggled_printerColor(bool);
    void sendReport();
    void settings();
    void onlineHelp();
    void deviceInfo();
    void about();

public slots:
    void updateLogCheck(bool visible);
    void disableLogCheck();
    void enableDeviceInfo(bool enabled);

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void setTexts();
    void showPrinterColorsSetting();

    Vel_widgets::Vel_bubblebox_item settingsEntry;
    Vel_widgets::Vel_checkbox showLog;
    Vel_widgets::Vel_checkbox printerColors;
    Vel_widgets::Vel_separator separator1;
    Vel_widgets::Vel_bubblebox_item update;
    Vel_widgets::Vel_bubblebox_item scriptManager;
    Vel_widgets::Vel_bubblebox_item report;
    Vel_widgets::Vel_separator separator2;
    Vel_widgets::Vel_bubblebox_item help;
    Vel_widgets::Vel_bubblebox_item deviceInformation;
    Vel_widgets::Vel_bubblebox_item aboutEntry;
};
