#include "vel_widgets/custom/veltimeedit.h"

#include <QDebug>
#include <QRegExp>
#include <QRegExpValidator>

#include <cmath>
#include <limits>

namespace {

const QString micro_sign = QString(QChar(0x00b5));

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

quint64 VelTimeEdit::parseNanoseconds(const QString& input)
{
    QString t = input;
    t.remove(QLatin1Char(' '));
    // Unit prefixes become powers of ten, longest spelling first.
    t.replace(QLatin1String("ns"), QLatin1String("e-9"));
    t.replace(QLatin1String("n"), QLatin1String("e-9"));
    t.replace(QLatin1String("us"), QLatin1String("e-6"));
    t.replace(QLatin1String("u"), QLatin1String("e-6"));
    t.replace(micro_sign + QLatin1String("s"), QLatin1String("e-6"));
    t.replace(micro_sign, QLatin1String("e-6"));
    t.replace(QLatin1String("ms"), QLatin1String("e-3"));
    t.replace(QLatin1String("m"), QLatin1String("e-3"));
    t.replace(QLatin1String("e+"), QLatin1String("e"), Qt::CaseInsensitive);
    if (t.contains(QLatin1Char('s')))
        t.replace(QLatin1String("s"), QLatin1String("e0"));
    if (!t.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        t.append(QLatin1String("e0"));

    const int e_pos = t.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    QString mantissa = t.left(e_pos);
    const int dot = mantissa.indexOf(QLatin1Char('.'));
    const int decimals = dot < 0 ? 0 : mantissa.size() - dot - 1;
    bool exponent_ok = false;
    const int exponent = static_cast<qint8>(t.mid(e_pos + 1).toInt(&exponent_ok));
    mantissa.remove(QLatin1Char('.'));

    // The digits with a power of ten in nanoseconds, converted in double
    // precision: exact to well beyond any duration a device can take.
    const QString in_ns =
        mantissa + QLatin1Char('e') + QString::number((exponent_ok ? exponent : 0) - decimals + 9);
    bool ok = false;
    const double ns = in_ns.toDouble(&ok);
    if (!ok || !(ns > 0))
        return 0;
    constexpr double beyond_largest = 18446744073709551616.0; // 2^64
    if (ns >= beyond_largest)
        return std::numeric_limits<quint64>::max();
    return static_cast<quint64>(ns);
}

double VelTimeEdit::value(time_format_t unit) const
{
    const double ns = static_cast<double>(parseNanoseconds(text()));
    switch (unit) {
    case time_format_t::seconds:
        return ns / 1e9;
    case time_format_t::milliseconds:
        return ns / 1e6;
    case time_format_t::microseconds:
        return ns / 1000;
    case time_format_t::nanoseconds:
        return ns;
    }
    return 0.0;
}

QString VelTimeEdit::formatTime(double time, time_format_t format)
{
    QString text;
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
        const bool converted_to_zero = (format != time_format_t::seconds || !known_unit) && seconds == 0;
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
    if (!text.contains(QLatin1Char('s')) && !text.contains(QLatin1Char('e')))
        text.append(QLatin1String(" s"));
    return text;
}

void VelTimeEdit::setTime(double time, time_format_t format)
{
    qDebug() << Q_FUNC_INFO;
    setText(formatTime(time, format));
}
