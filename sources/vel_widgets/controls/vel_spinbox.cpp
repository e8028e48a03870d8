#include "vel_widgets/controls/vel_spinbox.h"

#include "vel_widgets/controls/vel_spin_arrows.h"
#include "vel_widgets/theme/vel_font.h"

#include <QEvent>

namespace Vel_widgets {

Vel_spinbox::Vel_spinbox(QWidget* parent) : QSpinBox(parent)
{
    setStyleSheet(spin_arrows::styleSheet("QSpinBox"));
    setFont(kitFont());
    upIcon = spin_arrows::upIcon();
    downIcon = spin_arrows::downIcon();
}

bool Vel_spinbox::event(QEvent* e)
{
    if (e->type() == QEvent::MouseMove || e->type() == QEvent::Enter || e->type() == QEvent::Leave)
        update();
    return QSpinBox::event(e);
}

void Vel_spinbox::paintEvent(QPaintEvent* e)
{
    QSpinBox::paintEvent(e);
    spin_arrows::paint(*this, upIcon, downIcon);
}

} // namespace Vel_widgets
