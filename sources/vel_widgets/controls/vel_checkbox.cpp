/*
 * Fixes the two pictures of a Vel_statebox to the plain and the ticked square; the other arguments
 * pass through unchanged.
 */
#include "vel_widgets/controls/vel_checkbox.h"

namespace Vel_widgets {

Vel_checkbox::Vel_checkbox(QWidget* parent, const QString& text, bool isNew)
    : Vel_statebox(parent, Vel_icon_id::square_o, Vel_icon_id::check_square_o, text, isNew)
{}

} // namespace Vel_widgets
