#pragma once

#include "vel_widgets/controls/vel_statebox.h"

namespace Vel_widgets {

// A check box whose two states show two caller-chosen pictures, such as an
// eye and a struck-out eye for "Show/Hide annotations".
class Vel_doublestatebutton : public Vel_statebox
{
    Q_OBJECT

public:
    Vel_doublestatebutton(QWidget* parent, const Vel_icon_id& uncheckedIcon, const Vel_icon_id& checkedIcon,
                          const QString& text, bool isNew = false);
};

} // namespace Vel_widgets
