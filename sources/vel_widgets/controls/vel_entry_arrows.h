#pragma once

#include "vel_widgets/theme/vel_icon_lib.h"

#include <QIcon>

class QPainter;
class QString;
class QWidget;

namespace Vel_widgets {

// The arrows of the kit's entry boxes (combo box, date-time entry, spin
// boxes): themed
// icons painted over the style sheet's own arrow images.

// An arrow in the entry theme: Text, Disabled, IconHover when hovered.
QIcon entryArrowIcon(Vel_icon_id id);

// Hides the style sheet's arrow images at the right edge of the box under
// the background and answers the mode to paint the box's arrows in.
QIcon::Mode coverEntryArrows(QPainter& painter, const QWidget& box);

// Style sheet of an entry with up and down buttons (class name such as
// "QSpinBox" or "QDateTimeEdit"): rounded border, button boxes, arrow images.
QString upDownEntryStyle(const char* className);

// Covers the style's arrows and paints the up and down triangles of box.
void paintUpDownArrows(QPainter& painter, const QWidget& box, const QIcon& up, const QIcon& down);

} // namespace Vel_widgets
