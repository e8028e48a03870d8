/*
 * Draws one cell of the data pages: the background, the text over it, then the strip at the left
 * of indented cells. paint gets text and colour from the subclass through cell() and takes the
 * laid-out text from a cache that laidOut fills on demand. The font is set once at construction,
 * so the text height and the cached layouts stay valid as long as the delegate lives.
 */
#include "highlevel/mainwindow/splitterview/dataviewitemdelegate.h"

#include "highlevel/mainwindow/splitterview/visible_window.h"
#include "vel_widgets/theme/vel_color.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

namespace {

// Texts kept laid out: a few screens of cells.
constexpr int kept_texts = 2048;

} // namespace

DataViewItemDelegate::DataViewItemDelegate(QObject* parent, Workspace* workspace_, int start_role_,
                                           int end_role_)
    : QStyledItemDelegate(parent), workspace(workspace_), font(fixedFont()),
      text_height(QFontMetricsF(font).height()), start_role(start_role_), end_role(end_role_)
{}

QColor DataViewItemDelegate::textColorOn(const QColor& background)
{
    // 383 is just over half of the largest sum, 765: a background of (200, 100, 80) sums to 380
    // and gets white text, (128, 128, 128) sums to 384 and gets black.
    return background.red() + background.green() + background.blue() < 383 ? QColor(Qt::white)
                                                                           : QColor(Qt::black);
}

QFont DataViewItemDelegate::fixedFont()
{
    // The system's fixed-pitch family; geometry always comes from its metrics.
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(12);
    return f;
}

void DataViewItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    const cell_t c = cell(index);
    QRect text_rect = option.rect;
    if (c.indented)
        text_rect.setLeft(text_rect.left() + strip_width);
    painter->save();
    painter->setFont(font);
    painter->fillRect(text_rect, c.background);
    painter->setPen(textColorOn(c.background));
    // Left-aligned, centred vertically, on one line, cut at the cell's end.
    const QStaticText& text = laidOut(c.text);
    const QPointF at(text_rect.left(), text_rect.top() + (text_rect.height() - text_height) / 2);
    // Only text that overruns the cell pays for a clip. restore() lifts it before the strip is
    // painted, which lies left of text_rect and would otherwise be cut away.
    if (text.size().width() > text_rect.width())
        painter->setClipRect(text_rect, Qt::IntersectClip);
    painter->drawStaticText(at, text);
    painter->restore();
    if (c.indented && workspace) {
        const VisibleWindow window = VisibleWindow::of(workspace);
        if (window.meets(index.data(start_role).toLongLong(), index.data(end_role).toLongLong())) {
            painter->fillRect(QRect(option.rect.left(), option.rect.top(), strip_width, option.rect.height()),
                              Vel_widgets::Vel_color::getColor(2));
        }
    }
}

const QStaticText& DataViewItemDelegate::laidOut(const QString& text) const
{
    auto found = texts.find(text);
    if (found != texts.end())
        return *found;
    // A full cache is dropped whole. References returned earlier die with it, so a caller has to
    // finish with one text before asking for the next.
    if (texts.size() >= kept_texts)
        texts.clear();
    QStaticText laid(text);
    laid.setTextFormat(Qt::PlainText);
    laid.setPerformanceHint(QStaticText::AggressiveCaching);
    laid.prepare(QTransform(), font);
    return *texts.insert(text, laid);
}

QSize DataViewItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), row_height);
}
