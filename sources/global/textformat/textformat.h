#pragma once

#include <QString>
#include <QtGlobal>

// Times, frequencies and sample counts as the user sees and types them:
// a number, a blank, a unit, with the digits after the point grouped in
// threes ("1.500 000 000 s"). Stateless; texts never depend on the locale.
//
// Time unit codes: 0 seconds, 1 milliseconds, 2 microseconds, 3 nanoseconds.
class TextFormat
{
public:
    // {0.0, -1.0}: nothing parsed.
    struct ValueRange
    {
        double low = 0.0;
        double high = -1.0;
    };
    // {0, -1}: nothing parsed.
    struct SampleRange
    {
        qint64 first = 0;
        qint64 last = -1;
    };

    // Short "%g"-style text: "1.5 s", " 20 ms", "  0 s".
    static QString timeToString(double seconds);
    // Fixed decimals by range: "1.500 000 000 s", "2.500 us", "42 ns"; "---" below 0.
    static QString formatTimeNs(qint64 ns);
    // precision below 0 takes the unit's default; trim drops trailing zeros.
    static QString formatTime(double value, int unit, char format, signed char precision, bool trim);
    static QString formatSamplesTime(qint64 count, double period_s, char format, signed char precision);
    // Engineering notation with digits >= 0, whole nanoseconds with digits < 0.
    static QString formatValue(double seconds, int digits);
    static QString formatFrequency(double hertz, int digits);
    // digits -1: the whole count grouped ("1 234 567 Sa").
    static QString formatSamples(qint64 count, int digits);

    // Nanoseconds of a loose time text ("1.5 ms", "10u", "2s", "1.25e-3").
    // Rewrites text on the way. Unreadable or negative times give 0.
    static quint64 parseTime(QString& text);
    static double parseTimeAs(QString text, int unit);
    // Whole hertz of "1.5 kHz"; trims text and cuts it at its first blank.
    static qint64 parseFrequency(QString& text);
    // "[low;high]", blanks removed from text; ordered low <= high.
    static ValueRange parseRange(QString& text);
    static SampleRange parseToSamples(QString text, double period_s);

private:
    static void groupFraction(QString& text);
    static void groupInteger(QString& text);
};
