/*
 * Implements a selector that a user can check but not uncheck. Mouse and keyboard follow the same
 * path: a checked button refuses the press and passes it to the parent, while an unchecked one
 * runs the press log, emits clicked with itself, and lets QPushButton go down and check it at the
 * release. The owner therefore hears of the choice before isChecked() changes. The highlight
 * counts only while the button is unchecked.
 */
#include "vel_widgets/controls/vel_toolbutton_editor.h"

#include "vel_widgets/controls/vel_button_row.h"
#include "vel_widgets/controls/vel_outside_text.h"
#include "vel_widgets/controls/vel_tool_row.h"

#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace Vel_widgets {

Vel_toolbutton_editor::Vel_toolbutton_editor(QWidget* parent, const Vel_icon_id& icon, const QString& text,
                                             bool isNew)
    : QPushButton(text, parent), Vel_standardnew(isNew), iconId(icon)
{
    setCheckable(true);
    // Return in a dialog goes to its default button, never to a selector.
    setAutoDefault(false);
    // The font and a minimum width of 80 come from here, so the fitted minimum is set afterwards.
    tool_row::setUp(*this);
    setMinimumWidth(button_row::fittedWidth(*this, isNew));
    updateColors();
}

Vel_toolbutton_editor::Vel_toolbutton_editor(QWidget* parent, const QString& text, bool isNew)
    : Vel_toolbutton_editor(parent, Vel_icon_id::no_icon, text, isNew)
{}

void Vel_toolbutton_editor::setText(const QString& text)
{
    QPushButton::setText(text);
    setMinimumWidth(button_row::fittedWidth(*this, isNew));
}

void Vel_toolbutton_editor::setLogName(const QString& name)
{
    logName = name;
}

void Vel_toolbutton_editor::updateColors()
{
    setIcon(tool_row::icon(iconId));
}

void Vel_toolbutton_editor::setHighlight(bool on)
{
    // Clearing the flag needs no repaint, as getHighlight already hides the dot while the button
    // is checked.
    if (isChecked()) {
        highlight = false;
        return;
    }
    highlight = on;
    update();
}

bool Vel_toolbutton_editor::getHighlight() const
{
    // Tests the checked state as well as the flag, because a setChecked call by the owner leaves
    // the flag as it was.
    return !isChecked() && highlight;
}

bool Vel_toolbutton_editor::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        // A checked selector stays checked: the click goes on to the parent.
        if (isChecked())
            e->ignore();
        break;
    // Sent for a checked selector too. Qt's default double-click handling then calls
    // mousePressEvent, which is why that method looks at the event type.
    case QEvent::MouseButtonDblClick:
        qDebug() << text() << "DblClicked";
        emit double_clicked(this);
        break;
    case QEvent::Enter:
    case QEvent::Leave:
        update();
        break;
    default:
        break;
    }
    return QPushButton::event(e);
}

// Both press handlers turn a checked button away before they reach the press log, so such a press
// neither clears the badge nor logs a click.
void Vel_toolbutton_editor::pressToCheck()
{
    highlight = false;
    if (isEnabled())
        removeNewMark(this);
    if (!logName.isEmpty())
        qInfo() << logName << "clicked";
}

void Vel_toolbutton_editor::mousePressEvent(QMouseEvent* e)
{
    // Returns without touching the event, which leaves in force the ignore() set in event().
    if (isChecked())
        return;
    pressLog.handledPress([&] {
        // The comparison is exact: a left press while another button is held is not announced. The
        // second press of a double click is left out too, so a quick double click does not
        // announce twice.
        if (e->buttons() == Qt::LeftButton && e->type() != QEvent::MouseButtonDblClick)
            emit clicked(this);
        QPushButton::mousePressEvent(e);
    });
}

bool Vel_toolbutton_editor::isSelectKey(const QKeyEvent& e)
{
    // Any modifier disqualifies the key, so Ctrl+Space goes the ordinary way of QPushButton.
    return (e.key() == Qt::Key_Space || e.key() == Qt::Key_Select) && e.modifiers() == Qt::NoModifier;
}

void Vel_toolbutton_editor::keyPressEvent(QKeyEvent* e)
{
    if (!isSelectKey(*e)) {
        QPushButton::keyPressEvent(e);
        return;
    }
    // As a mouse press: a checked selector stays checked and the key goes
    // on to the parent; an unchecked one is announced now and checked when
    // the key is released.
    if (isChecked()) {
        e->ignore();
        return;
    }
    // Repeats from a held key skip the press log and the signal, so holding Space announces one
    // choice.
    if (e->isAutoRepeat()) {
        QPushButton::keyPressEvent(e);
        return;
    }
    pressLog.handledPress([&] {
        emit clicked(this);
        QPushButton::keyPressEvent(e);
    });
}

void Vel_toolbutton_editor::keyReleaseEvent(QKeyEvent* e)
{
    // Not down: the press was refused above, and checking now would be a
    // second click.
    if (isSelectKey(*e) && !isDown()) {
        e->ignore();
        return;
    }
    QPushButton::keyReleaseEvent(e);
}

void Vel_toolbutton_editor::mouseMoveEvent(QMouseEvent*)
{
    update();
}

void Vel_toolbutton_editor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The bar needs a checked button and the dot an unchecked one, so the two are not drawn
    // together.
    tool_row::paint(painter, *this, isNew, isChecked(), getHighlight());
    paintNewMark(painter, *this);
}

void Vel_toolbutton_editor::resizeEvent(QResizeEvent* e)
{
    QPushButton::resizeEvent(e);
    // The tool tip is set only when the text could not be given its width.
    if (!button_row::fitToText(*this, isNew) && toolTipWhenElided)
        setToolTip(plainToolTip(text()));
    update();
}

} // namespace Vel_widgets
