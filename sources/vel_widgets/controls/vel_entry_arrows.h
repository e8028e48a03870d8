#pragma once

#include "vel_widgets/theme/vel_icon_lib.h"

#include <QIcon>

class QPainter;
class QWidget;

namespace Vel_widgets {

// The arrows of the kit's entry boxes (combo box, date-time entry): themed
// icons painted over the style sheet's own arrow images.

// An arrow in the entry theme: Text, Disabled, IconHover when hovered.
QIcon entryArrowIcon(Vel_icon_id id);

// Hides the style sheet's arrow images at the right edge of the box under
// the background and answers the mode to paint the box's arrows in.
QIcon::Mode coverEntryArrows(QPainter& painter, const QWidget& box);

} // namespace Vel_widgets
