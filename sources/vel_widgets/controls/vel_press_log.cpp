#include "vel_widgets/controls/vel_press_log.h"

namespace Vel_widgets {

Vel_press_log::Vel_press_log(QAbstractButton& button, std::function<void()> first)
    : button(button), first(std::move(first))
{
    QObject::connect(&button, &QAbstractButton::pressed, &button, [this] { onPressed(); });
}

void Vel_press_log::onPressed()
{
    // Cleared at once: what the press starts may run an event loop in
    // which the button is pressed again, by a key.
    if (handled) {
        handled = false;
        return;
    }
    first();
}

} // namespace Vel_widgets
