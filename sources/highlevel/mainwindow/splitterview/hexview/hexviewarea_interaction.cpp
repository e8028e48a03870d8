// The interaction half of HexViewArea: cursor, selection, mouse, keys,
// context menu, copies and search.

#include "features/item_models/hex_data_model.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewarea.h"
#include "vel_widgets/theme/vel_color.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <functional>

namespace {

// Nibble position to byte index; no position stays no byte.
qint64 hexByteOf(qint64 position)
{
    // Integer division truncates toward zero, so without the test -1 / 2 would give 0 and turn "no
    // position" into the first byte. Positions 6 and 7 both give byte 3.
    return position < 0 ? -1 : position / 2;
}

} // namespace

// Positions count nibbles, two per model row: position 7 is the second digit of byte 3. With a
// model, an out-of-range position is clamped rather than refused, so even -1 lands on 0; the key
// moves rely on this to stop at both ends.
void HexViewArea::setCursorPos(qint64 position)
{
    if (!model) {
        cursor_pos = -1;
        cursor_byte = -1;
        return;
    }
    position = std::min(position, 2 * rowCount() - 1);
    // Must follow the upper clamp, which yields -1 for an empty model. The cursor then rests on
    // byte 0 although there is no such row, which is why the handlers compare cursor_byte with
    // rowCount() before using it.
    position = std::max<qint64>(position, 0);
    cursor_pos = position;
    cursor_byte = position / 2;
    emit currentAddressChanged(cursor_byte);
    viewport()->update();
}

// Maps a viewport point to a nibble position, or -1 outside the hex and ASCII columns. Only x
// needs the scroll bar's offset; vertical scrolling comes in through first_shown.
qint64 HexViewArea::cursorPosAt(const QPoint& point) const
{
    const qint64 x = point.x() + horizontalScrollBar()->value();
    const qint64 y = point.y();
    if (y < header_height - 3)
        return -1;
    const qint64 row = (y - 3 - header_height) / line_height;
    const int cw = char_width;
    if (x >= hex_x && x < hex_x + (hex_chars_per_line + 1) * cw) {
        // The half-character shift makes a click pick the nearest character boundary instead of
        // the character under it.
        const qint64 c = (x - hex_x - cw / 2) / cw;
        // A byte takes three characters, two digits and a gap, so c / 3 removes the gaps passed so
        // far. Character 4 gives 4 - 1 = 3, the second digit of byte 1; the gap at character 5
        // gives 4, the first digit of byte 2.
        return c - c / 3 + 2 * first_shown + 2 * static_cast<qint64>(bytes_per_line) * row;
    }
    if (x >= ascii_x && x < ascii_x + (bytes_per_line + 1) * cw) {
        const qint64 c = (x - ascii_x - cw / 2) / cw;
        // One character per byte here, so the result is even: the byte's first digit.
        return 2 * c + 2 * first_shown + 2 * static_cast<qint64>(bytes_per_line) * row;
    }
    return -1;
}

// Starts a new selection of one byte and makes it the anchor for later setSelection() calls; a
// negative position clears the selection. The cursor is left alone, so the items reported here
// still go by its current byte.
void HexViewArea::resetSelection(qint64 position)
{
    const qint64 b = hexByteOf(position);
    anchor = sel_start = sel_end = b;
    onChangeItemFocus();
}

// Spans the bytes from the anchor to this position, both included, in either direction. With the
// anchor at byte 10, a position in byte 4 gives 4 to 10, and the anchor stays at 10 for the next
// extension.
void HexViewArea::setSelection(qint64 position)
{
    qint64 b = hexByteOf(position);
    b = std::max<qint64>(0, std::min(b, rowCount() - 1));
    sel_start = std::min(b, anchor);
    sel_end = std::max(b, anchor);
    onChangeItemFocus();
}

// The anchor is taken from cursor_byte after the move, so it is already clamped to the data.
void HexViewArea::collapseTo(qint64 position)
{
    setCursorPos(position);
    anchor = sel_start = sel_end = cursor_byte;
    onChangeItemFocus();
}

// The raw position goes to both calls because each one clamps it: 2 * rowCount() puts the cursor
// on the last nibble and the selection's end on the last byte.
void HexViewArea::extendTo(qint64 position)
{
    setCursorPos(position);
    setSelection(position);
}

// Reports the channels and the sample span of the selection, or of the cursor's byte when nothing
// is selected. The cursor's channel heads the list and the others follow once each, in byte order.
// The walk visits every selected byte, so its cost grows with the selection.
void HexViewArea::onChangeItemFocus()
{
    const qint64 rows = rowCount();
    if (model && cursor_byte >= 0 && cursor_byte < rows) {
        QList<int> channels{channelOf(cursor_byte)};
        const qint64 first = std::max<qint64>(sel_start, 0);
        const qint64 last = std::min(sel_end, rows - 1);
        for (qint64 b = first; b <= last && sel_start >= 0; ++b) {
            const int ch = channelOf(b);
            if (!channels.contains(ch))
                channels.append(ch);
        }
        const qint64 from = sel_start >= 0 ? sel_start : cursor_byte;
        const qint64 to = sel_end >= 0 ? std::min(sel_end, rows - 1) : cursor_byte;
        emit showItem(channels, startSampleOf(from), endSampleOf(to));
    }
    readBuffer();
}

// Uses the same span as onChangeItemFocus() but passes just the channel of the cursor's byte.
void HexViewArea::onShowSignals()
{
    const qint64 rows = rowCount();
    if (model && cursor_byte >= 0 && cursor_byte < rows) {
        const qint64 from = sel_start >= 0 ? sel_start : cursor_byte;
        const qint64 to = sel_end >= 0 ? std::min(sel_end, rows - 1) : cursor_byte;
        emit showSignals(channelOf(cursor_byte), startSampleOf(from), endSampleOf(to));
    }
    readBuffer();
}

// Returns false, with cursor and selection untouched, when the press is outside both columns.
bool HexViewArea::moveCursorToPress(const QMouseEvent* event)
{
    const qint64 p = cursorPosAt(event->pos());
    if (p < 0)
        return false;
    // A right press keeps the selection, so that the context menu can still offer to copy it.
    if (event->button() != Qt::RightButton)
        resetSelection(p);
    setCursorPos(p);
    return true;
}

void HexViewArea::mousePressEvent(QMouseEvent* event)
{
    viewport()->update();
    if (!model)
        return;
    // resetSelection() has already reported, but with the cursor's previous byte; this call
    // reports again now that the cursor has moved.
    if (moveCursorToPress(event) && cursor_byte >= 0 && cursor_byte < rowCount())
        onChangeItemFocus();
    if (event->button() == Qt::RightButton && cursor_byte >= 0 && cursor_byte < rowCount())
        showContextMenu(event->globalPos());
}

// A drag keeps the anchor set by the press and moves the other end. Leaving the columns freezes
// the selection until the pointer returns.
void HexViewArea::mouseMoveEvent(QMouseEvent* event)
{
    viewport()->update();
    if (!model || event->buttons() == Qt::NoButton)
        return;
    const qint64 p = cursorPosAt(event->pos());
    if (p < 0)
        return;
    setCursorPos(p);
    setSelection(p);
}

void HexViewArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    viewport()->update();
    if (!model)
        return;
    moveCursorToPress(event);
    if (event->button() == Qt::LeftButton && cursor_byte >= 0 && cursor_byte < rowCount())
        onShowSignals();
}

void HexViewArea::showContextMenu(const QPoint& global)
{
    using Vel_widgets::Vel_color;
    QMenu menu;
    // The four names are filled in by one arg() call; %1 serves both as the background and as the
    // text colour of the selected entry.
    menu.setStyleSheet(QStringLiteral("QMenu{background-color: %1;color: %2;border: 1px solid %3;}"
                                      "QMenu::item:selected{background-color: %4;color: %1;}"
                                      "QMenu::item:disabled{background-color: %3;color: %2;}")
                           .arg(Vel_color::getColor(0).name(), Vel_color::getColor(1).name(),
                                Vel_color::getColor(3).name(), Vel_color::getColor(2).name()));
    menu.addAction(tr("Show signals"), this, &HexViewArea::onShowSignals);
    // Copying is offered only when the cursor lies inside the selection. A cleared selection has
    // sel_end at -1, which fails this test for any real byte.
    if (sel_start <= cursor_byte && cursor_byte <= sel_end) {
        menu.addAction(tr("Copy HEX"), this, &HexViewArea::onCopyHex);
        menu.addAction(tr("Copy ASCII"), this, &HexViewArea::onCopyAcsii);
        menu.addAction(tr("Copy HEX and ACSII"), this, &HexViewArea::onCopyHexAscii);
    }
    // exec() blocks until the menu closes, so the menu can live on the stack and a chosen action
    // runs before this returns.
    menu.exec(global);
}

// Looks the key up in a table of moves, each a function from the old nibble position to the new
// one. The results may lie outside the data, since collapseTo() and extendTo() clamp them.
void HexViewArea::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (!model)
        return;
    const qint64 B = bytes_per_line;
    const qint64 R = rows_per_page;
    const qint64 V = line_height > 0 ? viewport()->height() / line_height : 0;
    const qint64 N = rowCount();
    // Rounds down to the first nibble of the line: with 16 bytes per line, 37 gives 37 - 5 = 32.
    // Adding 2 * B before the second modulo keeps the remainder non-negative for a negative p.
    const auto line_start = [B](qint64 p) { return p - ((p % (2 * B)) + 2 * B) % (2 * B); };
    struct move_t
    {
        QKeySequence::StandardKey key;
        bool extend;
        std::function<qint64(qint64)> to;
    };
    // Page moves go one line less than a page, so a line of context remains: 20 rows of 16 bytes
    // give 38 * 16 = 608 nibbles, or 19 lines.
    const move_t moves[] = {
        {QKeySequence::MoveToNextChar, false, [](qint64 p) { return p + 2; }},
        {QKeySequence::MoveToPreviousChar, false, [](qint64 p) { return p - 2; }},
        {QKeySequence::MoveToEndOfLine, false, [&](qint64 p) { return line_start(p) + 2 * B - 1; }},
        {QKeySequence::MoveToStartOfLine, false, [&](qint64 p) { return line_start(p); }},
        {QKeySequence::MoveToPreviousLine, false, [&](qint64 p) { return p - 2 * B; }},
        {QKeySequence::MoveToNextLine, false, [&](qint64 p) { return p + 2 * B; }},
        {QKeySequence::MoveToNextPage, false, [&](qint64 p) { return p + (2 * R - 2) * B; }},
        {QKeySequence::MoveToPreviousPage, false, [&](qint64 p) { return p - (2 * R - 2) * B; }},
        {QKeySequence::MoveToEndOfDocument, false, [&](qint64) { return 2 * N; }},
        {QKeySequence::MoveToStartOfDocument, false, [](qint64) { return qint64(0); }},
        {QKeySequence::SelectNextChar, true, [](qint64 p) { return p + 1; }},
        {QKeySequence::SelectPreviousChar, true, [](qint64 p) { return p - 1; }},
        {QKeySequence::SelectEndOfLine, true, [&](qint64 p) { return line_start(p) + 2 * B; }},
        {QKeySequence::SelectStartOfLine, true, [&](qint64 p) { return line_start(p); }},
        {QKeySequence::SelectPreviousLine, true, [&](qint64 p) { return p - 2 * B; }},
        {QKeySequence::SelectNextLine, true, [&](qint64 p) { return p + 2 * B; }},
        {QKeySequence::SelectNextPage, true, [&](qint64 p) { return p + (2 * V - 2) * B; }},
        {QKeySequence::SelectPreviousPage, true, [&](qint64 p) { return p - (2 * V - 2) * B; }},
        {QKeySequence::SelectEndOfDocument, true, [&](qint64) { return 2 * N; }},
        {QKeySequence::SelectStartOfDocument, true, [](qint64) { return qint64(0); }},
    };
    for (const move_t& move : moves) {
        if (!event->matches(move.key))
            continue;
        if (move.extend)
            extendTo(move.to(cursor_pos));
        else
            collapseTo(move.to(cursor_pos));
    }
    // Sets the range directly: the cursor stays where it is and no items are reported. An empty
    // model gives 0 to -1, which selectionToHexString() treats as no selection.
    if (event->matches(QKeySequence::SelectAll)) {
        anchor = 0;
        sel_start = 0;
        sel_end = N - 1;
        viewport()->update();
    }
    if (event->matches(QKeySequence::Copy))
        QApplication::clipboard()->setText(selectionToHexString());
    readBuffer();
}

QString HexViewArea::selectionToHexString() const
{
    if (sel_start < 0 || sel_end < sel_start)
        return QString();
    const QByteArray hex = dataAt(sel_start, sel_end).toHex();
    QString text;
    text.reserve(hex.size() + hex.size() / 32);
    // Breaks after 32 digits, or 16 bytes, whatever the view's own line width: 20 bytes give lines
    // of 32 and 8 digits.
    for (int i = 0; i < hex.size(); i += 32) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += QString::fromLatin1(hex.mid(i, 32));
    }
    return text;
}

// Lays the selection out as in the dump, on the view's own line boundaries. With 16 bytes per line
// and a start at byte 19, the first line has address 10 (hex), three blank cells and room for 13
// bytes.
QString HexViewArea::selectionToReadableString(int mode) const
{
    QString out;
    if (!model || sel_start < 0)
        return out;
    const QByteArray bytes = dataAt(sel_start, sel_end);
    const int B = bytes_per_line;
    const int offset = static_cast<int>(sel_start % B);
    qint64 line = sel_start / B;
    int i = 0;
    bool first_line = true;
    while (i < bytes.size()) {
        const QString address =
            QString::number(line * B, 16).rightJustified(address_digits, QLatin1Char('0'));
        QString hex;
        QString ascii;
        int n = B;
        if (first_line && offset > 0) {
            hex = QString(3 * offset, QLatin1Char(' '));
            ascii = QString(offset, QLatin1Char(' '));
            n = B - offset;
        }
        first_line = false;
        for (int k = 0; k < n && i + k < bytes.size(); ++k) {
            // Without the unsigned cast, bytes from 0x80 up could turn negative where char is
            // signed and print as long hex numbers.
            const auto byte = static_cast<quint8>(bytes.at(i + k));
            hex += QLatin1Char(' ') + QString::number(byte, 16).rightJustified(2, QLatin1Char('0'));
            ascii += QLatin1Char(byte >= 0x20 && byte <= 0x7E ? char(byte) : '.');
        }
        if (address_area)
            out += address + QStringLiteral(" | ");
        // Mode 0 writes the hex column, 1 the ASCII column and any other value both.
        if (mode == 0)
            out += hex.leftJustified(3 * n, QLatin1Char(' ')) + QLatin1Char('\n');
        else if (mode == 1)
            out += ascii.leftJustified(n, QLatin1Char(' ')) + QLatin1Char('\n');
        else
            out += hex.leftJustified(3 * n, QLatin1Char(' ')) + QStringLiteral(" | ") +
                   ascii.leftJustified(n, QLatin1Char(' ')) + QLatin1Char('\n');
        i += n;
        ++line;
    }
    return out;
}

void HexViewArea::onCopyHex()
{
    QApplication::clipboard()->setText(selectionToReadableString(0));
}

void HexViewArea::onCopyAcsii()
{
    QApplication::clipboard()->setText(selectionToReadableString(1));
}

void HexViewArea::onCopyHexAscii()
{
    QApplication::clipboard()->setText(selectionToReadableString(2));
}

// Turns hex digits of either case into value and mask pairs. An odd last digit matches the high
// half of a byte: "4a7" gives 4A with mask FF and 70 with mask F0. Any other character, even a
// space, yields an empty pattern, which the searches report as no match.
std::vector<HexViewArea::pattern_byte> HexViewArea::searchPattern(const QString& text)
{
    std::vector<int> digits;
    for (const QChar c : text) {
        const ushort u = c.toLower().unicode();
        if (u >= '0' && u <= '9')
            digits.push_back(u - '0');
        else if (u >= 'a' && u <= 'f')
            digits.push_back(u - 'a' + 10);
        else
            return {}; // not a byte sequence: nothing matches
    }
    std::vector<pattern_byte> pattern;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        if (i + 1 < digits.size())
            pattern.push_back({static_cast<quint8>(digits[i] << 4 | digits[i + 1]), 0xFF});
        else
            pattern.push_back({static_cast<quint8>(digits[i] << 4), 0xF0});
    }
    return pattern;
}

// The caller must provide at least pattern.size() readable bytes. The values hold zeros wherever
// the mask does, so comparing the masked byte is enough.
bool HexViewArea::matchesAt(const std::vector<pattern_byte>& pattern, const char* bytes)
{
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        if ((static_cast<quint8>(bytes[k]) & pattern[k].mask) != pattern[k].value)
            return false;
    }
    return true;
}

// Finds the first match starting at or after row, or -1. Data is fetched a block at a time, and
// the first pattern byte filters the candidates before the full comparison.
int HexViewArea::firstMatchFrom(const std::vector<pattern_byte>& pattern, int row) const
{
    const qint64 size = static_cast<qint64>(pattern.size());
    if (size == 0)
        return -1;
    // The last row a match can start at.
    const qint64 last_start = rowCount() - size;
    const pattern_byte head = pattern.front();
    const auto is_head = [head](char c) { return (static_cast<quint8>(c) & head.mask) == head.value; };
    for (qint64 from = std::max(row, 0); from <= last_start; from += search_block) {
        // The block's starts and the bytes a match at its last start spans
        // beyond them: a match across the block's edge is seen whole.
        const qint64 starts = std::min<qint64>(search_block, last_start - from + 1);
        // Both ends are included. For 100 starts from 0 and a 3-byte pattern this asks for bytes 0
        // to 101, so start 99 has its two following bytes.
        const QByteArray bytes = dataAt(from, from + starts + size - 2);
        const char* const begin = bytes.constData();
        const char* const end = begin + std::min<qint64>(starts, bytes.size() - size + 1);
        for (const char* at = std::find_if(begin, end, is_head); at < end; at = std::find_if(at + 1, end, is_head)) {
            if (matchesAt(pattern, at))
                return static_cast<int>(from + (at - begin));
        }
    }
    return -1;
}

// Finds the last match starting before row, or -1. Row itself is excluded, so a repeated call
// moves on from the current match.
int HexViewArea::lastMatchBefore(const std::vector<pattern_byte>& pattern, int row) const
{
    const qint64 size = static_cast<qint64>(pattern.size());
    if (size == 0)
        return -1;
    const pattern_byte head = pattern.front();
    // Backwards from the row before, a block of starts at a time, without
    // listing every match.
    for (qint64 to = std::min<qint64>(row - 1, rowCount() - size); to >= 0; to -= search_block) {
        const qint64 from = std::max<qint64>(to - search_block + 1, 0);
        // The extra size - 1 bytes let a match that begins at the block's last start be compared
        // whole.
        const QByteArray bytes = dataAt(from, to + size - 1);
        const char* const begin = bytes.constData();
        for (qint64 i = std::min<qint64>(to - from, bytes.size() - size); i >= 0; --i) {
            if ((static_cast<quint8>(begin[i]) & head.mask) == head.value && matchesAt(pattern, begin + i))
                return static_cast<int>(from + i);
        }
    }
    return -1;
}

void HexViewArea::search(QString searchString)
{
    if (searchString.isEmpty()) {
        search_text.clear();
        search_pos = -1;
        emit findAt(-1);
        readBuffer();
        return;
    }
    // Repeating the current text does nothing, so it doesn't advance to the next match;
    // searchNext() does that.
    if (searchString == search_text)
        return;
    search_text = searchString;
    search_pos = -1;
    searchNext();
}

void HexViewArea::searchNext()
{
    if (!model) {
        search_pos = -1;
        return;
    }
    const std::vector<pattern_byte> pattern = searchPattern(search_text);
    // Starting one byte after the current match also finds overlapping ones: "abab" in AB AB AB
    // matches at 0 and then at 1. Past the last match the search wraps to the start, so a sole
    // match is found again.
    int row = firstMatchFrom(pattern, search_pos + 1);
    if (row < 0)
        row = firstMatchFrom(pattern, 0);
    search_pos = row;
    emit findAt(row < 0 ? -1 : 2 * row);
}

void HexViewArea::searchPrev()
{
    if (!model) {
        search_pos = -1;
        return;
    }
    const std::vector<pattern_byte> pattern = searchPattern(search_text);
    // Without a current match, or with none before it, the search wraps to the end of the data.
    int row = search_pos >= 0 ? lastMatchBefore(pattern, search_pos) : -1;
    if (row < 0)
        row = lastMatchBefore(pattern, model->rowCount());
    search_pos = row;
    emit findAt(row < 0 ? -1 : 2 * row);
}

// Forgets the search without emitting findAt, unlike search() with an empty string.
void HexViewArea::searchClear()
{
    search_text.clear();
    search_pos = -1;
}

// Takes a nibble position as findAt carries it, or a negative value for no match. The anchor has
// to be set before setSelection() can extend from it.
void HexViewArea::onFindAt(int index)
{
    if (index >= 0) {
        qDebug() << "onFindAt";
        resetSelection(index);
        setCursorPos(index);
        // The text has one character per nibble, so this is the match's last nibble: "4a7" found
        // at byte 5 has index 10 and ends at 12, selecting bytes 5 and 6.
        setSelection(index + search_text.size() - 1);
        ensureVisible();
        emit enableButton(true);
        if (cursor_byte >= 0 && cursor_byte < rowCount())
            onChangeItemFocus();
        return;
    }
    qDebug() << "onFindAt -1";
    setCursorPos(-1);
    // Comes after setCursorPos(), which with a model goes to position 0; the selection itself is
    // cleared to -1.
    resetSelection(-1);
    emit enableButton(false);
    onChangeItemFocus();
}

// The scroll bar counts lines, first_shown counts bytes and cursor_pos nibbles, hence the
// conversions.
void HexViewArea::ensureVisible()
{
    const qint64 B = bytes_per_line;
    QScrollBar* v = verticalScrollBar();
    if (cursor_pos < 2 * first_shown)
        v->setValue(static_cast<int>((cursor_pos / 2) / B));
    if (2 * (first_shown + (rows_per_page - 1) * B) < cursor_pos)
        v->setValue(static_cast<int>((cursor_pos / 2) / B - rows_per_page + 1));
    viewport()->update();
}
