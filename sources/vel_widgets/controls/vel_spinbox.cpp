/*
 * Restyles a QSpinBox and paints its own triangles over the arrows. The icons are built once, in
 * the constructor, and event() asks for a repaint whenever the pointer enters, moves or leaves.
 */
#include "vel_widgets/controls/vel_spinbox.h"

#include "vel_widgets/controls/vel_entry_arrows.h"
#include "vel_widgets/theme/vel_font.h"

#include <QEvent>
#include <QPainter>

namespace Vel_widgets {

Vel_spinbox::Vel_spinbox(QWidget* parent) : QSpinBox(parent)
{
    setStyleSheet(upDownEntryStyle("QSpinBox"));
    setFont(kitFont());
    upIcon = entryArrowIcon(Vel_icon_id::triangle_up);
    downIcon = entryArrowIcon(Vel_icon_id::triangle_down);
}

bool Vel_spinbox::event(QEvent* e)
{
    if (e->type() == QEvent::MouseMove || e->type() == QEvent::Enter || e->type() == QEvent::Leave)
        update();
    return QSpinBox::event(e);
}

void Vel_spinbox::paintEvent(QPaintEvent* e)
{
    // The base class draws first; in the other order it would cover the triangles.
    QSpinBox::paintEvent(e);
    QPainter painter(this);
    paintUpDownArrows(painter, *this, upIcon, downIcon);
}

} // namespace Vel_widgets
