#pragma once

#include "highlevel/mainwindow/settings/settings_page.h"
#include "vel_widgets/controls/vel_checkbox.h"

// The "Report settings" page: whether a problem report is offered after a crash.
class SettingsPageReport : public SettingsPage
{
    Q_OBJECT

public:
    explicit SettingsPageReport(QWidget* parent);

    bool getReportEnabled() const { return askEnabled.isChecked(); }
    Vel_widgets::Vel_checkbox& askBox() { return askEnabled; }

public slots:
    void setReportEnabled(bool enabled) { askEnabled.setChecked(enabled); }

protected:
    void retranslateUi() override;

private:
    Vel_widgets::Vel_checkbox askEnabled;
};
