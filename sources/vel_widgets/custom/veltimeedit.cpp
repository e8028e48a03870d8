/*
 * Restricts typing to a number with an optional time unit and converts between that text and a
 * duration. Reading is left to TextFormat, while formatTime() does the writing and picks the unit
 * by size. setTime() puts its result into the field.
 */
#include "vel_widgets/custom/veltimeedit.h"

#include "global/textformat/textformat.h"

#include <QDebug>
#include <QRegExp>
#include <QRegExpValidator>

namespace {

const QString micro_sign = QString(QChar(0x00b5));

// Takes digits with an optional fraction, then either a one-digit exponent or an optional space
// and unit. "2.5 ms", "10u" and "1e-3" match; a sign, "1e-3 s" and "5 MS" do not.
QString timePattern()
{
    return QStringLiteral("[0-9]{1,10}(([.]?[0-9]{1,10})|[0-9]{0,10})(([e][-]?[1-9])|([\\s]{0,1}[mu") +
           micro_sign + QStringLiteral("n]{0,1}[s]{0,1})?)");
}

} // namespace

VelTimeEdit::VelTimeEdit(QWidget* parent) : Vel_widgets::Vel_lineedit(parent)
{
    setAccessibleName(QStringLiteral("VelTimeEdit"));
    setValidator(new QRegExpValidator(QRegExp(timePattern(), Qt::CaseSensitive), this));
}

quint64 VelTimeEdit::parseNanoseconds(const QString& text)
{
    QString rewritten = text;
    return TextFormat::parseTime(rewritten);
}

double VelTimeEdit::value(time_format_t unit) const
{
    // The enumerator's number is passed on as is, so the values of time_format_t matter to
    // parseTimeAs().
    return TextFormat::parseTimeAs(text(), static_cast<int>(unit));
}

QString VelTimeEdit::formatTime(double time, time_format_t format)
{
    QString text;
    // Written this way round, the test also catches NaN; zero, negative and NaN give "0.000000000
    // s".
    if (!(time > 0)) {
        text = QString::number(0.0, 'f', 9);
    } else {
        double seconds = 0;
        bool known_unit = true;
        switch (format) {
        case time_format_t::seconds:
            seconds = time;
            break;
        case time_format_t::milliseconds:
            seconds = time / 1000;
            break;
        case time_format_t::microseconds:
            seconds = time / 1e6;
            break;
        case time_format_t::nanoseconds:
            seconds = time / 1e9;
            break;
        default:
            known_unit = false;
            break;
        }
        // An unknown unit leaves seconds at 0 and is written as plain zero seconds, not "0 ns".
        const bool converted_to_zero = (format != time_format_t::seconds || !known_unit) && seconds == 0;
        // The decimals shrink with the unit so that each branch resolves one nanosecond: 1500
        // microseconds are 0.0015 s and become "1.500000 ms".
        if (seconds >= 1 || converted_to_zero)
            text = QString::number(seconds, 'f', 9);
        else if (seconds >= 0.001)
            text = QString::number(seconds * 1000, 'f', 6) + QLatin1String(" ms");
        else if (seconds >= 0.000001)
            text = QString::number(seconds * 1e6, 'f', 3) + QLatin1String(" us");
        else
            text = QString::number(seconds * 1e9, 'f', 0) + QLatin1String(" ns");
    }
    text = text.trimmed();
    // ms, us and ns already contain an s, so only plain seconds get the suffix.
    if (!text.contains(QLatin1Char('s')) && !text.contains(QLatin1Char('e')))
        text.append(QLatin1String(" s"));
    return text;
}

void VelTimeEdit::setTime(double time, time_format_t format)
{
    qDebug() << Q_FUNC_INFO;
    setText(formatTime(time, format));
}
