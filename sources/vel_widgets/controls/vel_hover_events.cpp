#include "vel_widgets/controls/vel_hover_events.h"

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
