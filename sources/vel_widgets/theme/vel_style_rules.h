#pragma once

namespace Vel_widgets {

// Where a panel's theme-dependent style rules live. Each style sheet set on a
// widget restyles every widget below it, so a theme change costs one pass
// over a panel per sheet set on or above it: a panel inside a window whose
// sheet carries the panel's rules sets none of its own, and the whole window
// is restyled in one pass from the top.
enum class Style_rules {
    // The panel sets its rules on itself (a panel standing alone).
    on_self,
    // A widget above the panel carries its rules in its own sheet.
    carried_above,
};

} // namespace Vel_widgets
