/*
 * Writes times, frequencies and sample counts as text and reads typed ones back. The writers
 * choose a unit by magnitude, or leave that to engineering_notation, and group the digits before
 * or after the unit is attached. The time parser rewrites its text into a plain number with an
 * exponent that counts nanoseconds, and the parsers that return integers saturate instead of
 * overflowing. A parser taking a reference changes the caller's text; those taking a value work on
 * a copy.
 */
#include "global/textformat/textformat.h"

#include "global/textformat/engineering_notation.h"

#include <QChar>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace {

const QChar micro_sign_char(0x00B5);

// printf's "%<width>.<precision>g" in the C locale.
QString formatG(double value, int width, int precision)
{
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, precision);
    QString text = error == std::errc() ? QString::fromLatin1(buffer, int(end - buffer)) : QString();
    return text.rightJustified(width, QLatin1Char(' '));
}

// Text typed by the user may hold any magnitude: out-of-range values are
// clamped instead of converted (which would be undefined), NaN reads as 0.
qint64 toInt64Saturated(double value)
{
    if (std::isnan(value))
        return 0;
    // The limit is 2^63, which a double holds exactly. The largest qint64 is one less and would
    // round up to it, so the test must be >=. At the lower end -2^63 itself still fits, hence the
    // plain < there.
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (value < -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

quint64 toNanosecondCount(double ns)
{
    if (!(ns > 0.0)) // negative time, zero or NaN
        return 0;
    // This is 2^64, the first value that no longer fits. Below it the cast drops any fraction of a
    // nanosecond.
    if (ns >= 18446744073709551616.0)
        return std::numeric_limits<quint64>::max();
    return static_cast<quint64>(ns);
}

int clampPrecision(signed char precision, int largest)
{
    // A precision that is negative or too large becomes the largest one, which callers set to
    // where the unit reaches one nanosecond: 9 for seconds, 6 for milliseconds, 3 for
    // microseconds.
    return precision >= 0 && precision <= largest ? precision : largest;
}

} // namespace

void TextFormat::groupFraction(QString& text)
{
    const int point = text.indexOf(QLatin1Char('.'));
    if (point < 0)
        return;
    // Each step passes three digits and the blank just inserted, so "0.1234567" becomes "0.123 456
    // 7". The walk stops at the first character that is no digit, so a unit already attached stays
    // whole.
    for (int p = point + 4; p < text.size() && text.at(p).isDigit(); p += 4)
        text.insert(p, QLatin1Char(' '));
}

void TextFormat::groupInteger(QString& text)
{
    int end = text.indexOf(QLatin1Char('.'));
    if (end < 0)
        end = text.size();
    // Going from right to left, an insertion does not move the places still to come: "1234567" is
    // split at 4, then at 1, into "1 234 567". Testing the character before the place as well
    // keeps a blank from following a minus sign, as in "-123 456".
    for (int p = end - 3; p > 0 && text.at(p).isDigit() && text.at(p - 1).isDigit(); p -= 3)
        text.insert(p, QLatin1Char(' '));
}

QString TextFormat::timeToString(double seconds)
{
    if (seconds >= 1.0 || seconds == 0.0)
        return formatG(seconds, 3, 4) + QStringLiteral(" s");
    if (seconds >= 0.001)
        return formatG(seconds * 1000.0, 2, 6) + QStringLiteral(" ms");
    if (seconds >= 1e-6)
        return formatG(seconds * 1e6, 2, 6) + QLatin1Char(' ') + micro_sign_char + QLatin1Char('s');
    return formatG(seconds * 1e9, 2, 6) + QStringLiteral(" ns");
}

QString TextFormat::formatTimeNs(qint64 ns)
{
    if (ns < 0)
        return QStringLiteral("---");
    QString text;
    QString unit;
    // The number of decimals in each range reaches down to one nanosecond, so 2500 becomes "2.500
    // us" without losing a digit.
    if (ns > 999999999) {
        text = QString::number(ns / 1e9, 'f', 9);
        unit = QStringLiteral(" s");
    } else if (ns >= 1000000) {
        text = QString::number(ns / 1e6, 'f', 6);
        unit = QStringLiteral(" ms");
    } else if (ns >= 1000) {
        text = QString::number(ns / 1e3, 'f', 3);
        unit = QStringLiteral(" us");
    } else {
        text = QString::number(ns);
        unit = QStringLiteral(" ns");
    }
    groupFraction(text);
    return text + unit;
}

QString TextFormat::formatTime(double value, int unit, char format, signed char precision, bool trim)
{
    QString text = QStringLiteral("0");
    QString unitText = QStringLiteral(" s");
    // A value of -1 or below, like NaN, skips the conversion and shows as "0 s". An unknown unit
    // code ends the same way, because seconds then stays 0.
    if (value > -1.0) { // also false for NaN
        double seconds = 0.0;
        switch (unit) {
        case 0:
            seconds = value;
            break;
        case 1:
            seconds = value * 0.001;
            break;
        case 2:
            seconds = value * 1e-6;
            break;
        case 3:
            seconds = value * 1e-9;
            break;
        default:
            break;
        }
        if (seconds == 0.0) {
            // "0 s" as set above
        } else if (seconds >= 1.0) {
            text = QString::number(seconds, format, clampPrecision(precision, 9));
        } else if (seconds >= 0.001) {
            text = QString::number(seconds * 1000.0, format, clampPrecision(precision, 6));
            unitText = QStringLiteral(" ms");
        } else if (seconds >= 1e-6) {
            text = QString::number(seconds * 1e6, format, clampPrecision(precision, 3));
            unitText = QStringLiteral(" us");
        } else {
            // Below a microsecond the caller's format and precision are not used; six significant
            // digits are shown.
            text = QString::number(seconds * 1e9, 'g', 6);
            unitText = QStringLiteral(" ns");
        }
    }

    // Only a text with a point is trimmed, otherwise "100" would lose its zeros. "1.500" becomes
    // "1.5", and "2.000" first becomes "2." and then "2".
    if (trim && text.contains(QLatin1Char('.'))) {
        while (text.size() > 1 && text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    groupFraction(text);
    return text + unitText;
}

QString TextFormat::formatSamplesTime(qint64 count, double period_s, char format, signed char precision)
{
    // The product is in seconds, hence unit code 0. With format 'f' and a negative precision, 1500
    // samples of 1e-6 s give "1.500 000 ms".
    return formatTime(static_cast<double>(count) * period_s, 0, format, precision, false);
}

QString TextFormat::formatValue(double seconds, int digits)
{
    // Adding 0.5 before floor rounds to the nearest nanosecond, and the saturating conversion
    // takes care of values beyond the range of qint64.
    if (digits < 0)
        return formatTimeNs(toInt64Saturated(std::floor(seconds * 1e9 + 0.5)));
    // The engineering text already ends in a blank and the prefix, so only the unit letter is
    // added: "1.500 m" becomes "1.500 ms". An infinity throws from engineering_notation.
    QString text = QString::fromStdString(engineering_notation(seconds, digits).text) + QLatin1Char('s');
    groupFraction(text);
    return text;
}

QString TextFormat::formatFrequency(double hertz, int digits)
{
    QString text = QString::fromStdString(engineering_notation(hertz, digits < 0 ? 6 : digits).text) +
                   QStringLiteral("Hz");
    groupFraction(text);
    return text;
}

QString TextFormat::formatSamples(qint64 count, int digits)
{
    if (digits == -1) {
        QString text = QString::number(count);
        groupInteger(text);
        return text + QStringLiteral(" Sa");
    }
    QString text = QString::fromStdString(engineering_notation(static_cast<double>(count), digits).text) +
                   QStringLiteral("Sa");
    groupFraction(text);
    return text;
}

quint64 TextFormat::parseTime(QString& text)
{
    text.remove(QLatin1Char(' '));
    const QString micro(micro_sign_char);
    // The order matters: each two-letter unit must be replaced before its single letter. With "n"
    // first, "5ns" would become "5e-9s", and the s would later add a second exponent.
    text.replace(QStringLiteral("ns"), QStringLiteral("e-9"));
    text.replace(QStringLiteral("n"), QStringLiteral("e-9"));
    text.replace(QStringLiteral("us"), QStringLiteral("e-6"));
    text.replace(QStringLiteral("u"), QStringLiteral("e-6"));
    text.replace(micro + QLatin1Char('s'), QStringLiteral("e-6"));
    text.replace(micro, QStringLiteral("e-6"));
    text.replace(QStringLiteral("ms"), QStringLiteral("e-3"));
    text.replace(QStringLiteral("m"), QStringLiteral("e-3"));
    // The plus has to go because the exponent is later searched for as "e" followed by its plain
    // number, which would not match "e+3".
    text.replace(QStringLiteral("e+"), QStringLiteral("e"), Qt::CaseInsensitive);
    // The other units have used up their s by now, so one that is left means seconds.
    if (text.contains(QLatin1Char('s')))
        text.replace(QLatin1Char('s'), QStringLiteral("e0"));
    if (!text.contains(QLatin1Char('e')))
        text.append(QStringLiteral("e0"));

    // Shift the exponent so that the digits, without their point, count
    // nanoseconds: "1.5e-3" becomes "15e5".
    const int exponentAt = text.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    // For "1.25 us" the text is now "1.25e-6": e stands at 4 and the point at 1, which makes 2
    // decimals. The new exponent is -6 - 2 + 9 = 1, and "125e1" is 1250 ns. The decimals must be
    // counted before the point is removed.
    int decimals = 0;
    if (text.contains(QLatin1Char('.')))
        decimals = exponentAt - text.indexOf(QLatin1Char('.')) - 1;
    bool ok = false;
    int exponent = text.mid(exponentAt + 1).toInt(&ok);
    if (!ok)
        exponent = 0;
    text.remove(QLatin1Char('.'));
    text.replace(QStringLiteral("e%1").arg(exponent), QStringLiteral("e%1").arg(exponent - decimals + 9),
                 Qt::CaseInsensitive);

    // Double precision: "250" is exactly 250 000 000 000 ns.
    double ns = text.toDouble(&ok);
    if (!ok)
        ns = 0.0;
    return toNanosecondCount(ns);
}

double TextFormat::parseTimeAs(QString text, int unit)
{
    // The way through whole nanoseconds drops anything finer: "0.5ns" gives 0 in every unit.
    const auto ns = static_cast<double>(parseTime(text));
    switch (unit) {
    case 0:
        return ns / 1e9;
    case 1:
        return ns / 1e6;
    case 2:
        return ns / 1e3;
    case 3:
        return ns;
    default:
        return 0.0;
    }
}

qint64 TextFormat::parseFrequency(QString& text)
{
    // The unit must be read first, because the cut at the blank below removes it.
    int power = 0;
    if (text.contains(QStringLiteral("GHz")))
        power = 9;
    else if (text.contains(QStringLiteral("MHz")))
        power = 6;
    else if (text.contains(QStringLiteral("kHz")))
        power = 3;

    text = text.trimmed();
    const int blank = text.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        text.truncate(blank);

    double value = 0.0;
    if (text.contains(QLatin1Char('e'))) {
        // The text contains an e, so there are at least two parts. "2e3 kHz" gives 2 * 10^3 and,
        // with the power of 3 from the unit, 2000000.
        const QStringList parts = text.split(QLatin1Char('e'));
        value = parts.at(0).toDouble() * std::pow(10.0, parts.at(1).toDouble());
    } else {
        value = text.toDouble();
    }
    return toInt64Saturated(value * std::pow(10.0, power));
}

TextFormat::ValueRange TextFormat::parseRange(QString& text)
{
    const ValueRange nothing;
    text.remove(QLatin1Char(' '));
    if (!text.startsWith(QLatin1Char('[')) || !text.endsWith(QLatin1Char(']')) || text.size() < 2)
        return nothing;
    // Without its brackets the text must split into exactly two numbers. "[5; 2]" is accepted and
    // comes back with low 2 and high 5.
    const QStringList parts = text.mid(1, text.size() - 2).split(QLatin1Char(';'));
    if (parts.size() != 2)
        return nothing;
    bool ok = false;
    ValueRange range;
    range.low = parts.at(0).toDouble(&ok);
    if (!ok)
        return nothing;
    range.high = parts.at(1).toDouble(&ok);
    if (!ok)
        return nothing;
    if (range.low > range.high)
        std::swap(range.low, range.high);
    return range;
}

TextFormat::SampleRange TextFormat::parseToSamples(QString text, double period_s)
{
    const ValueRange range = parseRange(text);
    // A high of -1 is the mark parseRange leaves when nothing was parsed.
    if (range.high == -1.0)
        return SampleRange();
    // The quotients are cut toward zero: "[2;5]" with a period of 0.5 s gives samples 4 to 10. A
    // period of zero yields infinities or NaN, which the conversion turns into limits or 0.
    return SampleRange{toInt64Saturated(range.low / period_s), toInt64Saturated(range.high / period_s)};
}
