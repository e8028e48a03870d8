#pragma once

#include "global/app_settings_records.h"
#include "highlevel/mainwindow/settings/settings_page.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_lineedit.h"
#include "vel_widgets/controls/vel_spinbox.h"

#include <QLabel>

// The local control server's settings. The dialog keeps this page hidden:
// it shows the record's defaults and is neither loaded nor read back.
class SettingsPageServer : public SettingsPage
{
    Q_OBJECT

public:
    explicit SettingsPageServer(QWidget* parent);

    ServerSet getServerSettings() const;

public slots:
    void setServerSettings(const ServerSet& set);

protected:
    void retranslateUi() override;

private:
    Vel_widgets::Vel_checkbox enable;
    Vel_widgets::Vel_checkbox launchAtStart;
    QLabel ipv4Text;
    Vel_widgets::Vel_lineedit ipv4;
    QLabel commandPortText;
    Vel_widgets::Vel_spinbox commandPort;
    QLabel signalPortText;
    Vel_widgets::Vel_spinbox signalPort;
    QLabel rawPortText;
    Vel_widgets::Vel_spinbox rawPort;
};
