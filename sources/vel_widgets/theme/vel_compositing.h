#pragma once

#include <functional>

namespace Vel_widgets {

// Whether the desktop blends the transparent pixels of a window with what
// lies under it, that is whether a compositing manager runs. Without one an
// X11 server shows those pixels black, and a window's opacity changes
// nothing. Asked anew at every call, so that a compositor started or stopped
// while the application runs counts from the next call on. GUI thread only.
bool desktopComposites();

// Puts an answer in place of the platform's (tests on the offscreen
// platform); an empty function brings the platform's answer back.
void setDesktopCompositesProbe(std::function<bool()> probe);

} // namespace Vel_widgets
