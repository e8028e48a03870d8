#include "highlevel/mainwindow/dock/dock_page_tools.h"

#include "highlevel/mainwindow/devicepopups/device_popup.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetwidget.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/mainwindow/dock/item_triggerposition.h"
#include "highlevel/mainwindow/splitterview/csvexport/export_to_csv_widget.h"
#include "vel_widgets/bubbles/vel_bubbleslider.h"
#include "vel_widgets/bubbles/vel_bubbleslider_sample.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_doublestatebutton.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_toolbutton.h"
#include "vel_widgets/controls/vel_toolbutton_editor.h"
#include "vel_widgets/controls/vel_warningbutton.h"
#include "vel_widgets/sections/vel_toolbox.h"
#include "vel_widgets/theme/vel_color.h"

// The status-bar texts of the current workspace and the page's theme.

void DockPageTools::onNeedUpdateStatusInfo() {}

void DockPageTools::onNeedInitStatusInfo() {}

statusbar_info_str_t DockPageTools::getStatusInfo()
{
    return {};
}

QString DockPageTools::getTriggerInfo()
{
    return {};
}

QString DockPageTools::getCaptureTimeInfo()
{
    return {};
}

QString DockPageTools::getSamplingRate()
{
    return {};
}

void DockPageTools::themeChanged()
{
    using Vel_widgets::Vel_color;
    const QString background = Vel_color::getColor(0).name();
    content_->setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(background));
    frame_->setStyleSheet(
        QStringLiteral("QWidget#DockToolWidget {background-color: %1;border: none;border-right: 1px solid %2;}")
            .arg(background, Vel_color::getColor(3).name()));

    for (auto* w : findChildren<Vel_widgets::Vel_warningbutton*>())
        w->updateColors();
    for (auto* w : findChildren<Vel_widgets::Vel_toolbox*>())
        w->updateColors();
    for (auto* w : findChildren<Vel_widgets::Vel_toolbutton*>())
        w->updateColors();
    for (auto* w : findChildren<Vel_widgets::Vel_toolbutton_editor*>())
        w->updateColors();
    for (auto* w : findChildren<Vel_widgets::Vel_statebox*>())
        w->updateColors();
    for (auto* w : findChildren<Vel_widgets::Vel_infobox*>())
        w->updateColors();
    for (auto* w : findChildren<Vel_widgets::Vel_bubbleslider*>())
        w->updateColors();
    for (auto* w : findChildren<Vel_widgets::Vel_bubbleslider_sample*>())
        w->updateColors();
    for (auto* w : findChildren<item_triggerposition*>())
        w->updateColors();
    for (auto* w : findChildren<VarnetWidget*>())
        w->themeChanged();
    for (auto* w : findChildren<DevicePopup*>())
        w->themeChanged();
    for (auto* w : findChildren<ExportToCsvWidget*>())
        w->themeChanged();
    themeScriptLists();
    for (auto* w : findChildren<ButtonStartStop*>())
        w->updateColors();
}
