/*
 * Paints a log document as a grid of equal character cells and maps mouse positions back to its
 * rows and columns. The document holds the rows, the selection and the scroll values; the widget
 * holds the bars and a copy of the first visible row. Document signals and bar movements both end
 * in the adjust methods, which recompute the ranges and write the bar values back. Painting, hit
 * tests and selection all rely on the cell size that setFont measures.
 */
#include "highlevel/mainwindow/logview/terminal_log.h"

#include "highlevel/mainwindow/logview/terminallog/terminal_log_document.h"
#include "vel_widgets/controls/vel_scrollbar.h"
#include "vel_widgets/theme/vel_color.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>
#include <climits>

using Vel_widgets::Vel_color;

TerminalLog::TerminalLog(QWidget* parent)
    : QAbstractScrollArea(parent), vbar(new Vel_widgets::Vel_scrollbar(this)),
      hbar(new Vel_widgets::Vel_scrollbar(this))
{
    vbar->setOrientation(Qt::Vertical);
    hbar->setOrientation(Qt::Horizontal);
    // Measures the cell size, by which the adjust methods divide, before syncDocument below runs
    // them.
    TerminalLog::setFont(QFont(QStringLiteral("Courier"), 10));
    updateColors();
    setVerticalScrollBar(vbar);
    setHorizontalScrollBar(hbar);
    setMouseTracking(true);
    // Without tracking, moves would arrive only while a button is held, and links would not light
    // up under the mouse.
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setSelectionColor(palette().color(QPalette::Highlight));
    connect(vbar, &QScrollBar::valueChanged, this, &TerminalLog::adjustVertical);
    connect(hbar, &QScrollBar::valueChanged, this, &TerminalLog::adjustHorizontal);
    syncDocument();
}

void TerminalLog::setFont(const QFont& font)
{
    QAbstractScrollArea::setFont(font);
    const QFontMetrics metrics(font);
    // One digit stands for the width of every character, so the grid suits a fixed-pitch font. The
    // lower bound of 1 here and for the height keeps later divisions from dividing by zero.
    cell_width = std::max(1, metrics.horizontalAdvance(QLatin1Char('2')));
    line_height = std::max(1, metrics.height());
    line_offset = line_height / 5;
    viewport()->update();
}

void TerminalLog::updateColors()
{
    setStyleSheet(
        QStringLiteral("QAbstractScrollArea{border: 1px solid %1; border-radius: 4px;background-color: %2;}")
            .arg(Vel_color::getColor(3).name(), Vel_color::getColor(9).name()));
    // One corner widget, restyled: a replaced one would only be hidden.
    if (corner == nullptr) {
        corner = new QWidget(this);
        setCornerWidget(corner);
    }
    corner->setStyleSheet(
        QStringLiteral("border: 1px solid %1; background-color: none;").arg(Vel_color::getColor(0).name()));
    viewport()->update();
}

void TerminalLog::setSelectionColor(const QColor& color)
{
    selectionBrush = QBrush(color);
    viewport()->update();
}

CursorPos TerminalLog::getSelectionBegin() const
{
    return document != nullptr ? document->getSelectionBegin() : CursorPos();
}

CursorPos TerminalLog::getSelectionEnd() const
{
    return document != nullptr ? document->getSelectionEnd() : CursorPos();
}

// Drops only the connections made for the former document, then binds the new one; null leaves the
// view empty. A drag in progress ends here, so it cannot go on selecting in another document.
void TerminalLog::setDocument(TerminalLogDocument* doc)
{
    for (const QMetaObject::Connection& connection : documentConnections)
        disconnect(connection);
    documentConnections.clear();
    document = doc;
    selecting = false;
    if (doc != nullptr) {
        // The document's announcer sends on the GUI thread only: these
        // connections can go at any switch.
        const TerminalLogAnnouncer* news = doc->announcer();
        documentConnections = {
            connect(news, &TerminalLogAnnouncer::rangeChanged, this, &TerminalLog::adjust),
            connect(news, &TerminalLogAnnouncer::horizontalRangeChanged, this, &TerminalLog::adjustHorizontal),
            connect(news, &TerminalLogAnnouncer::verticalRangeChanged, this, &TerminalLog::adjustVertical),
            connect(news, &TerminalLogAnnouncer::jumpToBottom, this, &TerminalLog::onScrollToEnd),
            connect(news, &TerminalLogAnnouncer::refresh, this, &TerminalLog::refresh),
            connect(news, &TerminalLogAnnouncer::cautionSource, this, qOverload<>(&TerminalLog::cautionSource)),
        };
    }
    syncDocument();
}

void TerminalLog::syncDocument()
{
    if (document != nullptr) {
        // The document's values are read before the bars move: a bar moving
        // would otherwise write its old value into the document first.
        const int horizontal = document->horizontal_value();
        const int vertical = document->vertical_value();
        {
            const QSignalBlocker blockV(vbar);
            const QSignalBlocker blockH(hbar);
            // The ranges come before the values because setValue clamps to them: with a former
            // maximum of 100, restoring row 500 would stop at 100.
            adjustHorizontal();
            adjustVertical();
            hbar->setValue(horizontal);
            vbar->setValue(vertical);
        }
        // The blocked signals kept first_visible_row from following the restored bar. This call
        // reads it again and writes both values back to the document.
        adjust();
        document->resetSelection(CursorPos(-1, -1));
    } else {
        adjust();
    }
    margin = left_margin;
    viewport()->update();
}

void TerminalLog::onUpdate()
{
    syncDocument();
}

void TerminalLog::onScrollToEnd()
{
    // The ranges are refreshed first, or maximum() would still be the end of the older, shorter
    // log. Moving the bar then updates first_visible_row through valueChanged.
    adjustHorizontal();
    adjustVertical();
    // The user holding the slider keeps the rows where they are.
    if (!vbar->isSliderDown())
        vbar->setValue(vbar->maximum());
    viewport()->update();
}

void TerminalLog::onClearAll()
{
    if (document != nullptr)
        document->clear();
}

void TerminalLog::onSaveAll()
{
    if (document != nullptr)
        document->save_as_html();
}

void TerminalLog::onCopyToClipboard()
{
    if (document != nullptr)
        QApplication::clipboard()->setText(document->getSelection());
}

void TerminalLog::refresh()
{
    viewport()->update();
}

void TerminalLog::adjust()
{
    adjustHorizontal();
    adjustVertical();
}

void TerminalLog::adjustHorizontal()
{
    const qint64 columns = document != nullptr ? document->column_count() : 0;
    visible_columns = std::max(0, (viewport()->width() - margin) / cell_width);
    // 120 columns with 80 visible give a range of 0 to 40, and a text that fits gives 0. The clamp
    // to INT_MAX is needed because the bar takes int. A smaller range can move the bar, which
    // calls this method again through valueChanged; setting the same range a second time signals
    // nothing, so it ends there.
    hbar->setRange(0, int(std::clamp<qint64>(columns - visible_columns, 0, INT_MAX)));
    hbar->setPageStep(visible_columns);
    if (document != nullptr)
        document->setHorizontalValue(hbar->value());
}

void TerminalLog::adjustVertical()
{
    const qint64 rows = document != nullptr ? document->row_count() : 0;
    // At 404 px and a line height of 20, 20 rows count as visible, so a log of 1000 rows scrolls
    // to 980 at most.
    visible_rows = std::max(0, (viewport()->height() - 4) / line_height);
    vbar->setRange(0, int(std::clamp<qint64>(rows - visible_rows, 0, INT_MAX)));
    vbar->setPageStep(visible_rows);
    // Read after setRange, which may have pulled the bar back. Painting and the hit tests use this
    // copy.
    first_visible_row = vbar->value();
    if (document != nullptr)
        document->setVerticalValue(first_visible_row);
}

void TerminalLog::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    // A larger viewport lowers the maximum: going from 20 to 30 visible rows of 1000 moves a view
    // at 980 back to 970.
    adjust();
}

// k counts rows from the top of the viewport, not of the document. With a line height of 20 the
// offset is 4, so row 0 covers y 5 to 24 around its baseline at 20. Painting and hoverAt share
// this rectangle, so the area that reacts is the one underlined.
QRect TerminalLog::rowTextRect(int k, int length) const
{
    const int x = margin - cell_width * hbar->value();
    const int top = k * line_height + line_offset + 1;
    return QRect(x, top, length * cell_width, line_height);
}

QColor TerminalLog::linkColor() const
{
    return Vel_color::instance()->getTheme() == Vel_color::dark_theme ? QColor(64, 64, 255)
                                                                      : QColor(0, 0, 238);
}

void TerminalLog::applyLevel(QPainter& painter, const TerminalLogDataRow& row) const
{
    const bool dark = Vel_color::instance()->getTheme() == Vel_color::dark_theme;
    QFont font = painter.font();
    // The painter keeps its font and pen from row to row, so each case sets both: a normal row
    // after a bold one must reset the weight, and a row after a lit link its colour.
    switch (row.level()) {
    case SRC_DEBUG_MSG:
        font.setWeight(QFont::Normal);
        painter.setPen(dark ? QColor(Qt::white) : QColor(Qt::black));
        break;
    case SRC_WARNING_MSG:
        font.setWeight(QFont::Normal);
        painter.setPen(Vel_color::getColor(8));
        break;
    case SRC_CRITICAL_MSG:
        font.setWeight(QFont::Bold);
        painter.setPen(dark ? QColor(0xff, 0x50, 0x50) : QColor(0xff, 0x00, 0x00));
        break;
    }
    painter.setFont(font);
}

// Works out the hovered row anew while drawing, which is why mouse movement only has to request a
// repaint. Rows are read in sequence: seek gives the first and read_next the following ones.
void TerminalLog::paintEvent(QPaintEvent*)
{
    hovered_link.clear();
    hovered_sample = -1;
    painted_rows = 0;
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(viewport()->palette().color(QPalette::WindowText));
    if (document != nullptr) {
        const QColor base = viewport()->palette().color(QPalette::Base);
        const CursorPos begin = document->getSelectionBegin();
        const CursorPos end = document->getSelectionEnd();
        const int bottom = viewport()->height() - 1;
        const int widthLimit = viewport()->width();
        int r = first_visible_row;
        // y is the text baseline, not the top of the row. In a viewport 100 px high with lines of
        // 20, the baselines 20, 40, 60 and 80 are drawn; the next, 100, lies below the bottom at
        // 99 and ends the loop.
        int y = line_height;
        TerminalLogDataRow row = document->seek(r);
        for (int k = 0;; ++k) {
            applyLevel(painter, row);
            const QString& text = row.text();
            const QRect textRect = rowTextRect(k, int(text.size()));
            bool underline = false;
            if (!row.source().isEmpty()) {
                underline = true;
                if (highlightLinks && hovered_link.isEmpty() && mouseInside && textRect.contains(mousePos)) {
                    hovered_link = row.source();
                    painter.setPen(linkColor());
                }
            }
            if (row.sample() != -1) {
                underline = true;
                // The test for an empty hovered_link gives the link priority when a row has both a
                // link and a sample; hoverAt decides the same way.
                if (highlightLinks && hovered_link.isEmpty() && mouseInside && textRect.contains(mousePos)) {
                    hovered_sample = row.sample();
                    painter.setPen(linkColor());
                }
            }
            int x = textRect.left();
            for (int c = 0; c < text.size(); ++c, x += cell_width) {
                // Cells outside the viewport cost nothing.
                if (x + cell_width <= 0)
                    continue;
                if (x >= widthLimit)
                    break;
                const CursorPos cell(r, c);
                // Both ends belong to the selection, so equal ends still mark one cell.
                const bool selected = begin <= cell && cell <= end;
                const QRect cellRect(x, textRect.top(), cell_width, line_height);
                painter.fillRect(cellRect, selected ? selectionBrush.color() : base);
                // Each character is placed on its own cell, which keeps the columns where cellAt
                // looks for them.
                painter.drawText(QPoint(x, y), QString(text.at(c)));
            }
            // Drawn with the current pen, so the line takes the link colour while the row is
            // hovered and the level's colour otherwise.
            if (underline)
                painter.drawLine(textRect.bottomLeft(), textRect.bottomRight());
            ++painted_rows;
            ++r;
            y += line_height;
            if (!document->has_next() || y > bottom)
                break;
            row = document->read_next();
        }
    }
    const Qt::CursorShape shape =
        !hovered_link.isEmpty() || hovered_sample != -1 ? Qt::PointingHandCursor : Qt::ArrowCursor;
    // Compared first, so that repeated paints do not set the same cursor again.
    if (viewport()->cursor().shape() != shape)
        viewport()->setCursor(shape);
}

TerminalLog::hover_t TerminalLog::hoverAt(const QPoint& pos) const
{
    hover_t hover;
    if (document == nullptr || !highlightLinks || pos.y() < line_offset + 1)
        return hover;
    // The inverse of the top in rowTextRect: with a line height of 20 and an offset of 4, y 30
    // gives (30 - 5) / 20 = 1, and row 1 covers 25 to 44. Positions above the first row were
    // turned away before, as the division would round them to row 0.
    const int k = (pos.y() - line_offset - 1) / line_height;
    const qint64 r = qint64(first_visible_row) + k;
    if (r >= document->row_count())
        return hover;
    const TerminalLogDataRow row = document->row_at(r);
    if (!rowTextRect(k, int(row.text().size())).contains(pos))
        return hover;
    if (!row.source().isEmpty())
        hover.link = row.source();
    else if (row.sample() != -1)
        hover.sample = row.sample();
    return hover;
}

CursorPos TerminalLog::cellAt(const QPoint& pos) const
{
    // Integer divisions truncate towards zero: a position just left of the
    // text still counts as column 0.
    const int column = (cell_width * hbar->value() + pos.x() - margin) / cell_width;
    const int row = (line_height * first_visible_row + pos.y()) / line_height;
    return CursorPos(row, column);
}

bool TerminalLog::viewportEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Enter:
        mouseInside = true;
        // The position is taken from the global cursor, so that the repaint can light a link
        // before the first move arrives.
        mousePos = viewport()->mapFromGlobal(QCursor::pos());
        viewport()->update();
        break;
    case QEvent::Leave:
        // Clears the flag that paintEvent tests, so a link does not stay lit at the last known
        // position.
        mouseInside = false;
        viewport()->update();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

void TerminalLog::mousePressEvent(QMouseEvent* e)
{
    if (document == nullptr)
        return;
    mousePos = e->pos();
    mouseInside = true;
    if (e->button() == Qt::RightButton) {
        selecting = false;
        auto* menu = new QMenu(this);
        // popup returns at once and the menu outlives this handler, so it has to delete itself
        // when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        connect(menu->addAction(tr("Save all")), &QAction::triggered, this, &TerminalLog::onSaveAll);
        connect(menu->addAction(tr("Copy to clipboard")), &QAction::triggered, this,
                &TerminalLog::onCopyToClipboard);
        connect(menu->addAction(tr("Clear log")), &QAction::triggered, this, &TerminalLog::onClearAll);
        menu->popup(QCursor::pos());
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    const CursorPos cell = cellAt(e->pos());
    if (!cell.is_invalid()) {
        selecting = true;
        // The pressed cell becomes the start of a new selection, which mouseMoveEvent extends
        // while selecting is set. The same press may also follow a link below.
        document->resetSelection(cell);
        viewport()->update();
    }
    // What is under the press now, not what the last paint saw: the
    // press may come before any paint at this position.
    const hover_t hover = hoverAt(e->pos());
    if (!hover.link.isEmpty())
        emit linkClicked(hover.link);
    else if (hover.sample != -1)
        emit sampleClicked(hover.sample);
}

void TerminalLog::mouseMoveEvent(QMouseEvent* e)
{
    mousePos = e->pos();
    mouseInside = true;
    if (document == nullptr)
        return;
    const CursorPos cell = cellAt(e->pos());
    if (!cell.is_invalid() && selecting)
        document->setSelection(cell);
    // Needed even without a drag, because the hover highlight is worked out in paintEvent.
    viewport()->update();
}

void TerminalLog::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        selecting = false;
}

void TerminalLog::keyPressEvent(QKeyEvent* e)
{
    // No key scrolls or moves the selection: only select-all and copy work.
    if (document == nullptr)
        return;
    if (e->matches(QKeySequence::SelectAll)) {
        document->resetSelection(CursorPos(0, 0));
        const qint64 rows = document->row_count();
        const TerminalLogDataRow last = document->row_at(rows - 1);
        // The end cell is included, hence the two subtractions: three rows whose last has five
        // characters are selected from (0, 0) to (2, 4).
        document->setSelection(CursorPos(int(rows - 1), int(last.size() - 1)));
    } else if (e->matches(QKeySequence::Copy)) {
        onCopyToClipboard();
    }
    viewport()->update();
}
