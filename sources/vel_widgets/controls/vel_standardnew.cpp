/*
 * Keeps a one-time "new" badge for a host widget: a flag and an orange icon that go together. A
 * removal clears both before the shared broadcaster emits, so a listener asking for the badge
 * during the signal finds it gone.
 */
#include "vel_widgets/controls/vel_standardnew.h"

#include "vel_widgets/controls/vel_single_new.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QPainter>
#include <QWidget>

namespace Vel_widgets {

Vel_standardnew::Vel_standardnew(bool isNew) : isNew(isNew), singleNew(Vel_single_new::instance())
{
    if (isNew) {
        const QColor orange = Vel_color::getColor(Vel_color::Role::Orange);
        newMarkIcon = Vel_icon_lib::getIcon(Vel_icon_id::new_burst, orange, orange, orange, orange);
    }
}

void Vel_standardnew::removeNewMark(QWidget* widget)
{
    if (!isNew)
        return;
    clearNewMark();
    emit singleNew->newMarkChanged(widget);
}

void Vel_standardnew::clearNewMark()
{
    isNew = false;
    newMarkIcon = QIcon();
}

void Vel_standardnew::paintNewMark(QPainter& painter, const QWidget& widget) const
{
    if (!isNew)
        return;
    // For a widget of 200 x 35 this gives x = 200 - 20 - 5 = 175 and y = 15 / 2 = 7, rounded down.
    const QRect square(widget.width() - badge_size - badge_right_margin, (widget.height() - badge_size) / 2,
                       badge_size, badge_size);
    newMarkIcon.paint(&painter, square, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
}

} // namespace Vel_widgets
