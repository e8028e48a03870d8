#pragma once

#include "global/app_settings_records.h"
#include "highlevel/mainwindow/settings/settings_page.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_lineedit.h"
#include "vel_widgets/controls/vel_radiobutton.h"
#include "vel_widgets/controls/vel_spinbox.h"

#include <QButtonGroup>
#include <QLabel>

// The "Network" page: no proxy, the system's proxy, or a manual HTTP proxy
// with optional credentials. The password is shown masked and is handed
// only to the settings store, which keeps it in the desktop's keyring.
class SettingsPageConnection : public SettingsPage
{
    Q_OBJECT

public:
    explicit SettingsPageConnection(QWidget* parent);

    // Type 0 no proxy, 1 the system's, 2 manual; any other type leaves the
    // selection as it is and reads back as 1.
    ProxySet getProxySettings() const;

    // The controls, for tests and look checks.
    const Vel_widgets::Vel_radiobutton& typeButton(int id) const;
    Vel_widgets::Vel_radiobutton& typeButton(int id);
    Vel_widgets::Vel_lineedit& hostEdit() { return host; }
    Vel_widgets::Vel_spinbox& portSpin() { return port; }
    Vel_widgets::Vel_checkbox& authenticationBox() { return authentication; }
    Vel_widgets::Vel_lineedit& userEdit() { return user; }
    Vel_widgets::Vel_lineedit& passwordEdit() { return password; }
    QLabel& userLabel() { return userText; }
    QLabel& passwordLabel() { return passwordText; }

public slots:
    void setProxySettings(const ProxySet& set);
    // Enables the manual fields for type 2 only.
    void onProxyTypeChanged(int id);
    void onProxyHttpAuthentificationUsed(bool used);

protected:
    void retranslateUi() override;

private:
    QButtonGroup group;
    Vel_widgets::Vel_radiobutton noProxy;
    Vel_widgets::Vel_radiobutton systemProxy;
    Vel_widgets::Vel_radiobutton manualProxy;
    QLabel hostText;
    Vel_widgets::Vel_lineedit host;
    QLabel portText;
    Vel_widgets::Vel_spinbox port;
    Vel_widgets::Vel_checkbox authentication;
    QLabel userText;
    Vel_widgets::Vel_lineedit user;
    QLabel passwordText;
    Vel_widgets::Vel_lineedit password;
};
