#include "highlevel/mainwindow/splitterview/csvexport/csv_cells.h"

#include <charconv>
#include <cstring>

namespace csv_cells {

namespace {

const char* const separator_settings[] = {";", ",", "Tabulation", "Space"};
constexpr int separator_count = 4;

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

QStringList separatorSettings()
{
    QStringList list;
    for (const char* setting : separator_settings)
        list << QString::fromLatin1(setting);
    return list;
}

QString separatorSetting(int index)
{
    if (index < 0 || index >= separator_count)
        return QString::fromLatin1(separator_settings[0]);
    return QString::fromLatin1(separator_settings[index]);
}

int separatorIndex(const QString& setting)
{
    for (int i = 0; i < separator_count; ++i) {
        if (setting == QLatin1String(separator_settings[i]))
            return i;
    }
    return 0;
}

QString separatorText(const QString& setting)
{
    if (setting == QLatin1String("Tabulation"))
        return QStringLiteral("\t");
    if (setting == QLatin1String("Space"))
        return QStringLiteral(" ");
    if (setting.isEmpty())
        return QStringLiteral(";");
    return setting;
}

void appendTime(QByteArray& out, std::int64_t sample, double period_s, bool dec_is_dot)
{
    // std::to_chars rounds exactly as printf's "%0.9f" does, without the
    // locale's decimal mark and far faster.
    char text[352];
    const double seconds = static_cast<double>(sample) * period_s;
    const auto result = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 9);
    if (result.ec != std::errc()) {
        return;
    }
    if (!dec_is_dot) {
        for (char* c = text; c != result.ptr; ++c) {
            if (*c == '.')
                *c = ',';
        }
    }
    out.append(text, static_cast<int>(result.ptr - text));
}

bool needsQuotes(const char* cell, int size, const QByteArray& separator)
{
    for (int i = 0; i < size; ++i) {
        const char c = cell[i];
        if (c == '"' || c == '\n' || c == '\r')
            return true;
    }
    if (separator.isEmpty() || size < separator.size())
        return false;
    if (separator.size() == 1)
        return std::memchr(cell, separator.at(0), static_cast<std::size_t>(size)) != nullptr;
    return QByteArray::fromRawData(cell, size).contains(separator);
}

namespace {

void appendQuoted(QByteArray& out, const QByteArray& cell)
{
    out += '"';
    for (const char c : cell) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

void appendQuotedWhenNeeded(QByteArray& out, const QByteArray& cell, const QByteArray& separator)
{
    if (needsQuotes(cell.constData(), cell.size(), separator))
        appendQuoted(out, cell);
    else
        out += cell;
}

bool isPlainNumber(const QString& text)
{
    int i = 0;
    const int n = text.size();
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    int digits = 0;
    while (i < n && isDigit(text.at(i))) {
        ++i;
        ++digits;
    }
    if (i < n && (text.at(i) == QLatin1Char('.') || text.at(i) == QLatin1Char(','))) {
        ++i;
        while (i < n && isDigit(text.at(i))) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ++i;
        if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
            ++i;
        int exponent = 0;
        while (i < n && isDigit(text.at(i))) {
            ++i;
            ++exponent;
        }
        if (exponent == 0)
            return false;
    }
    return i == n;
}

namespace {

// A character that makes a spreadsheet take a cell starting with it for a
// formula.
bool startsFormula(QChar c)
{
    return c == QLatin1Char('=') || c == QLatin1Char('@') || c == QLatin1Char('+') || c == QLatin1Char('-') ||
           c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// The separators a spreadsheet may split the file at besides its own: of
// "," and ";", the one the file was not written with (both for a tab, a
// blank or any other separator).
struct other_splits
{
    explicit other_splits(const QByteArray& separator) : comma(separator != ","), semicolon(separator != ";")
    {}
    bool contains(QChar c) const
    {
        return (comma && c == QLatin1Char(',')) || (semicolon && c == QLatin1Char(';'));
    }
    bool comma;
    bool semicolon;
};

// Whether the field that a reader splitting on `split` starts at `from`
// inside a quoted text would start a formula. Such a reader is not within
// quotes of its own there: the text's quotes are doubled in the file, so one
// of them opens and at once closes a quoted part and the field goes on with
// what follows; two or more leave a quote at the field's start.
bool fieldStartsFormula(const QString& text, int from, QChar split)
{
    const int n = text.size();
    int i = from;
    if (i < n && text.at(i) == QLatin1Char('"')) {
        if (i + 1 >= n || text.at(i + 1) == QLatin1Char('"'))
            return false;
        ++i;
    }
    if (i >= n || isLineBreak(text.at(i)) || !startsFormula(text.at(i)))
        return false;
    // The field ends at the next split or line break; without one in the
    // text it runs on past the closing quote, and is no number.
    int end = i;
    while (end < n && text.at(end) != split && !isLineBreak(text.at(end)))
        ++end;
    return end == n || !isPlainNumber(text.mid(i, end - i));
}

// Whether a reader splitting on one of the other separators starts a field
// that starts a formula right after text[at]: after that separator, or after
// a line break. Such a reader is not within the text's quotes, so a line
// break ends its record there, and whatever it splits on, the next record
// starts with what follows.
bool formulaFollows(const QString& text, int at, const other_splits& splits)
{
    const QChar c = text.at(at);
    if (splits.contains(c))
        return fieldStartsFormula(text, at + 1, c);
    if (!isLineBreak(c))
        return false;
    return (splits.comma && fieldStartsFormula(text, at + 1, QLatin1Char(','))) ||
           (splits.semicolon && fieldStartsFormula(text, at + 1, QLatin1Char(';')));
}

// Any of the four separators the export offers, a quote or a line break.
bool mustBeQuoted(const QByteArray& cell)
{
    for (const char c : cell) {
        if (c == ',' || c == ';' || c == '\t' || c == ' ' || c == '"' || c == '\n' || c == '\r')
            return true;
    }
    return false;
}

} // namespace

void appendText(QByteArray& out, const QString& text, const QByteArray& separator)
{
    const other_splits splits(separator);
    QString guarded;
    guarded.reserve(text.size() + 1);
    if (!text.isEmpty() && startsFormula(text.at(0)) && !isPlainNumber(text))
        guarded += QLatin1Char('\'');
    for (int i = 0; i < text.size(); ++i) {
        guarded += text.at(i);
        if (formulaFollows(text, i, splits))
            guarded += QLatin1Char('\'');
    }
    const QByteArray cell = guarded.toUtf8();
    if (mustBeQuoted(cell))
        appendQuoted(out, cell);
    else
        appendQuotedWhenNeeded(out, cell, separator);
}

line_format::line_format(const QString& separator, double period_s, bool dec_is_dot)
    : separator_(separator.toUtf8()), period_s_(period_s), dec_is_dot_(dec_is_dot)
{
    check_time_ = false;
    for (const char c : separator_) {
        if ((c >= '0' && c <= '9') || c == '.' || c == ',' || c == '-' || c == 'e' || c == 'i' || c == 'n')
            check_time_ = true;
    }
}

void line_format::appendTimeCell(QByteArray& out, std::int64_t sample) const
{
    const int from = out.size();
    appendTime(out, sample, period_s_, dec_is_dot_);
    if (check_time_ && needsQuotes(out.constData() + from, out.size() - from, separator_)) {
        const QByteArray cell = out.mid(from);
        out.truncate(from);
        appendQuotedWhenNeeded(out, cell, separator_);
    }
}

} // namespace csv_cells
