#pragma once

#include <QFont>

namespace Vel_widgets {

constexpr int kit_font_pixel_size = 14;

// The kit's font: "Segoe UI" at 14 px. Where that family is not installed
// (Linux), Qt substitutes DejaVu Sans Condensed, whose widths come closest,
// then DejaVu Sans, Noto Sans or Liberation Sans.
QFont kitFont();

// Installs the substitutes for "Segoe UI" (see kitFont); start-up calls it
// before any text is measured, as a font once resolved keeps its family.
void installFontSubstitutes();

} // namespace Vel_widgets
