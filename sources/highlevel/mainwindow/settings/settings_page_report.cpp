/*
 * Lays out a single check box and sets its texts, with finishPage() called last as the base class
 * requires.
 */
#include "highlevel/mainwindow/settings/settings_page_report.h"

SettingsPageReport::SettingsPageReport(QWidget* parent) : SettingsPage(parent), askEnabled(this, QString())
{
    addRow(&askEnabled);
    finishPage();
}

void SettingsPageReport::retranslateUi()
{
    heading.setText(tr("Report settings"));
    askEnabled.setText(tr("Ask to send report at each crash"));
    askEnabled.setLogName(QStringLiteral("SettingWindow/Report/AskEnabled"));
}
