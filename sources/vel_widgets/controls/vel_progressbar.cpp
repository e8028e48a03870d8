/*
 * Sets up a QProgressBar with the kit's font and a style sheet coloured from the theme; range,
 * value and painting stay with the Qt base class.
 */
#include "vel_widgets/controls/vel_progressbar.h"

#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"

namespace Vel_widgets {

namespace {
// %1 text (the background colour), %2 bar, %3 filled part.
const char* const progress_bar_style =
    "QProgressBar {border: none;color: %1;background-color: %2;margin: 0;text-align: center;"
    "border-radius: 5px;}"
    "QProgressBar::chunk {background-color: %3;border-radius: 5px;}";
} // namespace

Vel_progressbar::Vel_progressbar(QWidget* parent) : QProgressBar(parent)
{
    setFormat(QStringLiteral("%p%"));
    setFont(kitFont());
    // One arg() call with three strings fills the places in a single pass, so inserted text is not
    // searched for further place markers.
    setStyleSheet(QString::fromLatin1(progress_bar_style)
                      .arg(Vel_color::getColor(Vel_color::Role::Background).name(),
                           Vel_color::getColor(Vel_color::Role::Text).name(),
                           Vel_color::getColor(Vel_color::Role::Accent).name()));
}

} // namespace Vel_widgets
