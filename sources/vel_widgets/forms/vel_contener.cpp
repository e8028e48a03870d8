/*
 * Stacks widgets and layouts from top to bottom in one column without margins that ends in a
 * single stretch, so spare height gathers below the content.
 */
#include "vel_widgets/forms/vel_contener.h"

#include <QVBoxLayout>

namespace Vel_widgets {

Vel_contener::Vel_contener(const QString& name, QWidget* parent)
    : QWidget(parent), name(name), itemsLayout(new QVBoxLayout(this))
{
    itemsLayout->setContentsMargins(0, 0, 0, 0);
    itemsLayout->setSpacing(0);
}

void Vel_contener::addWidget(QWidget* w)
{
    if (itemsLayout->count() == 0) {
        itemsLayout->addWidget(w);
        itemsLayout->addStretch(1);
    } else {
        // With three rows in place the count is 4, stretch included, so the new row goes in at
        // index 3.
        itemsLayout->insertWidget(itemsLayout->count() - 1, w);
    }
}

void Vel_contener::addLayout(QLayout* l)
{
    if (itemsLayout->count() == 0) {
        itemsLayout->addLayout(l);
        itemsLayout->addStretch(1);
    } else {
        itemsLayout->insertLayout(itemsLayout->count() - 1, l);
    }
}

} // namespace Vel_widgets
