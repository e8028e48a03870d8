/*
 * Lets QDoubleSpinBox draw itself with the shared entry style sheet, then paints themed triangles
 * over its arrow images, repainting whenever the pointer enters, leaves or moves.
 */
#include "vel_widgets/controls/vel_doublespinbox.h"

#include "vel_widgets/controls/vel_entry_arrows.h"
#include "vel_widgets/theme/vel_font.h"

#include <QEvent>
#include <QPainter>

namespace Vel_widgets {

Vel_doublespinbox::Vel_doublespinbox() : QDoubleSpinBox(nullptr)
{
    setStyleSheet(upDownEntryStyle("QDoubleSpinBox"));
    setFont(kitFont());
    upIcon = entryArrowIcon(Vel_icon_id::triangle_up);
    downIcon = entryArrowIcon(Vel_icon_id::triangle_down);
}

bool Vel_doublespinbox::event(QEvent* e)
{
    if (e->type() == QEvent::MouseMove || e->type() == QEvent::Enter || e->type() == QEvent::Leave)
        update();
    return QDoubleSpinBox::event(e);
}

void Vel_doublespinbox::paintEvent(QPaintEvent* e)
{
    // This call must finish before the painter below is opened: a widget takes one active painter
    // at a time.
    QDoubleSpinBox::paintEvent(e);
    QPainter painter(this);
    paintUpDownArrows(painter, *this, upIcon, downIcon);
}

} // namespace Vel_widgets
