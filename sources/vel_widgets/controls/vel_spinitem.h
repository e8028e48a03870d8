#pragma once

#include "vel_widgets/controls/waitingspinnerwidget.h"

namespace Vel_widgets {

// The waiting spinner in the theme's accent colour.
class Vel_spinitem : public WaitingSpinnerWidget
{
    Q_OBJECT

public:
    Vel_spinitem(QWidget* parent, bool centerOnParent, bool disableParentWhenSpinning);

    void updateColors();
};

} // namespace Vel_widgets
