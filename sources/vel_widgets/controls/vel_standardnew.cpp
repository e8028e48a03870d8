#include "vel_widgets/controls/vel_standardnew.h"

#include "vel_widgets/controls/vel_single_new.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QPainter>
#include <QWidget>

namespace Vel_widgets {

Vel_standardnew::Vel_standardnew(bool isNew) : isNew(isNew), newNotifier(Vel_single_new::instance())
{
    if (isNew) {
        const QColor orange = Vel_color::getColor(Vel_color::Role::Orange);
        newIcon = Vel_icon_lib::getIcon(Vel_icon_id::new_burst, orange, orange, orange, orange);
    }
}

void Vel_standardnew::removeNewMark(QWidget* w)
{
    if (!isNew)
        return;
    isNew = false;
    newIcon = QIcon();
    emit newNotifier->newMarkChanged(w);
}

void Vel_standardnew::paintNewMark(QPainter& painter, const QWidget& w) const
{
    if (isNew)
        newIcon.paint(&painter, QRect(w.width() - 25, (w.height() - 20) / 2, 20, 20), Qt::AlignCenter,
                      QIcon::Normal, QIcon::Off);
}

} // namespace Vel_widgets
