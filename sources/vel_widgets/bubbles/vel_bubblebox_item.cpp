/*
 * Paints a menu entry by hand, without the button style, and logs its presses. A mouse press goes
 * to pressLog, which is built with pressFirst and is handed the base class handling as a callable.
 * Painting picks the text colour from the enabled, hover and checked states and refits the width
 * to the text.
 */
#include "vel_widgets/bubbles/vel_bubblebox_item.h"

#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"
#include "vel_widgets/theme/vel_paint.h"

#include <QDebug>
#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace Vel_widgets {

namespace {
constexpr int row_height = 35;
}

Vel_bubblebox_item::Vel_bubblebox_item(QWidget* parent, const QString& text) : QPushButton(text, parent)
{
    setFixedHeight(row_height);
    setMinimumWidth(80);
    resize(parent ? parent->width() : width(), row_height);
    setFont(kitFont());
    setStyleSheet(QString());
}

void Vel_bubblebox_item::setLogName(const QString& name)
{
    logName = name;
}

QSize Vel_bubblebox_item::sizeHint() const
{
    // A text 60 pixels wide asks for 105; one of 20 would ask for 65, so the minimum of 80 wins.
    return QSize(std::max(textWidth(font(), text()) + 45, minimumWidth()), row_height);
}

bool Vel_bubblebox_item::event(QEvent* e)
{
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
        update();
    return QPushButton::event(e);
}

void Vel_bubblebox_item::pressFirst()
{
    if (!logName.isEmpty())
        qInfo() << logName << "clicked";
}

void Vel_bubblebox_item::mousePressEvent(QMouseEvent* e)
{
    pressLog.handledPress([&] { QPushButton::mousePressEvent(e); });
}

void Vel_bubblebox_item::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor pen = Vel_color::getColor(Vel_color::Role::Text);
    if (!isEnabled())
        pen = Vel_color::getColor(Vel_color::Role::Disabled);
    else if (underMouse() || isChecked())
        pen = Vel_color::getColor(Vel_color::Role::Accent);

    const int text_width = textWidth(font(), text());
    // Comes before rect() is read, so the fill covers the new width when the text has changed.
    resize(text_width + 45, height());
    painter.fillRect(rect(), Vel_color::getColor(Vel_color::Role::Background));
    painter.setPen(pen);
    painter.drawText(QRect(35, 2, text_width, 30), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace Vel_widgets
