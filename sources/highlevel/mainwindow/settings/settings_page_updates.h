/*
 * Holds two independent on/off choices about update checks, kept only in their checkboxes.
 */
#pragma once

#include "highlevel/mainwindow/settings/settings_page.h"
#include "vel_widgets/controls/vel_checkbox.h"

// The "Updates" page: which online checks run at start-up.
class SettingsPageUpdates : public SettingsPage
{
    Q_OBJECT

public:
    explicit SettingsPageUpdates(QWidget* parent);

    bool getCheckForSoftwareUpdates() const { return appUpdates.isChecked(); }
    // Reads the box that retranslateUi labels as the check for protocols updates; the software box
    // has no influence on it.
    bool getCheckForDecodersUpdates() const { return scriptUpdates.isChecked(); }

public slots:
    void setCheckForSoftwareUpdates(bool on) { appUpdates.setChecked(on); }
    void setCheckForDecodersUpdates(bool on) { scriptUpdates.setChecked(on); }

protected:
    void retranslateUi() override;

private:
    Vel_widgets::Vel_checkbox appUpdates;
    Vel_widgets::Vel_checkbox scriptUpdates;
};
