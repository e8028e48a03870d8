#include "vel_widgets/controls/vel_hover_events.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QWidget>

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
    for (QWidget* w = &widget; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
        if (!w->underMouse() || (w->isVisible() && w->rect().contains(w->mapFromGlobal(pointer))))
            continue;
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w, &leave);
    }
}

void updateOnPointerChange(QWidget& widget, const QEvent* e)
{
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
