#pragma once

// Reading a CSV file back as a spreadsheet splitting on one separator does.

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <cstddef>
#include <vector>

namespace csv_records {

// An RFC 4180 reader that splits on `separator`: a field that starts with a
// quote runs to its closing quote (a doubled one stands for one), anything
// after it up to the separator is kept as it is, as spreadsheets do; a quote
// inside an unquoted field is an ordinary character; a line break outside
// quotes ends the record (CR, LF or CRLF).
inline std::vector<std::vector<QByteArray>> read(const QByteArray& data, char separator)
{
    std::vector<std::vector<QByteArray>> records;
    std::vector<QByteArray> fields;
    QByteArray field;
    int i = 0;
    const int n = data.size();
    bool atFieldStart = true;
    auto endField = [&] {
        fields.push_back(field);
        field.clear();
        atFieldStart = true;
    };
    while (i < n) {
        const char c = data.at(i);
        if (atFieldStart && c == '"') {
            atFieldStart = false;
            ++i;
            while (i < n) {
                if (data.at(i) == '"') {
                    if (i + 1 < n && data.at(i + 1) == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += data.at(i++);
            }
            continue;
        }
        atFieldStart = false;
        if (c == separator) {
            endField();
            ++i;
        } else if (c == '\n' || c == '\r') {
            endField();
            records.push_back(fields);
            fields.clear();
            i += (c == '\r' && i + 1 < n && data.at(i + 1) == '\n') ? 2 : 1;
        } else {
            field += c;
            ++i;
        }
    }
    if (!field.isEmpty() || !fields.empty()) {
        endField();
        records.push_back(fields);
    }
    return records;
}

// A number as the export writes one (a time, with either decimal mark, or a
// level) or as a text that is a plain number.
inline bool isNumber(const QByteArray& field)
{
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)([eE][+-]?\\d+)?$"));
    return number.match(QString::fromUtf8(field)).hasMatch();
}

// A field a spreadsheet would take for a formula.
inline bool startsFormula(const QByteArray& field)
{
    if (field.isEmpty())
        return false;
    const char c = field.at(0);
    return (c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r') && !isNumber(field);
}

// A text an export writes, and what a reader gets back from a file written
// with each of the four separators, in the popup's order: ";", ",", a tab
// and a blank.
struct text_back
{
    const char* text;
    // Null: the text itself.
    const char* back[4];

    const char* with(std::size_t separator) const
    {
        return back[separator] != nullptr ? back[separator] : text;
    }
};

} // namespace csv_records
