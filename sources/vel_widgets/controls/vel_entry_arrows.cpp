#include "vel_widgets/controls/vel_entry_arrows.h"

#include "vel_widgets/theme/vel_color.h"

#include <QPainter>
#include <QWidget>

namespace Vel_widgets {

QIcon entryArrowIcon(Vel_icon_id id)
{
    const QColor hover = Vel_color::getColor(Vel_color::Role::IconHover);
    return Vel_icon_lib::getIcon(id, Vel_color::getColor(Vel_color::Role::Text),
                                 Vel_color::getColor(Vel_color::Role::Disabled), hover, hover);
}

QIcon::Mode coverEntryArrows(QPainter& painter, const QWidget& box)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(Vel_color::getColor(Vel_color::Role::Background));
    painter.drawRoundedRect(QRect(box.width() - 14, 1, 12, box.height() - 2), 2, 2, Qt::RelativeSize);

    if (!box.isEnabled())
        return QIcon::Disabled;
    return box.underMouse() ? QIcon::Selected : QIcon::Normal;
}

} // namespace Vel_widgets
