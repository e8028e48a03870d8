/*
 * Shows a byte model as a hex dump with optional address and ASCII columns. adjust derives the
 * column places, the scroll ranges and the span of bytes on screen, and readBuffer copies that
 * span's cells into window; painting works from window, whose first cell is the byte first_shown,
 * not from the model. Anything that changes the geometry therefore has to go through adjust before
 * the next paint. Inserted rows take a cheaper path, throttled by a timer, which leaves the top
 * line in place and reads again only when drawn bytes can be affected.
 */
#include "highlevel/mainwindow/splitterview/hexview/hexviewarea.h"

#include "features/item_models/hex_data_model.h"
#include "global/workspace_settings/view_sets.h"
#include "highlevel/mainwindow/splitterview/dataviewitemdelegate.h"
#include "vel_widgets/controls/vel_scrollbar.h"
#include "vel_widgets/theme/vel_color.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

using Vel_widgets::Vel_color;

HexViewArea::HexViewArea(QWidget* parent) : QAbstractScrollArea(parent)
{
    // The font comes first: setAddressWidth below runs adjust, which derives the columns from
    // char_width and line_height.
    setFont(DataViewItemDelegate::fixedFont());
    setVerticalScrollBar(new Vel_widgets::Vel_scrollbar(this));
    setHorizontalScrollBar(new Vel_widgets::Vel_scrollbar(this));
    update_timer.setInterval(update_interval_ms);
    connect(&update_timer, &QTimer::timeout, this, &HexViewArea::updateData);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &HexViewArea::adjust);
    connect(this, &HexViewArea::findAt, this, &HexViewArea::onFindAt);
    update_timer.start();
    setAddressWidth(4);
    setAddressArea(true);
    ascii_area = true;
    resetView();
}

void HexViewArea::setFont(const QFont& font)
{
    QAbstractScrollArea::setFont(font);
    const QFontMetrics metrics(font);
    char_width = metrics.horizontalAdvance(QLatin1Char('2'));
    line_height = metrics.height();
    glyphs.setFont(font);
    // Nine sevenths of a line: a line height of 14 gives a header of 18 pixels.
    header_height = 9 * line_height / 7;
    address_x = char_width / 2;
    gap_hex_ascii = 2 * char_width;
    viewport()->update();
}

// Counts hex digits by cutting the row count down 16 bits, then 8, then comparing with 16. 70000
// rows become 1 with 5 digits counted, so the result is 5; 1000 rows need 3, and an address_width
// of 4 wins. address_width is thus a minimum, not a limit.
int HexViewArea::addressDigits() const
{
    qint64 n = rowCount();
    int d = 1;
    if (n > 65536) {
        n >>= 16;
        d = 5;
    }
    if (n > 256) {
        d += 2;
        n >>= 8;
    }
    if (n > 16)
        ++d;
    return std::max(d, address_width);
}

qint64 HexViewArea::rowCount() const
{
    return model ? model->rowCount() : 0;
}

void HexViewArea::adjust()
{
    const int cw = char_width;
    if (address_area) {
        address_digits = addressDigits();
        // With 8-pixel characters and 4 digits the hex column starts at 32 + 4 + 8 = 44. For 16
        // bytes, 47 characters and a gap of 16 then put the ASCII column at 44 + 376 + 16 = 436.
        hex_x = address_digits * cw + cw / 2 + cw;
    } else {
        hex_x = cw;
    }
    ascii_x = hex_x + hex_chars_per_line * cw + gap_hex_ascii;
    const int content_width = ascii_x + (ascii_area ? bytes_per_line * cw : 0);
    rows_per_page = line_height > 0 ? (viewport()->height() - 4) / line_height : 0;
    const qint64 rows = rowCount();
    // The division rounds down and one line is added, so 100 rows at 16 per line make 7 lines, and
    // so do 96. With 5 lines to a page the scroll bar then runs from 0 to 3.
    const qint64 lines = rows > 0 ? rows / bytes_per_line + 1 : 0;
    const int allowance = verticalScrollBar()->sizeHint().width() + cw / 2;
    emit changeWidth(content_width + 2 * allowance);

    QScrollBar* v = verticalScrollBar();
    // valueChanged is connected to this method. A smaller range can clamp the value, and without
    // the block that would call adjust again from within itself.
    v->blockSignals(true);
    v->setRange(0, static_cast<int>(std::max<qint64>(0, lines - rows_per_page + 1)));
    v->setPageStep(rows_per_page);
    v->blockSignals(false);
    horizontalScrollBar()->setRange(0, std::max(0, content_width - viewport()->width() + cw / 2));
    horizontalScrollBar()->setPageStep(viewport()->width() - allowance);

    // The scroll bar counts lines, not bytes; skipped bytes shift the start of every line. Value
    // 10 with 16 per line and 3 skipped begins at byte 163.
    first_shown = static_cast<qint64>(v->value()) * bytes_per_line + bytes_skipped;
    last_shown = first_shown + static_cast<qint64>(bytes_per_line) * rows_per_page - 1;
    // An empty model leaves last_shown at -1.
    if (last_shown >= rows)
        last_shown = rows - 1;
    readBuffer();
    setCursorPos(cursor_pos);
}

// Both ends are inclusive and are clamped to the model: asking for -5 to 3 gives the 4 bytes from
// 0. A range with nothing in it, or no model, gives an empty array.
QByteArray HexViewArea::dataAt(qint64 first, qint64 last) const
{
    if (!model)
        return QByteArray();
    const qint64 from = std::max<qint64>(first, 0);
    const qint64 to = std::min<qint64>(last, rowCount() - 1);
    if (to < from)
        return QByteArray();
    return model->bytes(static_cast<int>(from), static_cast<int>(to - from + 1));
}

// Painting goes one line past rows_per_page, for the line cut off at the bottom, so the cells to
// read reach beyond last_shown. The result may lie past the model's end; readBuffer clamps it.
qint64 HexViewArea::lastDrawable() const
{
    return last_shown + bytes_per_line + 1;
}

void HexViewArea::readBuffer()
{
    if (!model) {
        window.clear();
        return;
    }
    const qint64 window_end = std::min<qint64>(lastDrawable(), rowCount() - 1);
    const qint64 first = std::max<qint64>(first_shown, 0);
    // A start beyond the last row gives a count of 0, not a negative one.
    window =
        model->cells(static_cast<int>(first), static_cast<int>(std::max<qint64>(window_end - first + 1, 0)));
}

// Needs a model to be set, as the two sample getters below do, and a row index that fits an int.
int HexViewArea::channelOf(qint64 index) const
{
    return model->data(model->index(static_cast<int>(index), 0), HexDataModel::ChannelRole).toInt();
}

qint64 HexViewArea::startSampleOf(qint64 index) const
{
    return model->data(model->index(static_cast<int>(index), 0), HexDataModel::StartSampleRole).toLongLong();
}

qint64 HexViewArea::endSampleOf(qint64 index) const
{
    return model->data(model->index(static_cast<int>(index), 0), HexDataModel::EndSampleRole).toLongLong();
}

QColor HexViewArea::cellColor(const HexDataModel::Cell& cell) const
{
    // Channels without a colour in the list, negative ones included, show as white.
    return cell.channel >= 0 && cell.channel < channel_colors.size() ? channel_colors.at(cell.channel)
                                                                     : QColor(Qt::white);
}

namespace {

// The colour at that alpha over an opaque background, as one opaque colour:
// the same pixels, filled without blending each one.
QColor over(const QColor& color, int alpha, const QColor& background)
{
    if (background.alpha() != 255) {
        QColor translucent = color;
        translucent.setAlpha(alpha);
        return translucent;
    }
    // Adding 127 rounds to the nearest value instead of down. At alpha 100, a 255 over 0 gives
    // 25627 / 255 = 100.
    const auto mix = [alpha](int c, int d) { return (c * alpha + d * (255 - alpha) + 127) / 255; };
    return QColor(mix(color.red(), background.red()), mix(color.green(), background.green()),
                  mix(color.blue(), background.blue()));
}

} // namespace

bool HexViewArea::isOnScreen(const HexDataModel::Cell& cell) const
{
    return visible_mark && screen.meets(cell.startSample, cell.endSample);
}

// Paints in layers: background, header and address bands, divider, cell fills, text, marks. The
// text is queued in two runs, one for each pen colour, and drawn after fillCells, because a fill
// painted later would cover it.
void HexViewArea::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const int hs = horizontalScrollBar()->value();
    const int cw = char_width;
    const int vw = viewport()->width();
    const int vh = viewport()->height();
    // The theme's own colours: the application palette does not follow it.
    const QColor background = Vel_color::getColor(0);
    const QColor text_color = Vel_color::getColor(1);
    painter.fillRect(event->rect(), background);
    QColor band = Vel_color::getColor(3);
    band.setAlpha(125);
    if (header_height != 0)
        painter.fillRect(QRect(0, 0, vw, header_height), band);
    if (address_area)
        painter.fillRect(QRect(-hs, header_height, hex_x - cw / 2, vh - header_height), band);
    if (ascii_area) {
        painter.setPen(Qt::gray);
        const int x = ascii_x - cw - hs;
        painter.drawLine(x, event->rect().top(), x, vh);
    }
    HexGlyphs::Run plain;
    HexGlyphs::Run selected;
    const int bpl = bytes_per_line;
    if (address_area) {
        // Addresses are computed from first_shown, so they include the skipped bytes. Nothing is
        // read from the model here.
        for (int i = 0; i <= window.size() / bpl; ++i) {
            const QByteArray address = QByteArray::number(first_shown + static_cast<qint64>(i) * bpl, 16)
                                           .rightJustified(address_digits, '0');
            glyphs.add(plain, QLatin1String(address), address_x - hs, header_height + (i + 1) * line_height);
        }
    }
    if (header_height != 0) {
        for (int k = 0; k < bpl; ++k) {
            const QByteArray column = QByteArray::number(k, 16).rightJustified(2, '0');
            // Each byte takes three character widths, two digits and a space, which keeps the
            // headings over the digits that fillCells places.
            glyphs.add(plain, QLatin1String(column), hex_x - hs + 3 * k * cw,
                       header_height - (2 * line_height) / 7);
        }
    }
    const QVector<QRect> marks = fillCells(painter, background, plain, selected);
    painter.setPen(text_color);
    glyphs.draw(painter, plain);
    painter.setPen(Qt::white);
    glyphs.draw(painter, selected);
    // The marks go over the text, as each byte's did.
    const QColor mark = Vel_color::getColor(2);
    for (const QRect& r : marks)
        painter.fillRect(r, mark);
}

// Paints the fills at once but only queues the glyphs and collects the marks, so that the caller
// can put text over the fills and marks over the text. The cells come from window, where offset 0
// is the byte first_shown.
QVector<QRect> HexViewArea::fillCells(QPainter& painter, const QColor& background, HexGlyphs::Run& plain,
                                      HexGlyphs::Run& selected) const
{
    const int hs = horizontalScrollBar()->value();
    const int cw = char_width;
    const int bpl = bytes_per_line;
    static const char digits[] = "0123456789ABCDEF";
    // Neighbouring cells of one colour are filled as one rectangle, and so
    // are neighbouring marks: the same pixels, far fewer calls.
    struct span
    {
        int first = -1; // byte in the line
        int last = -1;
        QColor color;
    };
    QVector<QRect> marks;
    for (int line = 0; line <= rows_per_page; ++line) {
        const int y = header_height + (line + 1) * line_height;
        // y is the text's baseline, so the box reaches a little below it for descenders. With a
        // line height of 14 it starts at y - 12 and ends at y + 1.
        const int top = y - line_height + line_height / 5;
        const int first_x = hex_x - hs;
        const int first_a = ascii_x - hs;
        // Cell j: hex from hex_left(j) to hex_x(j) + 2 cw, ASCII one char at ascii(j).
        const auto hex_left = [&](int j) { return first_x + 3 * j * cw - (j == 0 ? 0 : cw); };
        // Inclusive right edge, just before the next cell's left: cell 1 ends at 5 cw - 1 and cell
        // 2 starts at 5 cw, because each cell but the first takes in the space before it. Fills of
        // neighbours therefore meet without a gap or an overlap.
        const auto hex_right = [&](int j) { return first_x + 3 * j * cw + 2 * cw - 1; };
        const auto ascii_left = [&](int j) { return first_a + j * cw; };
        const auto fill = [&](const span& s) {
            if (s.first < 0)
                return;
            painter.fillRect(
                QRect(QPoint(hex_left(s.first), top), QPoint(hex_right(s.last), top + line_height - 1)),
                s.color);
            if (ascii_area)
                painter.fillRect(QRect(QPoint(ascii_left(s.first), top),
                                       QPoint(ascii_left(s.last) + cw - 1, top + line_height - 1)),
                                 s.color);
        };
        const auto add_mark = [&](const span& s) {
            if (s.first < 0)
                return;
            const int bottom = top + line_height - 1;
            marks.append(QRect(QPoint(hex_left(s.first), bottom - 1), QPoint(hex_right(s.last), bottom)));
            if (ascii_area)
                marks.append(QRect(QPoint(ascii_left(s.first), bottom - 1),
                                   QPoint(ascii_left(s.last) + cw - 1, bottom)));
        };
        span cells;
        span marked;
        const QColor no_color;
        for (int j = 0; j < bpl && line * bpl + j < window.size(); ++j) {
            const int offset = line * bpl + j;
            const HexDataModel::Cell& cell = window.at(offset);
            const qint64 b = first_shown + offset;
            // Both ends belong to the selection. When nothing is selected they are -1, which
            // matches no byte.
            const bool is_selected = sel_start <= b && b <= sel_end;
            QColor color = cellColor(cell);
            // Selected cells keep the channel's full colour and get white text; the others are
            // mixed with the background at 100 of 255.
            if (is_selected)
                color.setAlpha(255);
            else
                color = over(color, 100, background);
            // A cell of the same colour extends the open span. Any other colour closes it with a
            // fill and opens a new one; at the first cell the span is still empty and fill does
            // nothing.
            if (cells.first >= 0 && color == cells.color) {
                cells.last = j;
            } else {
                fill(cells);
                cells = span{j, j, color};
            }
            if (isOnScreen(cell)) {
                if (marked.first < 0)
                    marked = span{j, j, no_color};
                marked.last = j;
            } else {
                // A cell outside the visible range ends the run of marks; the next one inside
                // starts a new run.
                add_mark(marked);
                marked = span{};
            }
            HexGlyphs::Run& run = is_selected ? selected : plain;
            // High half first: 0xA7 gives 'A' and '7'.
            const char hex[2] = {digits[cell.value >> 4], digits[cell.value & 0xF]};
            glyphs.add(run, QLatin1String(hex, 2), first_x + 3 * j * cw, y);
            if (ascii_area) {
                const char ascii = static_cast<char>(cell.value);
                glyphs.add(run, QLatin1String(&ascii, 1), ascii_left(j), y);
            }
        }
        // Spans end with their line, so the last open ones are flushed here; without this the end
        // of each line would stay unfilled and unmarked.
        fill(cells);
        add_mark(marked);
    }
    return marks;
}

void HexViewArea::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    adjust();
}

// The old model's signals are cut first, or its insertions would still move this view. A null
// model is allowed and leaves an empty dump. The order matters too: resetView scrolls to the top,
// but that reaches adjust only if the scroll value changes, hence the call of its own.
void HexViewArea::setModel(HexDataModel* model_)
{
    if (model) {
        disconnect(model, &QAbstractItemModel::rowsInserted, this, &HexViewArea::onRowsInserted);
        disconnect(model, &QAbstractItemModel::modelReset, this, &HexViewArea::onModelReset);
    }
    model = model_;
    if (model) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &HexViewArea::onRowsInserted);
        connect(model, &QAbstractItemModel::modelReset, this, &HexViewArea::onModelReset);
    }
    resetView();
    adjust();
    readBuffer();
}

void HexViewArea::resetView()
{
    // -1 stands for no selection, no anchor and no cursor, as 0 is a valid byte.
    sel_start = sel_end = anchor = -1;
    onChangeItemFocus();
    cursor_pos = -1;
    cursor_byte = -1;
    verticalScrollBar()->setValue(0);
}

void HexViewArea::onModelReset()
{
    // The cells in window are copies from before the reset and have to be read again before the
    // repaint.
    readBuffer();
    viewport()->update();
}

void HexViewArea::refresh()
{
    // Only reads the cells again; no repaint is requested here.
    readBuffer();
}

void HexViewArea::refreshAfterInsertion()
{
    // Rows inserted after the drawn bytes move none of them: only the
    // scroll range grows. A decoder appending to a dump scrolled anywhere
    // but to its end costs no read and no repaint.
    const bool shown = first_pending >= 0 && first_pending <= lastDrawable();
    // The test above has to use last_shown from before the insertion. With 40 rows on a page that
    // is not full, last_shown is 39 and the drawable end at 16 per line is 56, so rows appended at
    // 40 count as shown. From here on no insertion is pending.
    first_pending = -1;
    if (address_area && addressDigits() != address_digits) {
        // One more address digit moves every column of every line.
        adjust();
        viewport()->update();
        emit dataRefreshed();
        return;
    }
    const qint64 rows = rowCount();
    // Recomputed even if nothing is redrawn, since the next insertion is compared with it.
    last_shown = std::min(first_shown + static_cast<qint64>(bytes_per_line) * rows_per_page - 1, rows - 1);
    const qint64 lines = rows > 0 ? rows / bytes_per_line + 1 : 0;
    QScrollBar* v = verticalScrollBar();
    v->blockSignals(true);
    v->setRange(0, static_cast<int>(std::max<qint64>(0, lines - rows_per_page + 1)));
    // The top line stays where it is.
    v->setValue(static_cast<int>(std::max<qint64>((first_shown - bytes_skipped) / bytes_per_line, 0)));
    v->blockSignals(false);
    if (shown) {
        readBuffer();
        viewport()->update();
    }
    emit dataRefreshed();
}

// Keeps the lowest row inserted since the last refresh, which is enough to tell whether drawn
// bytes can have moved. While idle is false, insertions only set pending and the timer picks them
// up.
void HexViewArea::onRowsInserted(const QModelIndex& parent, int first, int last)
{
    Q_UNUSED(parent)
    Q_UNUSED(last)
    first_pending = first_pending < 0 ? first : std::min<qint64>(first_pending, first);
    if (idle) {
        // The first insertion shows at once; the rest of a burst waits for
        // the timer.
        refreshAfterInsertion();
        idle = false;
        pending = false;
        update_timer.start();
        return;
    }
    pending = true;
}

// Ends the waiting time: the timer stops, rows gathered meanwhile are shown in one refresh, and
// the next insertion will show at once again. During a long burst this limits refreshes to about
// two for each interval.
void HexViewArea::updateData()
{
    update_timer.stop();
    idle = true;
    if (pending) {
        pending = false;
        refreshAfterInsertion();
    }
}

void HexViewArea::setBytesPerLine(qint8 n)
{
    // Past 32 the 8-bit widths below overflow and the columns overlap.
    bytes_per_line = HexViewSet::bounded_bytes_per_line(n);
    // Two digits and a space for each byte, without the space after the last: 47 characters for 16
    // bytes, 95 for 32.
    hex_chars_per_line = static_cast<qint8>(3 * bytes_per_line - 1);
    adjust();
    readBuffer();
}

void HexViewArea::setSkipBytes(qint8 n)
{
    // A negative count is taken as 0. With 3, the first line starts at byte 3 and the bytes before
    // it are not shown.
    bytes_skipped = std::max<qint8>(n, 0);
    adjust();
    readBuffer();
}

void HexViewArea::setAddressArea(bool b)
{
    address_area = b;
    // Showing or hiding the addresses moves hex_x and everything right of it, so the columns are
    // worked out before the cursor is placed again.
    adjust();
    setCursorPos(cursor_pos);
    viewport()->update();
}

void HexViewArea::setAddressWidth(int n)
{
    address_width = n;
    adjust();
    setCursorPos(cursor_pos);
    viewport()->update();
}

void HexViewArea::setAsciiArea(bool b)
{
    ascii_area = b;
    viewport()->update();
}

void HexViewArea::set_channels_color(QList<QColor> list)
{
    // A colour's position in the list is its channel number.
    channel_colors = std::move(list);
    viewport()->update();
}

void HexViewArea::set_screen_start_end(qint64 st, qint64 end)
{
    // Takes the range without asking for a repaint, so the marks follow at the next paint;
    // setVisibleWindow behaves the same way.
    screen.valid = true;
    screen.first = st;
    screen.last = end;
}

void HexViewArea::setVisibleWindow(const VisibleWindow& window_)
{
    screen = window_;
}

void HexViewArea::setShowVisibleMark(bool b)
{
    // Turns the marks on or off; the stored range is kept, so they come back in the right place.
    visible_mark = b;
    viewport()->update();
}
