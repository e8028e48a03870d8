#pragma once

// The cells of an export file: times, levels and texts, written as UTF-8
// bytes. A text cell is written as it is, but for what spreadsheets need:
// quotes (the quote doubled inside) where it would split its line or its
// column, and a "'" where a cell a spreadsheet reads from it would start a
// formula.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace csv_cells {

// The four column separators the user can choose, in the order of the
// popup's list: their stored (untranslated) names and the texts they write.
QStringList separatorSettings();
// The stored name of the separator at `index`; ";" for an index out of range.
QString separatorSetting(int index);
// The position of a stored name in the list; 0 (";") when it matches none.
int separatorIndex(const QString& setting);
// What a separator setting writes: "Tabulation" a tab, "Space" a blank, an
// empty text ";", any other text itself.
QString separatorText(const QString& setting);

// Seconds of `sample` at the sampling period with nine decimals, whatever the
// process's locale; with dec_is_dot false the decimal mark is a comma.
void appendTime(QByteArray& out, std::int64_t sample, double period_s, bool dec_is_dot);

// A level cell: "0", "1", or nothing for a channel without any record.
inline void appendLevel(QByteArray& out, std::uint8_t level)
{
    if (level == 0)
        out += '0';
    else if (level == 1 || level == 2)
        out += '1';
}

// A cell that must be quoted to stay one cell between these separators.
bool needsQuotes(const char* cell, int size, const QByteArray& separator);
// Appends `cell` as it is, quoted when it has to be.
void appendQuotedWhenNeeded(QByteArray& out, const QByteArray& cell, const QByteArray& separator);
// A text cell (a title or a decoded content):
// - a text starting with "=", "+", "-", "@", a tab or a carriage return gets
//   a "'" before it, unless the whole text is a plain number;
// - a text holding any of the four separators the export offers (whatever
//   the file's), a quote or a line break is quoted;
// - inside it, a "'" follows a "," or ";" at which a spreadsheet opening the
//   file with that character as separator, not the file's own, would start
//   a field that starts a formula; and likewise a line break (LF, CR, or the
//   LF of a CRLF), at which such a spreadsheet, outside the text's quotes,
//   starts its next record.
// Read back with the file's separator, the text is as it was but for those
// "'"; nothing is added after a blank or a tab, nor at the end.
void appendText(QByteArray& out, const QString& text, const QByteArray& separator);
// Whether a text starting with "+" or "-" is a plain number (which
// spreadsheets read as such, never as a formula).
bool isPlainNumber(const QString& text);

// What every line of one export shares: the separator's bytes, the
// sampling period and the decimal mark.
class line_format
{
public:
    line_format(const QString& separator, double period_s, bool dec_is_dot);

    const QByteArray& separator() const { return separator_; }
    // A time cell, quoted when the separator could occur in it (the comma
    // with the decimal comma).
    void appendTimeCell(QByteArray& out, std::int64_t sample) const;

private:
    QByteArray separator_;
    double period_s_;
    bool dec_is_dot_;
    bool check_time_;
};

} // namespace csv_cells
