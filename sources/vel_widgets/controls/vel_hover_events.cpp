/*
 * Keeps hover painting in step with the pointer. Two functions turn incoming events into repaints;
 * the other two send the Enter and Leave events that widgets miss while a popup holds the pointer.
 * These compare Qt's underMouse state with the real or the assumed pointer position and send only
 * what differs.
 */
#include "vel_widgets/controls/vel_hover_events.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace Vel_widgets {

bool handleHoverAndWheel(QWidget& widget, const QEvent* e)
{
    switch (e->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
        widget.update();
        return true;
    case QEvent::Wheel:
        return widget.isEnabled();
    default:
        return true;
    }
}

void leaveUnlessPointed(QWidget& widget)
{
    const QPoint pointer = QCursor::pos();
    // Climbs from the widget through its parents and stops before the window, which gets no event
    // itself.
    for (QWidget* w = &widget; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
        if (!w->underMouse() || (w->isVisible() && w->rect().contains(w->mapFromGlobal(pointer))))
            continue;
        // Sent, not posted: the widget has handled it when the call returns, so the event can live
        // on the stack.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w, &leave);
    }
}

void holdPointerOn(QWidget& anchor)
{
    QWidget* window = anchor.window();
    const auto depth = [](const QWidget* w) {
        int levels = 0;
        for (; !w->isWindow(); w = w->parentWidget())
            ++levels;
        return levels;
    };
    // Collected first and sent afterwards, so that handlers cannot affect the search while it
    // runs.
    std::vector<QWidget*> left;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // findChildren also goes into child windows, which the window() test leaves out; the
        // anchor and its ancestors are spared because the pointer counts as still on them.
        if (w->underMouse() && w->window() == window && w != &anchor && !w->isAncestorOf(&anchor))
            left.push_back(w);
    }
    // The deepest first, as the pointer leaves them.
    std::stable_sort(left.begin(), left.end(), [&](QWidget* a, QWidget* b) { return depth(a) > depth(b); });
    for (QWidget* w : left) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w, &leave);
    }

    std::vector<QWidget*> entered;
    for (QWidget* w = &anchor; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
        if (!w->underMouse())
            entered.push_back(w);
    }
    // The outermost first, as the pointer comes into them.
    const QPoint pointer = QCursor::pos();
    for (auto w = entered.rbegin(); w != entered.rend(); ++w) {
        // The same pointer position three times: relative to the widget, to the window and to the
        // screen.
        QEnterEvent enter(QPointF((*w)->mapFromGlobal(pointer)), QPointF(window->mapFromGlobal(pointer)),
                          QPointF(pointer));
        QCoreApplication::sendEvent(*w, &enter);
    }
}

void updateOnPointerChange(QWidget& widget, const QEvent* e)
{
    // Moves without a pressed button arrive only when the widget has mouse tracking on.
    switch (e->type()) {
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
        widget.update();
        break;
    default:
        break;
    }
}

} // namespace Vel_widgets
