/*
 * Draws and sizes a push button with a warning icon and text, leaving layout and painting to
 * shared row helpers. The text drives the width: setText() and sizeHint() both ask
 * button_row::fittedWidth(), so the minimum and the preferred width follow one measure. Events
 * pass a hover and wheel filter before QPushButton sees them, and a press goes through pressLog,
 * which holds pressFirst() for the log line.
 */
#include "vel_widgets/controls/vel_warningbutton.h"

#include "vel_widgets/controls/vel_hover_events.h"
#include "vel_widgets/controls/vel_button_row.h"
#include "vel_widgets/controls/vel_tool_row.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QDebug>
#include <QEvent>
#include <QPainter>

namespace Vel_widgets {

namespace {
constexpr int warning_height = 40;
}

Vel_warningbutton::Vel_warningbutton(QWidget* parent, const QString& text) : QPushButton(text, parent)
{
    tool_row::setUp(*this, warning_height);
    updateColors();
}

// QPushButton::setText() is not virtual, so a call through a base pointer changes the text but not
// the minimum width.
void Vel_warningbutton::setText(const QString& text)
{
    QPushButton::setText(text);
    setMinimumWidth(button_row::fittedWidth(*this, false));
}

void Vel_warningbutton::setLogName(const QString& name)
{
    logName = name;
}

void Vel_warningbutton::updateColors()
{
    const QColor accent = Vel_color::getColor(Vel_color::Role::Accent);
    setIcon(Vel_icon_lib::getIcon(Vel_icon_id::warning, Vel_color::getColor(Vel_color::Role::Orange),
                                  Vel_color::getColor(Vel_color::Role::Disabled), accent, accent));
}

void Vel_warningbutton::setVisible(bool visible)
{
    QPushButton::setVisible(visible);
    // Sent after the base call, so a connected slot already sees the new visibility.
    emit sizeAdjusted();
}

QSize Vel_warningbutton::sizeHint() const
{
    return QSize(button_row::fittedWidth(*this, false), warning_height);
}

bool Vel_warningbutton::event(QEvent* e)
{
    // On false the base class never gets the event, and Qt is told it was not handled.
    if (!handleHoverAndWheel(*this, e))
        return false;
    return QPushButton::event(e);
}

void Vel_warningbutton::pressFirst()
{
    // Logged even without a name: a warning press is always worth a line.
    qInfo() << logName << "clicked";
}

void Vel_warningbutton::mousePressEvent(QMouseEvent* e)
{
    pressLog.handledPress([&] { QPushButton::mousePressEvent(e); });
}

// The base handler, which would raise a held button when the pointer leaves it, is not called.
void Vel_warningbutton::mouseMoveEvent(QMouseEvent*)
{
    update();
}

void Vel_warningbutton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    tool_row::paint(painter, *this, false, false, false, Vel_color::Role::Orange);
}

void Vel_warningbutton::resizeEvent(QResizeEvent* e)
{
    QPushButton::resizeEvent(e);
    // Too narrow: it keeps what it was given and leaves the tool tip alone.
    button_row::fitToText(*this, false);
    update();
}

} // namespace Vel_widgets
