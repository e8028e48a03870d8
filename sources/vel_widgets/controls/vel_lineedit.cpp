#include "vel_widgets/controls/vel_lineedit.h"

#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"

namespace Vel_widgets {

namespace {
const char* const line_edit_style =
    "QLineEdit{background-color: %1;color: %2;border: 1px solid %3;border-radius: 4px;padding: 2px 4px;}"
    "QLineEdit:disabled{background-color: %3;color: %2;}";
}

Vel_lineedit::Vel_lineedit(QWidget* parent, const QString& text) : QLineEdit(text, parent)
{
    setFont(kitFont());
    updateColors();
}

void Vel_lineedit::updateColors()
{
    setStyleSheet(QString::fromLatin1(line_edit_style)
                      .arg(Vel_color::getColor(Vel_color::Role::Background).name(),
                           Vel_color::getColor(Vel_color::Role::Text).name(),
                           Vel_color::getColor(Vel_color::Role::Disabled).name()));
}

} // namespace Vel_widgets
