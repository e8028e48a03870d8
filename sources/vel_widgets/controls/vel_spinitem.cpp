#include "vel_widgets/controls/vel_spinitem.h"

#include "vel_widgets/theme/vel_color.h"

namespace Vel_widgets {

Vel_spinitem::Vel_spinitem(QWidget* parent, bool centerOnParent, bool disableParentWhenSpinning)
    : WaitingSpinnerWidget(parent, centerOnParent, disableParentWhenSpinning)
{
    updateColors();
}

void Vel_spinitem::updateColors()
{
    setColor(Vel_color::getColor(Vel_color::Role::Accent));
}

} // namespace Vel_widgets
