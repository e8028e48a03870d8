#include "highlevel/mainwindow/splitterview/hexview/hexviewarea.h"

#include "features/item_models/hex_data_model.h"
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
    text_ascent = metrics.ascent();
    hex_texts.assign(256, QStaticText());
    ascii_texts.assign(256, QStaticText());
    for (int byte = 0; byte < 256; ++byte) {
        hex_texts[byte].setText(QString::number(byte, 16).rightJustified(2, QLatin1Char('0')).toUpper());
        ascii_texts[byte].setText(QString(QLatin1Char(byte >= 0x20 && byte <= 0x7E ? char(byte) : '.')));
        for (QStaticText* text : {&hex_texts[byte], &ascii_texts[byte]}) {
            text->setTextFormat(Qt::PlainText);
            text->prepare(QTransform(), font);
        }
    }
    header_height = 9 * line_height / 7;
    address_x = char_width / 2;
    gap_hex_ascii = 2 * char_width;
    viewport()->update();
}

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
        hex_x = address_digits * cw + cw / 2 + cw;
    } else {
        hex_x = cw;
    }
    ascii_x = hex_x + hex_chars_per_line * cw + gap_hex_ascii;
    const int content_width = ascii_x + (ascii_area ? bytes_per_line * cw : 0);
    rows_per_page = line_height > 0 ? (viewport()->height() - 4) / line_height : 0;
    const qint64 rows = rowCount();
    const qint64 lines = rows > 0 ? rows / bytes_per_line + 1 : 0;
    const int allowance = verticalScrollBar()->sizeHint().width() + cw / 2;
    emit changeWidth(content_width + 2 * allowance);

    QScrollBar* v = verticalScrollBar();
    v->blockSignals(true);
    v->setRange(0, static_cast<int>(std::max<qint64>(0, lines - rows_per_page + 1)));
    v->setPageStep(rows_per_page);
    v->blockSignals(false);
    horizontalScrollBar()->setRange(0, std::max(0, content_width - viewport()->width() + cw / 2));
    horizontalScrollBar()->setPageStep(viewport()->width() - allowance);

    first_shown = static_cast<qint64>(v->value()) * bytes_per_line + bytes_skipped;
    last_shown = first_shown + static_cast<qint64>(bytes_per_line) * rows_per_page - 1;
    if (last_shown >= rows)
        last_shown = rows - 1;
    readBuffer();
    setCursorPos(cursor_pos);
}

QByteArray HexViewArea::dataAt(qint64 first, qint64 last) const
{
    QByteArray bytes;
    if (!model)
        return bytes;
    const qint64 from = std::max<qint64>(first, 0);
    const qint64 to = std::min<qint64>(last, rowCount() - 1);
    if (to < from)
        return bytes;
    bytes.reserve(static_cast<int>(to - from + 1));
    for (qint64 row = from; row <= to; ++row) {
        const QModelIndex index = model->index(static_cast<int>(row), 0);
        bytes.append(static_cast<char>(model->data(index, HexDataModel::ByteValueRole).toInt() & 0xFF));
    }
    return bytes;
}

void HexViewArea::readBuffer()
{
    if (!model) {
        window.clear();
        return;
    }
    const qint64 window_end = std::min<qint64>(last_shown + bytes_per_line + 1, rowCount() - 1);
    window = dataAt(first_shown, window_end);
}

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

QColor HexViewArea::byteColor(qint64 index) const
{
    if (index < 0 || index >= rowCount())
        return Qt::white;
    const int channel = channelOf(index);
    return channel >= 0 && channel < channel_colors.size() ? channel_colors.at(channel) : QColor(Qt::white);
}

bool HexViewArea::isOnScreen(qint64 index) const
{
    if (!visible_mark || index < 0 || index >= rowCount())
        return false;
    return screen.meets(startSampleOf(index), endSampleOf(index));
}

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
    painter.setPen(text_color);
    const int bpl = bytes_per_line;
    if (address_area) {
        for (int i = 0; i <= window.size() / bpl; ++i) {
            const QString address = QString::number(first_shown + static_cast<qint64>(i) * bpl, 16)
                                        .rightJustified(address_digits, QLatin1Char('0'));
            painter.drawText(address_x - hs, header_height + (i + 1) * line_height, address);
        }
    }
    if (header_height != 0) {
        for (int k = 0; k < bpl; ++k) {
            painter.drawText(hex_x - hs + 3 * k * cw, header_height - (2 * line_height) / 7,
                             QString::number(k, 16).rightJustified(2, QLatin1Char('0')));
        }
    }
    painter.setBackgroundMode(Qt::TransparentMode);
    const QColor mark = Vel_color::getColor(2);
    for (int line = 0; line <= rows_per_page; ++line) {
        const int y = header_height + (line + 1) * line_height;
        const int top = y - line_height + line_height / 5;
        int x = hex_x - hs;
        int a = ascii_x - hs;
        for (int j = 0; j < bpl && line * bpl + j < window.size(); ++j) {
            const int offset = line * bpl + j;
            const qint64 b = first_shown + offset;
            QColor cell = byteColor(b);
            cell.setAlpha(100);
            QColor pen = text_color;
            if (sel_start <= b && b <= sel_end) {
                cell.setAlpha(255);
                pen = Qt::white;
            }
            const int left = j == 0 ? x : x - cw;
            const QRect hex_cell(QPoint(left, top), QPoint(x + 2 * cw - 1, top + line_height - 1));
            painter.fillRect(hex_cell, cell);
            painter.setPen(pen);
            const auto byte = static_cast<quint8>(window.at(offset));
            painter.drawStaticText(x, y - text_ascent, hex_texts[byte]);
            x += 3 * cw;
            const bool on_screen = isOnScreen(b);
            if (on_screen)
                painter.fillRect(QRect(hex_cell.left(), hex_cell.bottom() - 1, hex_cell.width(), 2), mark);
            if (ascii_area) {
                const QRect ascii_cell(QPoint(a, top), QPoint(a + cw - 1, top + line_height - 1));
                painter.fillRect(ascii_cell, cell);
                painter.drawStaticText(a, y - text_ascent, ascii_texts[byte]);
                if (on_screen)
                    painter.fillRect(QRect(ascii_cell.left(), ascii_cell.bottom() - 1, ascii_cell.width(), 2),
                                     mark);
                a += cw;
            }
        }
        painter.setPen(text_color);
    }
}

void HexViewArea::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    adjust();
}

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
    sel_start = sel_end = anchor = -1;
    onChangeItemFocus();
    cursor_pos = -1;
    cursor_byte = -1;
    verticalScrollBar()->setValue(0);
}

void HexViewArea::onModelReset()
{
    readBuffer();
    viewport()->update();
}

void HexViewArea::refresh()
{
    readBuffer();
}

void HexViewArea::refreshAfterInsertion()
{
    const qint64 rows = rowCount();
    last_shown = std::min(first_shown + static_cast<qint64>(bytes_per_line) * rows_per_page - 1, rows - 1);
    const qint64 lines = rows > 0 ? rows / bytes_per_line + 1 : 0;
    QScrollBar* v = verticalScrollBar();
    v->blockSignals(true);
    v->setRange(0, static_cast<int>(std::max<qint64>(0, lines - rows_per_page + 1)));
    // The top line stays where it is.
    v->setValue(static_cast<int>(std::max<qint64>((first_shown - bytes_skipped) / bytes_per_line, 0)));
    v->blockSignals(false);
    readBuffer();
    emit dataRefreshed();
}

void HexViewArea::onRowsInserted(const QModelIndex& parent, int first, int last)
{
    Q_UNUSED(parent)
    Q_UNUSED(first)
    Q_UNUSED(last)
    if (idle) {
        // The first insertion shows at once; the rest of a burst waits for
        // the timer.
        refreshAfterInsertion();
        viewport()->update();
        idle = false;
        pending = false;
        update_timer.start();
        return;
    }
    pending = true;
}

void HexViewArea::updateData()
{
    update_timer.stop();
    idle = true;
    if (pending) {
        pending = false;
        refreshAfterInsertion();
        viewport()->update();
    }
}

void HexViewArea::setBytesPerLine(qint8 n)
{
    bytes_per_line = std::max<qint8>(n, 1);
    hex_chars_per_line = static_cast<qint8>(3 * bytes_per_line - 1);
    adjust();
    readBuffer();
}

void HexViewArea::setSkipBytes(qint8 n)
{
    bytes_skipped = std::max<qint8>(n, 0);
    adjust();
    readBuffer();
}

void HexViewArea::setAddressArea(bool b)
{
    address_area = b;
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
    channel_colors = std::move(list);
    viewport()->update();
}

void HexViewArea::set_screen_start_end(qint64 st, qint64 end)
{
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
    visible_mark = b;
    viewport()->update();
}
