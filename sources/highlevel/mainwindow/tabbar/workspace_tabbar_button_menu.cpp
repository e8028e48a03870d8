/*
 * Draws a fixed-size checkable-looking button by hand and logs its presses. A mouse press is
 * handed to pressLog, which the class built with pressFirst as its callback, so the log line can
 * come ahead of the base class's handling. Painting reads the enabled and checked states afresh
 * each time and keeps no colours, so a repaint is enough to follow a change of theme.
 */
#include "highlevel/mainwindow/tabbar/workspace_tabbar_button_menu.h"

#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_focus_frame.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QPainter>

WorkspaceTabBar_button_menu::WorkspaceTabBar_button_menu(QWidget* parent) : QPushButton(parent)
{
    setFixedSize(30, 30);
    setStyleSheet(QString());
    setToolTip(QString());
}

void WorkspaceTabBar_button_menu::setLogName(const QString& name)
{
    logName = name;
}

bool WorkspaceTabBar_button_menu::event(QEvent* e)
{
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
        update();
    return QPushButton::event(e);
}

void WorkspaceTabBar_button_menu::pressFirst()
{
    if (!logName.isEmpty())
        qInfo().noquote() << logName << "clicked";
}

void WorkspaceTabBar_button_menu::mousePressEvent(QMouseEvent* e)
{
    pressLog.handledPress([&] { QPushButton::mousePressEvent(e); });
}

void WorkspaceTabBar_button_menu::paintEvent(QPaintEvent*)
{
    using Vel_widgets::Vel_color;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Vel_color::getColor(0));
    QColor outline;
    QColor strip;
    if (!isEnabled()) {
        outline = Vel_color::getColor(3);
        strip = Vel_color::getColor(0);
    } else if (isChecked()) {
        outline = Vel_color::getColor(1);
        strip = Vel_color::getColor(2);
    } else {
        outline = Vel_color::getColor(2);
        strip = Vel_color::getColor(3);
    }
    painter.setPen(Qt::NoPen);
    // A QRect built from two corners includes both: columns 7 to 15 and rows 4 to 27, so 9 by 24
    // pixels. That matches the outline's height of 24 below, drawn afterwards so that it stays on
    // top.
    painter.fillRect(QRect(QPoint(7, 4), QPoint(15, 27)), strip);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(7, 4, 22, 24), 2.0, 2.0, Qt::AbsoluteSize);
    Vel_widgets::paintKeyboardFocus(painter, *this);
}
