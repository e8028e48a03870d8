#pragma once

#include <QColor>
#include <QIcon>

class QAbstractButton;
class QPainter;
class QString;
class QWidget;

namespace Vel_widgets {

// The layout the kit's button-like rows share (push button, check box,
// two-state button): a 35-pixel row, a 13-pixel icon at the left, the text
// from x 35 on, the "new" badge at the right end.
namespace button_row {

constexpr int row_height = 35;
constexpr int text_left = 35;
// Row width = text width + padding (+ the badge width when it shows).
constexpr int text_padding = 45;
constexpr int badge_width = 22;

// Fixed row height, the parent's width, the kit font, no style sheet and no
// tool tip.
void setUp(QWidget& row);

// Resizes row to its parent's width at its own height; without a parent the
// row keeps its own width.
void takeParentWidth(QWidget& row);

// The width a row fits its text into: text width + padding, + the badge
// width while the badge shows.
int fittedWidth(const QWidget& row, bool badge);

// Fitting after a resize: a row given at least its fitted width shrinks to
// it and drops its tool tip (answers true); a narrower one keeps what it was
// given (answers false). One pass, no resize loop.
bool fitToText(QWidget& row, bool badge);

// How a row shows its state: dimmed while disabled, in the accent colour
// while hovered (or checked, where checking highlights it), else in the
// normal colour.
struct Look {
    QColor pen;
    QIcon::Mode mode;
};
Look look(const QAbstractButton& row, bool checkedHighlights, const QColor& normal);

// The icon in its mode and state, then the text in the pen colour.
void paintIconAndText(QPainter& painter, const QWidget& row, const QIcon& icon, QIcon::Mode mode,
                      QIcon::State state, const QColor& pen, const QString& text, int textWidth);

} // namespace button_row

} // namespace Vel_widgets
