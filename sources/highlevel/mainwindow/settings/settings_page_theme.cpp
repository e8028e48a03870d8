/*
 * Lays out the theme choice above the scaling option and supplies their translated texts. The
 * controls start with empty texts, which retranslateUi fills in.
 */
#include "highlevel/mainwindow/settings/settings_page_theme.h"

#include <QBoxLayout>

SettingsPageTheme::SettingsPageTheme(QWidget* parent)
    : SettingsPage(parent), group(this), lightTheme(this, QString()), darkTheme(this, QString()),
      separator(Vel_widgets::Vel_separator::horizontal, this), scalingHeading(this), hdpi(this, QString())
{
    // Checking one theme button unchecks the other, which setTheme relies on, as it only ever
    // checks one.
    group.setExclusive(true);
    group.addButton(&lightTheme, 0);
    group.addButton(&darkTheme, 1);
    scalingHeading.setFont(pageFont(heading_pixels));
    addRow(&lightTheme);
    addRow(&darkTheme);
    addRow(&separator);
    addRow(&scalingHeading);
    // The gap is wrapped in a layout of its own so that it can be passed to addRow like any other
    // row.
    auto* space = new QVBoxLayout;
    space->addSpacing(10);
    addRow(space);
    addRow(&hdpi);
    finishPage();
}

void SettingsPageTheme::retranslateUi()
{
    heading.setText(tr("Theme settings"));
    lightTheme.setText(tr("Light theme (default)"));
    lightTheme.setLogName(QStringLiteral("SettingWindow/Theme/Light_theme"));
    darkTheme.setText(tr("Dark theme"));
    darkTheme.setLogName(QStringLiteral("SettingWindow/Theme/Dark_theme"));
    scalingHeading.setText(tr("Scaling settings"));
    hdpi.setText(tr("Use High DPI scaling"));
    hdpi.setLogName(QStringLiteral("SettingWindow/Theme/HDPI_check"));
}
