/*
 * Runs a flat push button that also reports presses made while it is disabled. All events pass
 * through event() first, which compares the enabled state at press and at release, then lets the
 * hover and wheel helper decide whether QPushButton sees them. An ordinary press goes on through
 * the press log, whose callback drops the badge and logs the click.
 */
#include "vel_widgets/controls/vel_toolbutton.h"

#include "vel_widgets/controls/vel_button_row.h"
#include "vel_widgets/controls/vel_hover_events.h"
#include "vel_widgets/controls/vel_outside_text.h"
#include "vel_widgets/controls/vel_tool_row.h"
#include "vel_widgets/theme/vel_color.h"

#include <QDebug>
#include <QEvent>
#include <QPainter>

namespace Vel_widgets {

Vel_toolbutton::Vel_toolbutton(QWidget* parent, const Vel_icon_id& icon, const QString& text, bool isNew)
    : QPushButton(text, parent), Vel_standardnew(isNew), iconId(icon)
{
    tool_row::setUp(*this);
    // Follows setUp, whose minimum of 80 it replaces.
    setMinimumWidth(button_row::fittedWidth(*this, isNew));
    updateColors();
}

void Vel_toolbutton::setText(const QString& text)
{
    QPushButton::setText(text);
    setMinimumWidth(button_row::fittedWidth(*this, false));
}

void Vel_toolbutton::setLogName(const QString& name)
{
    logName = name;
}

void Vel_toolbutton::updateColors()
{
    setIcon(tool_row::icon(iconId));
}

bool Vel_toolbutton::event(QEvent* e)
{
    // Recorded before the base class handles the press, because the press itself may disable the
    // button. Enabled at the press and disabled at the release gives true, so nothing is reported;
    // disabled at both gives false, and the signal goes out.
    if (e->type() == QEvent::MouseButtonPress)
        pressActed = isEnabled();
    if (e->type() == QEvent::MouseButtonRelease) {
        // A press that acted may have disabled the button (its command
        // runs): that release ends a click, not a press on a disabled button.
        if (!isEnabled() && !pressActed) {
            if (!logName.isEmpty())
                qInfo() << logName << "clicked while disabled";
            emit pressedWhileDisabled();
        }
        // Reset so that one press does not excuse a later release.
        pressActed = false;
    }
    if (!handleHoverAndWheel(*this, e))
        return false;
    return QPushButton::event(e);
}

void Vel_toolbutton::pressFirst()
{
    if (isEnabled())
        removeNewMark(this);
    if (!logName.isEmpty())
        qInfo() << logName << "clicked";
}

void Vel_toolbutton::mousePressEvent(QMouseEvent* e)
{
    pressLog.handledPress([&] { QPushButton::mousePressEvent(e); });
}

// The base class is not called, so the button stays down while the pointer is dragged off it. Qt
// still checks the position at the release before it counts a click.
void Vel_toolbutton::mouseMoveEvent(QMouseEvent*)
{
    update();
}

void Vel_toolbutton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    tool_row::paint(painter, *this, isNew, false, false);
    // After tool_row::paint, whose background fill would cover the badge.
    paintNewMark(painter, *this);
}

void Vel_toolbutton::resizeEvent(QResizeEvent* e)
{
    QPushButton::resizeEvent(e);
    // The full text becomes the tool tip only when the fitting reports failure.
    if (!button_row::fitToText(*this, isNew) && toolTipWhenElided)
        setToolTip(plainToolTip(text()));
    update();
}

} // namespace Vel_widgets
