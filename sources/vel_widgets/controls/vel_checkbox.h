#pragma once

#include "vel_widgets/controls/vel_statebox.h"

namespace Vel_widgets {

// The application's check box: a square-o box unchecked, check-square-o checked.
class Vel_checkbox : public Vel_statebox
{
    Q_OBJECT

public:
    Vel_checkbox(QWidget* parent, const QString& text, bool isNew = false);
};

} // namespace Vel_widgets
