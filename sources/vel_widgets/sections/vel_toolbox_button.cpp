/*
 * Paints a section's checkable header and reports what is done to it. Each paint derives
 * shownState from the enabled and checked flags, and the highlight methods go by that painted
 * state, not by the live flags. An ordinary press goes through pressLog, which is given
 * pressFirst() as its callback, while presses and wheel turns on a disabled header are dealt with
 * earlier, in event().
 */
#include "vel_widgets/sections/vel_toolbox_button.h"

#include "vel_widgets/controls/vel_button_row.h"
#include "vel_widgets/controls/vel_tool_row.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_focus_frame.h"
#include "vel_widgets/theme/vel_font.h"
#include "vel_widgets/theme/vel_icon_lib.h"
#include "vel_widgets/theme/vel_paint.h"

#include <QDebug>
#include <QEvent>
#include <QPainter>

namespace Vel_widgets {

namespace {
constexpr int header_font_pixel_size = 18;
}

Vel_toolbox_button::Vel_toolbox_button(QWidget* parent, const QString& text, bool isNew)
    : QPushButton(text, parent), Vel_standardnew(isNew)
{
    setFixedHeight(header_height);
    setMinimumWidth(80);
    button_row::takeParentWidth(*this);
    QFont font = kitFont();
    font.setPixelSize(header_font_pixel_size);
    setFont(font);
    setStyleSheet(QString());
    setToolTip(QString());
    setCheckable(true);
    setChecked(false);
    updateColors();
}

void Vel_toolbox_button::setText(const QString& text)
{
    QPushButton::setText(text);
    update();
}

void Vel_toolbox_button::setLogName(const QString& name)
{
    logName = name;
}

// A call made after unchecking but before the next paint still finds Expanded here and drops the
// highlight.
void Vel_toolbox_button::setHighlight(bool on)
{
    if (shownState == Expanded) {
        highlight = false;
        return;
    }
    highlight = on;
    update();
}

bool Vel_toolbox_button::getHighlight() const
{
    return shownState != Expanded && highlight;
}

// The text colour is drawn into the pixmaps, so a change of theme shows in the icon only after
// this has run again. The lock is stored for both states, as a disabled header has no arrow.
void Vel_toolbox_button::updateColors()
{
    const QColor pen = Vel_color::getColor(Vel_color::Role::Text);
    const QPixmap lock = Vel_icon_lib::getPixmap(Vel_icon_id::lock, pen);
    QIcon icon;
    for (const auto& [id, state] :
         {std::pair{Vel_icon_id::angle_right, QIcon::Off}, std::pair{Vel_icon_id::angle_down, QIcon::On}}) {
        const QPixmap arrow = Vel_icon_lib::getPixmap(id, pen);
        icon.addPixmap(arrow, QIcon::Normal, state);
        icon.addPixmap(lock, QIcon::Disabled, state);
        icon.addPixmap(arrow, QIcon::Active, state);
        icon.addPixmap(arrow, QIcon::Selected, state);
    }
    setIcon(icon);
}

// A disabled button does not pass presses to mousePressEvent(), so they are reported from here. A
// wheel turn is left unhandled and so goes on to the parent.
bool Vel_toolbox_button::event(QEvent* e)
{
    if (!isEnabled()) {
        if (e->type() == QEvent::MouseButtonPress)
            emit pressedWhileDisabled();
        else if (e->type() == QEvent::Wheel)
            return false;
    }
    return QPushButton::event(e);
}

void Vel_toolbox_button::pressFirst()
{
    if (isEnabled())
        removeNewMark(this);
    // A press does not toggle the header yet, that happens on release, so isChecked() still gives
    // the old state: a checked header logs "collapsed", the result of completing the click.
    if (!logName.isEmpty())
        qInfo() << logName << (isChecked() ? "collapsed" : "expanded");
}

void Vel_toolbox_button::mousePressEvent(QMouseEvent* e)
{
    pressLog.handledPress([&] { QPushButton::mousePressEvent(e); });
}

void Vel_toolbox_button::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor pen = Vel_color::getColor(Vel_color::Role::Text);
    QIcon::Mode mode = QIcon::Normal;
    QIcon::State state = QIcon::Off;
    if (!isEnabled()) {
        shownState = Disabled;
        mode = QIcon::Disabled;
        state = QIcon::On;
    } else if (isChecked()) {
        shownState = Expanded;
        // Painting the open state clears the highlight for good, so it does not come back when the
        // section collapses.
        highlight = false;
        state = QIcon::On;
    } else {
        shownState = Collapsed;
    }

    button_row::takeParentWidth(*this);
    const int w = width();
    const int h = height();
    QColor band = Vel_color::getColor(Vel_color::Role::Disabled);
    band.setAlpha(125);
    painter.fillRect(QRect(0, 1, w, h - 2), band);
    icon().paint(&painter, QRect(12, (h - 14) / 2, 14, 14), Qt::AlignCenter, mode, state);
    painter.setPen(pen);
    painter.drawText(QRect(38, 0, w, h), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (isNew) {
        // A title 120 px wide ends at x = 158, and the badge starts 5 px later, at 163.
        const int t = textWidth(font(), text());
        newMarkIcon.paint(&painter, QRect(t + 43, (h - 20) / 2, 20, 20), Qt::AlignCenter, QIcon::Normal,
                          QIcon::Off);
    }
    if (highlight && !isChecked())
        tool_row::paintHighlightDot(painter, h);
    paintKeyboardFocus(painter, *this);
}

} // namespace Vel_widgets
