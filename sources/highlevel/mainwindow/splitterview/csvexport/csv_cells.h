#pragma once

// The cells of an export file: times, levels and texts, written as UTF-8
// bytes. A text cell that would split its line or its column is quoted the
// way spreadsheets read it back (the quote doubled inside), and wherever a
// spreadsheet could start a cell inside a text, with any of the separators,
// a character that would make it a formula gets a "'" before it.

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
// A text cell (a title or a decoded content), guarded and quoted as needed:
// "=", "+", "-", "@", a tab or a carriage return at the start or after a
// separator, a line break or a quote get a "'" before them (a whole text that
// is a plain number excepted); always quoted when it holds a comma, a
// semicolon or a tab, whatever the separator, since the file may be read
// with another one.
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
