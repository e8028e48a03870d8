#include "vel_widgets/controls/vel_scrollbar.h"

#include "vel_widgets/theme/vel_color.h"

namespace Vel_widgets {

namespace {
const char* const scroll_bar_style =
    "QScrollBar:vertical{background: %1;width: 8px;margin: 0px;border: none;border-radius: 4px;}"
    "QScrollBar::handle:vertical{background: %2;min-height: 20px;border-radius: 4px;}"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical{height: 0px;border: none;}"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical{background: none;}";
}

Vel_scrollbar::Vel_scrollbar(QWidget* parent) : QScrollBar(Qt::Vertical, parent)
{
    updateColors();
}

void Vel_scrollbar::updateColors()
{
    setStyleSheet(QString::fromLatin1(scroll_bar_style)
                      .arg(Vel_color::getColor(Vel_color::Role::Track).name(),
                           Vel_color::getColor(Vel_color::Role::IconHover).name()));
}

} // namespace Vel_widgets
