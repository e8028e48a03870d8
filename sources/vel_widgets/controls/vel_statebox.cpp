/*
 * Draws and sizes a checkable row whose icon follows the checked state, on top of the behaviour of
 * QCheckBox. A press goes through the press log, whose callback drops the badge and logs the
 * coming state. Painting and resizing both compute the width from the text, the padding and the
 * badge while it lasts, so they must keep using the same sum. Colours are baked into the icon, so
 * a change of theme has to go through updateColors.
 */
#include "vel_widgets/controls/vel_statebox.h"

#include "vel_widgets/controls/vel_button_row.h"
#include "vel_widgets/controls/vel_outside_text.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_focus_frame.h"
#include "vel_widgets/theme/vel_paint.h"

#include <QDebug>
#include <QEvent>
#include <QPainter>

namespace Vel_widgets {

namespace {

using button_row::badge_width;
using button_row::text_padding;

} // namespace

Vel_statebox::Vel_statebox(QWidget* parent, Vel_icon_id uncheckedIcon, Vel_icon_id checkedIcon,
                           const QString& text, bool isNew)
    : QCheckBox(parent), Vel_standardnew(isNew), uncheckedIconId(uncheckedIcon), checkedIconId(checkedIcon)
{
    setText(text);
    button_row::setUp(*this);
    rebuildIcon();
    setChecked(false);
    // setText above has set a minimum without the badge, so this line has to come after it to
    // reserve the badge's room.
    setMinimumWidth(textWidth(font(), text) + text_padding + (isNew ? badge_width : 0));
}

void Vel_statebox::setText(const QString& text)
{
    QCheckBox::setText(text);
    setMinimumWidth(textWidth(font(), text) + text_padding);
}

void Vel_statebox::updateColors()
{
    rebuildIcon();
}

void Vel_statebox::setToolTipWhenElided(bool enabled)
{
    toolTipWhenElided = enabled;
}

void Vel_statebox::setLogName(const QString& name)
{
    logName = name;
}

void Vel_statebox::rebuildIcon()
{
    const QColor normal = Vel_color::getColor(Vel_color::Role::Text);
    const QColor disabled = Vel_color::getColor(Vel_color::Role::Disabled);
    const QColor accent = Vel_color::getColor(Vel_color::Role::Accent);
    setIcon(Vel_icon_lib::getTwoStateIcon(uncheckedIconId, checkedIconId, normal, disabled, accent, accent));
}

// An event answered with false counts as not handled, and Qt then offers a wheel event to the
// parent widget.
bool Vel_statebox::event(QEvent* e)
{
    // Let the enclosing view scroll.
    if (e->type() == QEvent::Wheel && !isEnabled())
        return false;
    return QCheckBox::event(e);
}

void Vel_statebox::pressFirst()
{
    // A disabled box keeps its badge, since the feature has not been used yet.
    if (isEnabled())
        removeNewMark(this);
    // The state the press is about to give the box.
    if (!logName.isEmpty())
        qInfo() << logName << (isChecked() ? "unchecked" : "checked");
}

void Vel_statebox::mousePressEvent(QMouseEvent* e)
{
    pressLog.handledPress([&] { QCheckBox::mousePressEvent(e); });
}

void Vel_statebox::mouseMoveEvent(QMouseEvent* e)
{
    update();
    QCheckBox::mouseMoveEvent(e);
}

void Vel_statebox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QIcon::State state = isChecked() ? QIcon::On : QIcon::Off;

    const auto [pen, mode] = button_row::look(*this, false, Vel_color::getColor(Vel_color::Role::Text));

    // Room for the badge too, as the resize handling keeps it: the two never
    // undo each other's width.
    const int text_width = textWidth(font(), text()) + (isNew ? badge_width : 0);
    // Once the badge is gone the sum is smaller, so the next paint narrows the row. Resizing to
    // the present size does nothing in Qt, which keeps this from causing paint after paint.
    resize(text_width + text_padding, height());

    // No background of its own: the parent shows through.
    button_row::paintIconAndText(painter, *this, icon(), mode, state, pen, text(), text_width);
    paintNewMark(painter, *this);
    paintKeyboardFocus(painter, *this);
}

void Vel_statebox::resizeEvent(QResizeEvent* e)
{
    QCheckBox::resizeEvent(e);
    const int text_width = textWidth(font(), text()) + (isNew ? badge_width : 0);
    // This re-enters resizeEvent when the width differs. The nested call asks for the same width
    // again, so it ends as soon as the size no longer changes.
    resize(text_width + text_padding, height());
    // With a text of 100 px the row asks for 145. If it gets that, 145 - 44 = 101 is more than
    // 100, so the text fits and the tool tip goes. Held at 144 by a maximum width, 100 is not more
    // than 100 and the full text becomes the tool tip.
    if (width() - 44 > text_width) {
        setToolTip(QString());
        resize(text_width + text_padding, height());
    } else if (toolTipWhenElided) {
        setToolTip(plainToolTip(text()));
    }
    update();
}

} // namespace Vel_widgets
