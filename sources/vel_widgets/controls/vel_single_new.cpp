#include "vel_widgets/controls/vel_single_new.h"

namespace Vel_widgets {

Vel_single_new* Vel_single_new::instance()
{
    // GUI thread only; lives as long as the process.
    static Vel_single_new* notifier = new Vel_single_new();
    return notifier;
}

} // namespace Vel_widgets
