/*
 * Places the two update checkboxes on the page and gives them their texts; the log names are fixed
 * strings outside tr(), so they stay the same in every language.
 */
#include "highlevel/mainwindow/settings/settings_page_updates.h"

SettingsPageUpdates::SettingsPageUpdates(QWidget* parent)
    : SettingsPage(parent), appUpdates(this, QString()), scriptUpdates(this, QString())
{
    addRow(&appUpdates);
    addRow(&scriptUpdates);
    finishPage();
}

void SettingsPageUpdates::retranslateUi()
{
    heading.setText(tr("Updates settings"));
    appUpdates.setText(tr("Always check for software updates at startup"));
    appUpdates.setLogName(QStringLiteral("SettingWindow/Updates/Update_App"));
    scriptUpdates.setText(tr("Always check for protocols updates at startup"));
    scriptUpdates.setLogName(QStringLiteral("SettingWindow/Updates/Update_Dec"));
}
