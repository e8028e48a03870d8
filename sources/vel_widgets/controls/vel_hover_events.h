#pragma once

class QEvent;
class QWidget;

namespace Vel_widgets {

// The event handling the kit's buttons and separators share: a repaint when
// the mouse enters or leaves, so hover colours follow at once. Answers false
// for a wheel turn over a disabled widget: the widget below it (a scrolling
// view) takes the turn instead.
bool handleHoverAndWheel(QWidget& widget, const QEvent* e);

// A repaint when the mouse enters, leaves or moves over the widget, for
// widgets whose painting follows where the pointer is.
void updateOnPointerChange(QWidget& widget, const QEvent* e);

} // namespace Vel_widgets
