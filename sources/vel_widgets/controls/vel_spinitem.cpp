/*
 * Gives the waiting spinner a fixed look. Both constructors pass their arguments to the base class
 * and then run the same preset, so the two ways to build it cannot differ in shape, speed or
 * colour.
 */
#include "vel_widgets/controls/vel_spinitem.h"

#include "vel_widgets/theme/vel_color.h"

namespace Vel_widgets {

Vel_spinitem::Vel_spinitem(QWidget* parent, bool centerOnParent, bool disableParentWhenSpinning)
    : WaitingSpinnerWidget(parent, centerOnParent, disableParentWhenSpinning)
{
    applyPreset();
}

Vel_spinitem::Vel_spinitem(Qt::WindowModality modality, QWidget* parent, bool centerOnParent,
                           bool disableParentWhenSpinning)
    : WaitingSpinnerWidget(modality, parent, centerOnParent, disableParentWhenSpinning)
{
    applyPreset();
}

void Vel_spinitem::applyPreset()
{
    setRoundness(70.0);
    setMinimumTrailOpacity(15.0);
    setTrailFadePercentage(70.0);
    setNumberOfLines(50);
    setLineLength(10);
    setLineWidth(2);
    setInnerRadius(30);
    setRevolutionsPerSecond(1.0);
    updateColors();
}

// The accent is read at the time of the call, so a theme change needs another one.
void Vel_spinitem::updateColors()
{
    setColor(Vel_color::getColor(Vel_color::Role::Accent));
}

} // namespace Vel_widgets
