#pragma once

#include <QIcon>

class QAbstractSpinBox;
class QString;

namespace Vel_widgets {

// What the integer and the floating-point spin boxes share: the style sheet
// and the up and down triangles painted over the style's arrows.
namespace spin_arrows {

// The style sheet for class name "QSpinBox" or "QDoubleSpinBox".
QString styleSheet(const char* className);
// Triangle icons: Text normal, Disabled disabled, IconHover active/selected.
QIcon upIcon();
QIcon downIcon();
// Covers the style's arrows and paints the two triangles.
void paint(QAbstractSpinBox& box, const QIcon& up, const QIcon& down);

} // namespace spin_arrows

} // namespace Vel_widgets
