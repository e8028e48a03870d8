#pragma once

// Texts of time-block measures: the row of a statistics table (letter,
// subscript and value) and the line of the clipboard copy.

#include <QString>
#include <QtGlobal>

namespace measure_texts {

// Letter and subscript of a table row; empty for the edge counts (drawn as
// icons) and for unknown kinds.
QString label(quint32 kind);
QString subscript(quint32 kind);

// The value as a table row shows it. digits < 0: full precision. In state
// mode frequencies are empty and times are sample counts.
QString table_value(quint32 kind, double value, qint8 digits, bool state_mode);

// One clipboard line (without its line end). period <= 0 (external clock):
// frequencies empty, times as sample counts.
QString clipboard_line(quint32 kind, double value, double period);

} // namespace measure_texts
