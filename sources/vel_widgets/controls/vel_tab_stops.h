#pragma once

#include <QList>

class QWidget;

namespace Vel_widgets {

// The controls inside `root` that Tab stops on now, in the order the user
// reads them: a layout's items in turn (a widget's children outside its
// layout after them), each shown, enabled and taking the focus by Tab.
// What a stop holds is the stop's own (a spin box's field); windows opened
// from `root` are not part of it.
QList<QWidget*> tabStops(const QWidget& root);

// Tab (next) or Shift+Tab inside `root`: the focus goes to the stop after
// (or before) the focused widget, round, and that stop comes into view in
// the scroll areas it lies in. False when `root` has no stop.
bool focusNextStop(QWidget& root, bool next);

} // namespace Vel_widgets
