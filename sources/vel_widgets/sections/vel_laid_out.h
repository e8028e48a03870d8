#pragma once

#include <QLayout>
#include <QWidget>

namespace Vel_widgets {

// Widgets put into the layout of a shown widget are shown only from the
// event loop; a section that fits itself to its content counts them at once.
inline void showLaidOutWidgets(QLayout* layout)
{
    if (!layout)
        return;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget()) {
            if (!widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
                widget->show();
        } else if (QLayout* inner = item->layout()) {
            showLaidOutWidgets(inner);
        }
    }
}

} // namespace Vel_widgets
