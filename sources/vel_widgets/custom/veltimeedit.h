#pragma once

#include "vel_widgets/controls/vel_lineedit.h"

#include <QtGlobal>

// Unit of VelTimeEdit::value and setTime.
enum class time_format_t : int {
    seconds = 0,
    milliseconds = 1,
    microseconds = 2,
    nanoseconds = 3,
};

// One-line entry for a duration: a number with an optional SI time unit
// ("2.5 ms", "10us", "1e-3", "3 s"), read as whole nanoseconds.
class VelTimeEdit : public Vel_widgets::Vel_lineedit
{
    Q_OBJECT

public:
    explicit VelTimeEdit(QWidget* parent);

    // The duration in the unit; 0.0 for an unknown unit.
    double value(time_format_t unit) const;

    // The text read as nanoseconds by the application's time-text rules
    // (TextFormat::parseTime): truncated, 0 for text that is no number, the
    // largest count for a duration beyond it.
    static quint64 parseNanoseconds(const QString& text);
    // The text setTime writes for a duration.
    static QString formatTime(double time, time_format_t format);

public slots:
    void setTime(double time, time_format_t format);
};
