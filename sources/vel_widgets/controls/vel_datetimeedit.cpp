#include "vel_widgets/controls/vel_datetimeedit.h"

#include "vel_widgets/controls/vel_entry_arrows.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"

#include <QEvent>
#include <QPainter>

namespace Vel_widgets {

namespace {

const char* const date_time_style =
    "QDateTimeEdit{background-color: %1;color: %2;border: 1px solid %3;border-radius: 4px;}"
    "QDateTimeEdit:disabled{background-color: %3;color: %2;border: 1px solid %3;border-radius: 4px;}"
    "QDateTimeEdit::up-button{background-color: %1;subcontrol-origin: padding;subcontrol-position: top right;"
    "width: 15px;margin-bottom: -1px;border-left: 1px solid %3;border-top: 1px solid %3;"
    "border-top-right-radius: 4px;border-top-left-radius: 4px;}"
    "QDateTimeEdit::up-arrow{image: url(:/ressources/up-arrow);subcontrol-position: center;}"
    "QDateTimeEdit::down-button{background-color: %1;subcontrol-origin: padding;"
    "subcontrol-position: bottom right;width: 15px;margin-top: -1px;border-left: 1px solid %3;"
    "border-bottom: 1px solid %3;border-bottom-right-radius: 4px;border-bottom-left-radius: 4px;}"
    "QDateTimeEdit::down-arrow{image: url(:/ressources/down-arrow);subcontrol-position: center;}";

} // namespace

Vel_datetimeedit::Vel_datetimeedit(QWidget* parent) : QDateTimeEdit(parent)
{
    setStyleSheet(QString::fromLatin1(date_time_style)
                      .arg(Vel_color::getColor(Vel_color::Role::Background).name(),
                           Vel_color::getColor(Vel_color::Role::Text).name(),
                           Vel_color::getColor(Vel_color::Role::Disabled).name()));
    setFont(kitFont());
    upIcon = entryArrowIcon(Vel_icon_id::triangle_up);
    downIcon = entryArrowIcon(Vel_icon_id::triangle_down);
}

bool Vel_datetimeedit::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
        update();
        break;
    default:
        break;
    }
    return QDateTimeEdit::event(e);
}

void Vel_datetimeedit::paintEvent(QPaintEvent* e)
{
    QDateTimeEdit::paintEvent(e);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QIcon::Mode mode = coverEntryArrows(painter, *this);
    const int w = width();
    const int h = height();
    upIcon.paint(&painter, QRect(QPoint(w - 13, 2), QPoint(w - 6, (h - 4) / 2 + 1)), Qt::AlignCenter, mode,
                 QIcon::Off);
    downIcon.paint(&painter, QRect(QPoint(w - 13, h / 2), QPoint(w - 6, h / 2 + (h - 4) / 2 - 1)),
                   Qt::AlignCenter, mode, QIcon::Off);
}

} // namespace Vel_widgets
