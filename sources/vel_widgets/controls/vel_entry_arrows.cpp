/*
 * Gives entry boxes a common style sheet and common arrows. The style sheet draws the frame, the
 * buttons and its own arrow images; at paint time a background patch hides those images and themed
 * icons go on top. The patch and the icons are placed by fixed distances from the right edge, so
 * they have to be changed together.
 */
#include "vel_widgets/controls/vel_entry_arrows.h"

#include "vel_widgets/theme/vel_color.h"

#include <QPainter>
#include <QWidget>

namespace Vel_widgets {

namespace {
// %1 background, %2 text, %3 disabled; %0 stands for the class name.
const char* const up_down_entry_style =
    "%0{background-color: %1;color: %2;border: 1px solid %3;border-radius: 4px;}"
    "%0:disabled{background-color: %3;color: %2;border: 1px solid %3;border-radius: 4px;}"
    "%0::up-button{background-color: %1;subcontrol-origin: padding;subcontrol-position: top right;width: "
    "15px;"
    "margin-bottom: -1px;border-left: 1px solid %3;border-top: 1px solid %3;border-top-right-radius: 4px;"
    "border-top-left-radius: 4px;}"
    "%0::up-arrow{image: url(:/ressources/up-arrow);subcontrol-position: center;}"
    "%0::down-button{background-color: %1;subcontrol-origin: padding;subcontrol-position: bottom right;"
    "width: 15px;margin-top: -1px;border-left: 1px solid %3;border-bottom: 1px solid %3;"
    "border-bottom-right-radius: 4px;border-bottom-left-radius: 4px;}"
    "%0::down-arrow{image: url(:/ressources/down-arrow);subcontrol-position: center;}";
} // namespace

QIcon entryArrowIcon(Vel_icon_id id)
{
    // Passed for both of the last two colours, so the Selected mode that coverEntryArrows answers
    // for a hovered box shows it.
    const QColor hover = Vel_color::getColor(Vel_color::Role::IconHover);
    return Vel_icon_lib::getIcon(id, Vel_color::getColor(Vel_color::Role::Text),
                                 Vel_color::getColor(Vel_color::Role::Disabled), hover, hover);
}

// Leaves the painter without a pen and with the background brush; a caller that draws shapes
// afterwards must set its own.
QIcon::Mode coverEntryArrows(QPainter& painter, const QWidget& box)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(Vel_color::getColor(Vel_color::Role::Background));
    // In a box 100 wide and 30 high this covers x 86 to 97 and y 1 to 28, leaving the border
    // visible.
    painter.drawRoundedRect(QRect(box.width() - 14, 1, 12, box.height() - 2), 2, 2, Qt::RelativeSize);

    // Tested before the pointer, so a disabled box under the mouse still gets the disabled arrows.
    if (!box.isEnabled())
        return QIcon::Disabled;
    return box.underMouse() ? QIcon::Selected : QIcon::Normal;
}

QString upDownEntryStyle(const char* className)
{
    // The class name goes in first: a %0 left in place would take the first argument.
    return QString::fromLatin1(up_down_entry_style)
        .replace(QLatin1String("%0"), QLatin1String(className))
        .arg(Vel_color::getColor(Vel_color::Role::Background).name(),
             Vel_color::getColor(Vel_color::Role::Text).name(),
             Vel_color::getColor(Vel_color::Role::Disabled).name());
}

// To be called after the style has painted the box, or the style's images would end up on top.
void paintUpDownArrows(QPainter& painter, const QWidget& box, const QIcon& up, const QIcon& down)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QIcon::Mode mode = coverEntryArrows(painter, box);
    const int w = box.width();
    const int h = box.height();
    // For a box 100 by 30 both arrows span x 87 to 94; the up arrow gets y 2 to 14 and the down
    // arrow y 15 to 27, so they meet without overlapping.
    up.paint(&painter, QRect(QPoint(w - 13, 2), QPoint(w - 6, (h - 4) / 2 + 1)), Qt::AlignCenter, mode,
             QIcon::Off);
    down.paint(&painter, QRect(QPoint(w - 13, h / 2), QPoint(w - 6, h / 2 + (h - 4) / 2 - 1)),
               Qt::AlignCenter, mode, QIcon::Off);
}

} // namespace Vel_widgets
