/*
 * Lets QDateTimeEdit draw itself with the shared entry style sheet, then paints themed triangles
 * over its arrow images. Pointer events trigger repaints so that the arrows follow the hover
 * state.
 */
#include "vel_widgets/controls/vel_datetimeedit.h"

#include "vel_widgets/controls/vel_entry_arrows.h"
#include "vel_widgets/controls/vel_hover_events.h"
#include "vel_widgets/theme/vel_font.h"

#include <QEvent>
#include <QPainter>

namespace Vel_widgets {

Vel_datetimeedit::Vel_datetimeedit(QWidget* parent) : QDateTimeEdit(parent)
{
    setStyleSheet(upDownEntryStyle("QDateTimeEdit"));
    setFont(kitFont());
    upIcon = entryArrowIcon(Vel_icon_id::triangle_up);
    downIcon = entryArrowIcon(Vel_icon_id::triangle_down);
}

bool Vel_datetimeedit::event(QEvent* e)
{
    Vel_widgets::updateOnPointerChange(*this, e);
    return QDateTimeEdit::event(e);
}

void Vel_datetimeedit::paintEvent(QPaintEvent* e)
{
    // The base paints first, since the arrows have to cover what it drew.
    QDateTimeEdit::paintEvent(e);

    QPainter painter(this);
    paintUpDownArrows(painter, *this, upIcon, downIcon);
}

} // namespace Vel_widgets
