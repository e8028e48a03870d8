/*
 * Paints a button that carries an on/off state of its own, separate from Qt's checked flag.
 * setState picks the colour and text for the state, and the enter and leave events swap between
 * its plain and hover text. Painting then sizes the button to whichever text is showing, so the
 * width can change with the hover and the state.
 */
#include "vel_widgets/controls/vel_togglebutton.h"

#include "vel_widgets/controls/vel_button_row.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_paint.h"

#include <QEvent>
#include <QPainter>

namespace Vel_widgets {

const QColor Vel_togglebutton::on_colour(0xea, 0x99, 0x99);
const QColor Vel_togglebutton::off_colour(0xb6, 0xd7, 0xa8);

Vel_togglebutton::Vel_togglebutton(QWidget* parent, const QString& text, bool isNew)
    : Vel_button(parent, text, isNew), onText(text), onHoverText(text), offText(text), offHoverText(text)
{}

Vel_togglebutton::Vel_togglebutton(QWidget* parent, const Vel_icon_id& icon, const QString& text, bool isNew)
    : Vel_button(parent, icon, text, isNew)
{}

// Only stores the texts. The label changes at the next enter, leave or change of state, when
// showStateText picks one.
void Vel_togglebutton::setOnTexts(const QString& text, const QString& hoverText)
{
    onText = text;
    onHoverText = hoverText;
}

void Vel_togglebutton::setOffTexts(const QString& text, const QString& hoverText)
{
    offText = text;
    offHoverText = hoverText;
}

void Vel_togglebutton::setState(bool on)
{
    if (on == state)
        return;
    state = on;
    stateColour = on ? on_colour : off_colour;
    // Must follow the assignment of state, which showStateText reads. Asking underMouse keeps the
    // hover text in place when the state changes under the pointer.
    showStateText(underMouse());
    update();
}

void Vel_togglebutton::showStateText(bool hovered)
{
    if (state)
        setText(hovered ? onHoverText : onText);
    else
        setText(hovered ? offHoverText : offText);
}

bool Vel_togglebutton::event(QEvent* e)
{
    // The text is swapped before the base class handles the event, so that code already sees the
    // new label.
    if (e->type() == QEvent::Enter)
        showStateText(true);
    else if (e->type() == QEvent::Leave)
        showStateText(false);
    return Vel_button::event(e);
}

void Vel_togglebutton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor pen = Vel_color::getColor(Vel_color::Role::ButtonText);
    QColor fill = Vel_color::getColor(Vel_color::Role::Background);
    QIcon::Mode mode = QIcon::Normal;
    // The state's colour shows only under the mouse or while checked; at rest the fill is the
    // plain background in both states.
    if (underMouse() || isChecked()) {
        pen = Vel_color::getColor(Vel_color::Role::TextOnAccent);
        fill = stateColour;
        mode = QIcon::Selected;
    }
    // Comes after the hover test so that a disabled button under the mouse still looks disabled.
    if (!isEnabled()) {
        pen = Vel_color::getColor(Vel_color::Role::Disabled);
        fill = Vel_color::getColor(Vel_color::Role::Background);
        mode = QIcon::Disabled;
    }

    int text_width = textWidth(font(), text());
    if (isNew)
        text_width += button_row::badge_width;
    // Without a text only the minimum of 35 is set and the present width stays, leaving room for
    // the icon alone.
    if (text().isEmpty()) {
        setMinimumWidth(35);
    } else {
        setMinimumWidth(text_width + button_row::text_padding);
        resize(text_width + button_row::text_padding, height());
    }

    painter.setPen(pen);
    painter.setBrush(fill);
    // For a button of 100 x 35 the rectangle handed over is 98 x 25 at (1, 5): 1 px free at the
    // sides and 5 px above and below.
    painter.drawRoundedRect(crispOutline(QRect(1, 5, width() - 2, height() - 10)), 4, 4);
    button_row::paintIconAndText(painter, *this, icon(), mode, QIcon::Off, pen, text(), text_width);
    // Drawn last, so the fill does not cover the badge.
    paintNewMark(painter, *this);
}

} // namespace Vel_widgets
