/*
 * A list entry that is chosen on the mouse press and sizes itself to its text. The event handler
 * passes pressLog a callable that emits pressed, which leads to onPressed and from there to the
 * list as pressed_index. Painting shows the checked state with the accent colour and a small
 * marker at the left edge.
 */
#include "vel_widgets/bubbles/vel_bubblelist_item.h"

#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"

#include <QDebug>
#include <QEvent>
#include <QPainter>
#include <QTextOption>

namespace Vel_widgets {

Vel_bubblelist_item::Vel_bubblelist_item(int index, const QString& text, QWidget* parent)
    : QPushButton(parent), index(index)
{
    setText(text);
    setFont(kitFont());
    setStyleSheet(QString());
    setCheckable(true);
    connect(this, &QPushButton::pressed, this, &Vel_bubblelist_item::onPressed);
    fitSize();
}

void Vel_bubblelist_item::setLogName(const QString& name)
{
    logName = name;
}

void Vel_bubblelist_item::onPressed()
{
    qDebug() << Q_FUNC_INFO;
    // Sets the mark rather than toggling it, so pressing the current entry again leaves it
    // checked.
    setChecked(true);
    emit pressed_index(index);
}

// Adds 30 pixels to the text's width: a text of 50 gives an entry of 80. The size is set only when
// it differs, which ends the recursion through resizeEvent.
void Vel_bubblelist_item::fitSize()
{
    const QSize s = fontMetrics().size(Qt::TextSingleLine, text());
    if (s.height() != height())
        setFixedHeight(s.height());
    if (s.width() + 30 != width())
        setFixedWidth(s.width() + 30);
}

void Vel_bubblelist_item::pressFirst()
{
    if (!logName.isEmpty())
        qInfo() << QString(logName + text()) << "clicked";
}

bool Vel_bubblelist_item::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        // The choice is made on the press: the bubble hides before any release.
        pressLog.handledPress([&] { emit pressed(); });
        // The base class does not see the press, so the button is not left down when the bubble
        // hides.
        return true;
    case QEvent::Enter:
    case QEvent::Leave:
        update();
        break;
    default:
        break;
    }
    return QPushButton::event(e);
}

void Vel_bubblelist_item::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor pen = (underMouse() || isChecked()) ? Vel_color::getColor(Vel_color::Role::Accent)
                                                     : Vel_color::getColor(Vel_color::Role::Text);
    painter.setPen(pen);
    painter.setBrush(pen);
    fitSize();
    painter.fillRect(rect(), Vel_color::getColor(Vel_color::Role::Background));

    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::ManualWrap);
    const int w = width();
    const int h = height();
    if (isChecked()) {
        painter.drawText(QRectF(10, 0, w - 20, h), text(), option);
        // A triangle pointing right, centred on the height: at h = 20 its corners are (0, 7), (3,
        // 10) and (0, 13).
        const QPointF marker[] = {QPointF(0, h / 2 - 3), QPointF(3, h / 2), QPointF(0, h / 2 + 3)};
        painter.drawPolygon(marker, 3);
    } else {
        painter.drawText(QRectF(0, 0, w, h), text(), option);
    }
}

void Vel_bubblelist_item::resizeEvent(QResizeEvent* e)
{
    QPushButton::resizeEvent(e);
    fitSize();
}

} // namespace Vel_widgets
