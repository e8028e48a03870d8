#include "vel_widgets/controls/vel_doublespinbox.h"

#include "vel_widgets/controls/vel_spin_arrows.h"
#include "vel_widgets/theme/vel_font.h"

#include <QEvent>

namespace Vel_widgets {

Vel_doublespinbox::Vel_doublespinbox() : QDoubleSpinBox(nullptr)
{
    setStyleSheet(spin_arrows::styleSheet("QDoubleSpinBox"));
    setFont(kitFont());
    upIcon = spin_arrows::upIcon();
    downIcon = spin_arrows::downIcon();
}

bool Vel_doublespinbox::event(QEvent* e)
{
    if (e->type() == QEvent::MouseMove || e->type() == QEvent::Enter || e->type() == QEvent::Leave)
        update();
    return QDoubleSpinBox::event(e);
}

void Vel_doublespinbox::paintEvent(QPaintEvent* e)
{
    QDoubleSpinBox::paintEvent(e);
    spin_arrows::paint(*this, upIcon, downIcon);
}

} // namespace Vel_widgets
