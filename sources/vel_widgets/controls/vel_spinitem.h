#pragma once

#include "vel_widgets/controls/waitingspinnerwidget.h"

namespace Vel_widgets {

// The waiting spinner in the kit's look: fifty thin lines in the accent colour.
class Vel_spinitem : public WaitingSpinnerWidget
{
    Q_OBJECT

public:
    Vel_spinitem(QWidget* parent, bool centerOnParent, bool disableParentWhenSpinning);
    Vel_spinitem(Qt::WindowModality modality, QWidget* parent, bool centerOnParent,
                 bool disableParentWhenSpinning);

    void updateColors();

private:
    void applyPreset();
};

} // namespace Vel_widgets
