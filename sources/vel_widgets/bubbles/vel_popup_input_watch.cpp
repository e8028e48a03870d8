/*
 * Filters the events of the whole application between start() and stop() to follow the pointer and
 * to catch an Escape. Pointer moves are compared with the last known place, and a signal goes out
 * only on a crossing. An Escape takes two steps: noteEscape records the open nested list at the
 * ShortcutOverride, and escapeAfterNestedList decides at the KeyPress whether to swallow the key.
 * Other events pass on unchanged.
 */
#include "vel_widgets/bubbles/vel_popup_input_watch.h"

#include "vel_widgets/bubbles/vel_bubble_manager.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QWidget>

namespace Vel_widgets {

Vel_popup_input_watch::Vel_popup_input_watch(QWidget* popup) : QObject(popup), popup(popup) {}

Vel_popup_input_watch::~Vel_popup_input_watch()
{
    stop();
}

void Vel_popup_input_watch::start()
{
    if (watching)
        return;
    watching = true;
    forgetEscape();
    // Both flags start from the present place, so the first move is not mistaken for an entry: a
    // pointer already on the popup must leave and return before pointerEnteredPopup is emitted.
    const QPoint at = QCursor::pos();
    pointerOnPopup = onPopup(at);
    pointerInFadingArea = !pointerOnPopup && Vel_bubble_manager::instance()->isInFadingArea(at);
    qApp->installEventFilter(this);
}

void Vel_popup_input_watch::stop()
{
    if (!watching)
        return;
    watching = false;
    if (qApp != nullptr)
        qApp->removeEventFilter(this);
    forgetEscape();
}

bool Vel_popup_input_watch::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseMove:
        followPointer(static_cast<QMouseEvent*>(e)->globalPos());
        break;
    case QEvent::ShortcutOverride:
        noteEscape(static_cast<QKeyEvent*>(e));
        break;
    case QEvent::KeyPress:
        return escapeAfterNestedList(watched, static_cast<QKeyEvent*>(e));
    default:
        break;
    }
    return false;
}

void Vel_popup_input_watch::noteEscape(QKeyEvent* key)
{
    // One Escape can bring several ShortcutOverride events as it passes between receivers, and the
    // list may have closed by the second. The first record has to stand.
    if (escapePending || !key->matches(QKeySequence::Cancel))
        return;
    QWidget* top = QApplication::activePopupWidget();
    if (top == nullptr || top == popup || !opensFromPopup(top))
        return;
    nestedAtEscape = top;
    escapePending = true;
    // A key that a shortcut takes is never delivered: it is forgotten once
    // the events of now have been served.
    const unsigned serial = ++escapeSerial;
    QMetaObject::invokeMethod(
        this,
        [this, serial] {
            // A later Escape raises escapeSerial, so the queued call of an earlier one cannot
            // erase the newer record.
            if (serial == escapeSerial)
                forgetEscape();
        },
        Qt::QueuedConnection);
}

bool Vel_popup_input_watch::escapeAfterNestedList(QObject* receiver, QKeyEvent* key)
{
    // The window the key came to passes it on to the popup's focus widget.
    if (!escapePending || !receiver->isWidgetType())
        return false;
    // A list deleted on closing leaves the QPointer null, and one merely hidden is found by
    // isVisible(); both count as closed. This must be read before forgetEscape() clears the
    // pointer.
    const bool nestedClosed = nestedAtEscape.isNull() || !nestedAtEscape->isVisible();
    const bool toPopup = static_cast<QWidget*>(receiver)->window() == popup;
    forgetEscape();
    if (!nestedClosed || !toPopup || !key->matches(QKeySequence::Cancel))
        return false;
    key->accept();
    return true;
}

void Vel_popup_input_watch::forgetEscape()
{
    escapePending = false;
    nestedAtEscape = nullptr;
}

void Vel_popup_input_watch::followPointer(const QPoint& global)
{
    const bool onPopupNow = onPopup(global);
    if (onPopupNow && !pointerOnPopup)
        emit pointerEnteredPopup();
    pointerOnPopup = onPopupNow;

    // A list opened from the popup may lie over the area.
    const QWidget* top = QApplication::activePopupWidget();
    const bool onNested = top != nullptr && top != popup && top->rect().contains(top->mapFromGlobal(global));
    const bool inArea = !onPopupNow && !onNested && Vel_bubble_manager::instance()->isInFadingArea(global);
    if (inArea && !pointerInFadingArea)
        emit pointerEnteredFadingArea();
    pointerInFadingArea = inArea;
}

bool Vel_popup_input_watch::opensFromPopup(const QWidget* widget) const
{
    // parentWidget() leads on across window borders, so a list that is a window of its own is
    // still traced back to the popup.
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (w == popup)
            return true;
    }
    return false;
}

bool Vel_popup_input_watch::onPopup(const QPoint& global) const
{
    return popup->isVisible() && popup->rect().contains(popup->mapFromGlobal(global));
}

} // namespace Vel_widgets
