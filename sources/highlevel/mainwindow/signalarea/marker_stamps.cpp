/*
 * Draws marker circles and vertical lines by copying small pictures, each painted once per look
 * and then reused. Circles are looked up by colour and size, lines by pen and length. A line is
 * drawn in two parts that share one picture: line_tops() merges the parts of many lines above a
 * split row into a single image, and line_bottom() copies the rest of one line. The drawing
 * methods do not ask usable() themselves, so a caller has to do so first.
 */
#include "highlevel/mainwindow/signalarea/marker_stamps.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// Pictures of each kind kept at once: a view uses four colours.
constexpr std::size_t most_pictures = 16;

bool whole(qreal value)
{
    return value == std::floor(value);
}

QImage clear_picture(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The reference holds only until the next call on the same list: adding a stamp may move the
// others, and a full list is emptied whole before the new one goes in.
template <typename Stamp, typename Same, typename Make>
const Stamp& find_or_make(std::vector<Stamp>& stamps, Same same, Make make)
{
    const auto found = std::find_if(stamps.begin(), stamps.end(), same);
    if (found != stamps.end()) {
        return *found;
    }
    if (stamps.size() >= most_pictures) {
        stamps.clear();
    }
    stamps.push_back(make());
    return stamps.back();
}

} // namespace

bool MarkerStamps::usable(const QPainter& painter)
{
    if (painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        return false;
    }
    const QTransform& transform = painter.deviceTransform();
    // Transform types are ordered by complexity, so this lets through only identity and
    // translation. A shift by 10.5 is refused, since a picture's pixels would then fall between
    // the device's.
    if (transform.type() > QTransform::TxTranslate || !whole(transform.dx()) || !whole(transform.dy())) {
        return false;
    }
    QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster) {
        return false;
    }
    const QPaintDevice* device = engine->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image) {
        return false;
    }
    // The cast relies on the device type tested just above.
    switch (static_cast<const QImage*>(device)->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return true;
    default:
        return false;
    }
}

void MarkerStamps::circle(QPainter& painter, const QColor& colour, const QRect& rect)
{
    const circle_stamp& stamp = find_or_make(
        circles_, [&](const circle_stamp& each) { return each.size == rect.size() && each.colour == colour; },
        [&] {
            QImage made = clear_picture(rect.size());
            QPainter drawing(&made);
            drawing.setPen(Qt::NoPen);
            drawing.setBrush(colour);
            drawing.setRenderHint(QPainter::Antialiasing, true);
            drawing.drawEllipse(QRect(QPoint(0, 0), rect.size()));
            return circle_stamp{colour, rect.size(), made};
        });
    painter.drawImage(rect.topLeft(), stamp.image);
}

// The line runs down the middle column from row 2 to row 2 + length, leaving two blank rows at
// either end and a column at each side to catch what the pen paints beyond it.
const MarkerStamps::line_stamp& MarkerStamps::line_picture(const QPen& pen, int length)
{
    return find_or_make(
        lines_, [&](const line_stamp& each) { return each.length == length && each.pen == pen; },
        [&] {
            QImage made = clear_picture(QSize(3, length + 5));
            {
                QPainter drawing(&made);
                drawing.setPen(pen);
                drawing.drawLine(1, 2, 1, 2 + length);
            }
            bool in_column = true;
            for (int y = 0; y < made.height() && in_column; ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(made.constScanLine(y));
                // Rows past the line's end are not tested in the middle column, as line_bottom()
                // copies the picture down to its last row.
                in_column = row[0] == 0 && row[2] == 0 && (y >= 2 || row[1] == 0);
            }
            return line_stamp{pen, length, made, in_column};
        });
}

// Every return of false comes before anything is painted, so the caller can still draw the lines
// another way.
bool MarkerStamps::line_tops(QPainter& painter, const std::vector<line>& lines, int top, int split,
                             int bottom, int width)
{
    if (split <= top || bottom < split || width <= 0) {
        return false;
    }
    // Each line's column of pixels above the split, taken once per picture.
    const int rows = split - top;
    std::vector<std::pair<QPen, std::vector<QRgb>>> columns;
    columns.reserve(4);
    std::vector<const QRgb*> column_of;
    column_of.reserve(lines.size());
    for (const line& each : lines) {
        auto found = std::find_if(columns.begin(), columns.end(),
                                  [&each](const auto& column) { return column.first == each.pen; });
        if (found == columns.end()) {
            const line_stamp& stamp = line_picture(each.pen, bottom - top);
            if (!stamp.in_column) {
                return false;
            }
            // The pixels are copied out because the next line_picture() may move or drop this
            // stamp. The pointers in column_of go to the vectors' own buffers, which stay put when
            // columns grows.
            std::vector<QRgb> pixels(static_cast<std::size_t>(rows));
            for (int y = 0; y < rows; ++y) {
                pixels[static_cast<std::size_t>(y)] =
                    reinterpret_cast<const QRgb*>(stamp.image.constScanLine(2 + y))[1];
            }
            found = columns.emplace(columns.end(), each.pen, std::move(pixels));
        }
        column_of.push_back(found->second.data());
    }
    const QSize size(width, rows);
    if (tops_.size() != size) {
        tops_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    }
    tops_.fill(Qt::transparent);
    // Row by row, each line's pixel of that row: a later line covers an
    // earlier one where it draws, and leaves it between its dashes.
    for (int y = 0; y < rows; ++y) {
        auto* row = reinterpret_cast<QRgb*>(tops_.scanLine(y));
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const int x = lines[k].x;
            const QRgb pixel = column_of[k][y];
            // Lines outside the image are skipped here, which also keeps the write inside the row.
            if (x >= 0 && x < width && pixel != 0) {
                row[x] = pixel;
            }
        }
    }
    painter.drawImage(QPoint(0, top), tops_);
    return true;
}

void MarkerStamps::line_bottom(QPainter& painter, const QPen& pen, int x, int top, int split, int bottom)
{
    const line_stamp& stamp = line_picture(pen, bottom - top);
    // With top 10, split 14 and bottom 50, line_tops() takes picture rows 2 to 5 for y 10 to 13,
    // and this starts at row 6 for y 14, so a dash pattern runs on across the split.
    const int from = 2 + split - top;
    painter.drawImage(QPoint(x - 1, split), stamp.image, QRect(0, from, 3, stamp.image.height() - from));
}
