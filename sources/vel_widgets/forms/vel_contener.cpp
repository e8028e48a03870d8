#include "vel_widgets/forms/vel_contener.h"

#include <QVBoxLayout>

namespace Vel_widgets {

Vel_contener::Vel_contener(const QString& name, QWidget* parent)
    : QWidget(parent), name(name), layout(new QVBoxLayout(this))
{
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void Vel_contener::addWidget(QWidget* w)
{
    if (layout->count() == 0) {
        layout->addWidget(w);
        layout->addStretch(1);
    } else {
        layout->insertWidget(layout->count() - 1, w);
    }
}

void Vel_contener::addLayout(QLayout* l)
{
    if (layout->count() == 0) {
        layout->addLayout(l);
        layout->addStretch(1);
    } else {
        layout->insertLayout(layout->count() - 1, l);
    }
}

} // namespace Vel_widgets
