/*
 * Turns a measure's kind number and raw value into text, for a table row or for a clipboard line.
 * The kind does two jobs: it indexes fixed tables of 18 entries for the wording, and row_of sorts
 * it into a family that decides how the value is formatted. The tables and row_of must therefore
 * agree on the numbering, and a kind from 18 on gives an empty string throughout.
 */
#include "highlevel/mainwindow/signalarea/measure_texts.h"

#include "global/textformat/textformat.h"

#include <QCoreApplication>

namespace measure_texts {

namespace {

enum class row_kind { frequency, time, average_duty, duty_range, count, none };

// The tests run upwards and lean on the earlier ones: kind 7 reaches the duty range test because 6
// and below have already returned. Kinds 12 to 17 are times too, though they are numbered after
// the counts.
row_kind row_of(quint32 kind)
{
    if (kind <= 2) {
        return row_kind::frequency;
    }
    if (kind <= 5 || (kind >= 12 && kind <= 17)) {
        return row_kind::time;
    }
    if (kind == 6) {
        return row_kind::average_duty;
    }
    if (kind <= 8) {
        return row_kind::duty_range;
    }
    if (kind <= 11) {
        return row_kind::count;
    }
    return row_kind::none;
}

// The context must be the one given to QT_TRANSLATE_NOOP below; with another, the lookup finds
// nothing and returns the English text.
QString tr_measure(const char* text)
{
    return QCoreApplication::translate("WorkspacePainter", text);
}

} // namespace

// Read together with subscript: kind 13 gives H here and min there. An entry added to one table
// needs its partner in the other, and a higher limit in both.
QString label(quint32 kind)
{
    static const char* const letters[] = {"f    ", "f    ", "f    ", "T    ", "T    ", "T    ",
                                          "D    ", "D    ", "D    ", "",      "",      "",
                                          "H    ", "H    ", "H    ", "L    ", "L    ", "L    "};
    return kind < 18 ? QString::fromLatin1(letters[kind]) : QString();
}

QString subscript(quint32 kind)
{
    static const char* const subs[] = {"   avg", "   max", "   min", "   tot", "   hi ", "   lo ",
                                       "   avg", "   max", "   min", "",       "",       "",
                                       "   max", "   min", "   avg", "   max", "   min", "   avg"};
    return kind < 18 ? QString::fromLatin1(subs[kind]) : QString();
}

QString table_value(quint32 kind, double value, qint8 digits, bool state_mode)
{
    switch (row_of(kind)) {
    case row_kind::frequency:
        return state_mode ? QString() : TextFormat::formatFrequency(value, digits);
    case row_kind::time:
        // The cast drops any fraction, so 12.7 counts as 12 samples.
        return state_mode ? TextFormat::formatSamples(static_cast<qint64>(value), digits)
                          : TextFormat::formatValue(value, digits);
    case row_kind::average_duty:
        // Duty values are fractions of one: 0.256 reads "26%".
        return QString::number(100.0 * value, 'f', 0) + QLatin1Char('%');
    case row_kind::duty_range: {
        // Two significant digits round 99.5 % and above to the exponent form
        // of a hundred; that reads "100%".
        const QString text = QString::asprintf("%.2g", 100.0 * value);
        if (text == QString::asprintf("%.2g", 100.0)) {
            return QStringLiteral("100%");
        }
        return text + QLatin1Char('%');
    }
    case row_kind::count:
        // %g writes whole counts without decimals: 12.0 reads "12".
        return QString::asprintf("%g", value);
    case row_kind::none:
        break;
    }
    return QString();
}

QString clipboard_line(quint32 kind, double value, double period)
{
    static const char* const lines[] = {
        QT_TRANSLATE_NOOP("WorkspacePainter", "Average Frequency = %1"),
        QT_TRANSLATE_NOOP("WorkspacePainter", "Maximum Frequency = %1"),
        QT_TRANSLATE_NOOP("WorkspacePainter", "Minimum Frequency = %1"),
        QT_TRANSLATE_NOOP("WorkspacePainter", "Total Time = %1"),
        QT_TRANSLATE_NOOP("WorkspacePainter", "Total Logic-1 time = %1"),
        QT_TRANSLATE_NOOP("WorkspacePainter", "Total Logic-0 time = %1"),
        QT_TRANSLATE_NOOP("WorkspacePainter", "Average Duty cycle = %1"),
        QT_TRANSLATE_NOOP("WorkspacePainter", "Maximum Duty cycle = %1"),
        QT_TRANSLATE_NOOP("WorkspacePainter", "Minimum Duty cycle = %1"),
        QT_TRANSLATE_NOOP("WorkspacePainter", "Edges count: %1"),
        QT_TRANSLATE_NOOP("WorkspacePainter", "Rising edges count: %1"),
        QT_TRANSLATE_NOOP("WorkspacePainter", "Falling edges count: %1"),
        ": %1",
        ": %1",
        ": %1",
        ": %1",
        ": %1",
        ": %1",
    };
    // Must stay ahead of the lookup at the end, which indexes lines with kind unchecked.
    if (kind >= 18) {
        return QString();
    }
    QString text;
    switch (row_of(kind)) {
    case row_kind::frequency:
        // An empty value still leaves the line's name: kind 0 with period 0 gives "Average
        // Frequency = ".
        text = period > 0 ? TextFormat::formatFrequency(value, -1) : QString();
        break;
    case row_kind::time:
        text = period > 0 ? TextFormat::formatValue(value, -1)
                          : TextFormat::formatSamples(static_cast<qint64>(value), -1);
        break;
    case row_kind::average_duty:
    case row_kind::duty_range:
        // Four significant digits, finer than the table: 0.33333 reads "33.33%".
        text = QString::number(100.0 * value, 'g', 4) + QLatin1Char('%');
        break;
    case row_kind::count:
        text = QString::number(value, 'g', 6);
        break;
    case row_kind::none:
        break;
    }
    // Translated before the value goes in, because the pattern with %1 is the lookup key.
    return tr_measure(lines[kind]).arg(text);
}

} // namespace measure_texts
