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

// For a popup that closes: an open popup holds the pointer, so the widget
// it came from and the widgets around it saw the pointer neither leave nor
// go into the popup, and would keep showing it over them until it passed
// over them again. The widget and those holding it, up to its window, get
// the Leave they missed, each one the pointer is not over now.
void leaveUnlessPointed(QWidget& widget);

// For a popup that opens from `anchor`: the popup holds the pointer until it
// closes, as if the pointer had stayed on the anchor, as it does after a
// click there. What else of the anchor's window had the pointer over it
// gets the Leave it would not get, and the anchor and those holding it get
// the Enter they missed (the popup came back after a dialog, or the
// keyboard opened it).
void holdPointerOn(QWidget& anchor);

} // namespace Vel_widgets
