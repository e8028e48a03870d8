/*
 * Lays out three independent check boxes and names them; their values pass through the inline
 * accessors in the header.
 */
#include "highlevel/mainwindow/settings/settings_page_navigation.h"

SettingsPageNavigation::SettingsPageNavigation(QWidget* parent)
    : SettingsPage(parent), adaptZoom(this, QString()), wheelZoom(this, QString()), miniMap(this, QString())
{
    addRow(&adaptZoom);
    addRow(&wheelZoom);
    addRow(&miniMap);
    finishPage();
}

void SettingsPageNavigation::retranslateUi()
{
    heading.setText(tr("Navigation settings"));
    adaptZoom.setText(tr("Adapt zoom level when jumping to decoded item position"));
    adaptZoom.setLogName(QStringLiteral("SettingWindow/Navigation/Adapt_zoom"));
    // Going by this text, a ticked box makes the wheel scroll and an unticked one makes it zoom,
    // so read the name wheelZoom, and the stored enable_wheel_zoom, with care.
    wheelZoom.setText(tr("Mouse wheel scrolls throught the samples (instead of zooming)"));
    wheelZoom.setLogName(QStringLiteral("SettingWindow/Navigation/Wheel_zoom"));
    miniMap.setText(tr("Enable miniview"));
    miniMap.setLogName(QStringLiteral("SettingWindow/Navigation/MiniMap"));
}
