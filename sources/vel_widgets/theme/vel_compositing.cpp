#include "vel_widgets/theme/vel_compositing.h"

#include <utility>

#ifdef QT_X11EXTRAS_LIB
#include <QX11Info>
#endif

namespace Vel_widgets {

namespace {
std::function<bool()>& probeInPlace()
{
    static std::function<bool()> probe;
    return probe;
}
} // namespace

bool desktopComposites()
{
    if (const std::function<bool()>& probe = probeInPlace())
        return probe();
#ifdef QT_X11EXTRAS_LIB
    // Qt's X11 connection follows the owner of the screen's _NET_WM_CM_S<n>
    // selection as compositors come and go: this asks the server nothing.
    if (QX11Info::isPlatformX11())
        return QX11Info::isCompositingManagerRunning();
#endif
    // Wayland, Windows since 8 and macOS always compose. The offscreen and
    // minimal platforms keep every window's own pixels, alpha included, and
    // show them on no screen: as a compositor would.
    return true;
}

void setDesktopCompositesProbe(std::function<bool()> probe)
{
    probeInPlace() = std::move(probe);
}

} // namespace Vel_widgets
