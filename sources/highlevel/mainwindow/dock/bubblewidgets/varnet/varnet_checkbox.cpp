/*
 * A check box that paints itself in theme colours and ties its width to its text. Setting the text
 * updates the minimum width; a resize event pulls the width to that of the text plus the margin,
 * then decides on the tool tip. Painting picks icon and pen from the checked, enabled and hover
 * states.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_checkbox.h"

#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_page_style.h"
#include "vel_widgets/controls/vel_outside_text.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWheelEvent>

namespace {

// Covers the 35 px before the text and 10 px after it, so a 100 px text wants 145 px.
constexpr int checkbox_margin = 45;
constexpr int checkbox_icon = 13;
constexpr int checkbox_text_x = 35;

} // namespace

varnet_checkbox::varnet_checkbox(QWidget* parent, const QString& text) : QCheckBox(text, parent)
{
    setFixedHeight(35);
    setMinimumWidth(80);
    // Set before the width is measured below, since textWidth() uses the widget's font.
    setFont(varnet::page_font(varnet::label_pixels));
    setStyleSheet(QString());
    setToolTip(QString());
    setChecked(false);
    // Makes Qt repaint when the mouse enters or leaves, which paintEvent() needs as it reads
    // underMouse().
    setAttribute(Qt::WA_Hover);
    setMinimumWidth(textWidth() + checkbox_margin);
}

int varnet_checkbox::textWidth() const
{
    return QFontMetrics(font()).horizontalAdvance(text());
}

// Hides the base setText(), which is not virtual: a call through a QCheckBox pointer changes the
// text but not the minimum width.
void varnet_checkbox::setText(const QString& text)
{
    QCheckBox::setText(text);
    setMinimumWidth(textWidth() + checkbox_margin);
    update();
}

void varnet_checkbox::fitToText()
{
    const int wanted = textWidth() + checkbox_margin;
    // resize() can lead to another resize event; this test ends the round once the width fits.
    if (width() != wanted) {
        resize(wanted, height());
    }
}

bool varnet_checkbox::hitButton(const QPoint& pos) const
{
    // The whole widget takes clicks, since box and text are painted at positions of their own, not
    // the style's.
    return rect().contains(pos);
}

void varnet_checkbox::paintEvent(QPaintEvent*)
{
    using Vel_widgets::Vel_color;
    const QColor normal = Vel_color::getColor(1);
    const QColor disabled = Vel_color::getColor(3);
    const QColor hover = Vel_color::getColor(2);
    const QIcon icon = Vel_widgets::Vel_icon_lib::getIcon(
        isChecked() ? Vel_widgets::Vel_icon_id::check_square_o : Vel_widgets::Vel_icon_id::square_o, normal,
        disabled, hover, hover);
    const bool under = underMouse();
    QIcon::Mode mode = QIcon::Normal;
    QColor pen = normal;
    // Disabled goes before hover, so a disabled box does not light up under the mouse.
    if (!isEnabled()) {
        mode = QIcon::Disabled;
        pen = disabled;
    } else if (under) {
        mode = QIcon::Selected;
        pen = hover;
    }
    QPainter painter(this);
    // Its own background keeps the text readable over the channel bands.
    painter.fillRect(rect(), Vel_color::getColor(0));
    const QRect box(11, (height() - checkbox_icon) / 2, checkbox_icon, checkbox_icon);
    icon.paint(&painter, box, Qt::AlignCenter, mode);
    painter.setPen(pen);
    painter.setFont(font());
    painter.drawText(QRect(checkbox_text_x, 2, width() - checkbox_text_x, 30),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

void varnet_checkbox::resizeEvent(QResizeEvent* event)
{
    QCheckBox::resizeEvent(event);
    // Fits first, so the tool tip test sees the resulting width: a 100 px text in 145 px gets
    // none, as 100 < 102, but in 143 px it does.
    fitToText();
    // A box squeezed below its text shows the whole text as its tool tip.
    setToolTip(textWidth() >= width() - 43 ? Vel_widgets::plainToolTip(text()) : QString());
}

void varnet_checkbox::wheelEvent(QWheelEvent* event)
{
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    QCheckBox::wheelEvent(event);
}
