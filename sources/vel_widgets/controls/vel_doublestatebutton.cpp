/*
 * Hands the caller's two icons to Vel_statebox in the order unchecked, checked; swapping them
 * would invert the display.
 */
#include "vel_widgets/controls/vel_doublestatebutton.h"

namespace Vel_widgets {

Vel_doublestatebutton::Vel_doublestatebutton(QWidget* parent, const Vel_icon_id& uncheckedIcon,
                                             const Vel_icon_id& checkedIcon, const QString& text, bool isNew)
    : Vel_statebox(parent, uncheckedIcon, checkedIcon, text, isNew)
{}

} // namespace Vel_widgets
