#pragma once

#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QIcon>

class QAbstractButton;
class QPainter;
class QWidget;

namespace Vel_widgets {

// What the flat buttons of the dock share (tool button, selector button,
// warning button): a filled row, a 13 px icon at the left, the text from
// x 35, an accent colour under the mouse or checked.
namespace tool_row {

// Font, no style sheet or tool tip, minimum width 80, the parent's width
// (or its own without a parent), fixed height.
void setUp(QWidget& row, int height = 35);

// The icon in Text, Disabled, Accent, Accent.
QIcon icon(Vel_icon_id id);

// Paints the row: background, the 3 px bar of a checked selector, icon and
// text in the state's colour (normal in normalRole), the highlight dot, the
// frame of the keyboard's focus. A row wider than its text shrinks to it; a
// narrower one keeps its width.
void paint(QPainter& painter, QAbstractButton& row, bool badge, bool checkedBar, bool highlightDot,
           Vel_color::Role normalRole = Vel_color::Role::Text);

// The orange dot of a highlighted, collapsed or unchecked row.
void paintHighlightDot(QPainter& painter, int rowHeight);

} // namespace tool_row

} // namespace Vel_widgets
