#pragma once

#include <QFont>

namespace Vel_widgets {

constexpr int kit_font_pixel_size = 14;

// The kit's font: "Segoe UI" at 14 px. Where that family is not installed
// (Linux), Qt substitutes DejaVu Sans, then Noto Sans or Liberation Sans.
QFont kitFont();

} // namespace Vel_widgets
