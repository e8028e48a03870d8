#include "highlevel/mainwindow/signalarea/label_glyphs.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTextLayout>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// Room around the rectangle in a trial, and around the characters that reach
// into it, for glyphs reaching out.
constexpr int trial_margin = 16;

// A text's lines are drawn from their place cut to 64ths of a pixel (toward
// zero), their glyphs laid out in 64ths from there.
qreal in_64ths(qreal value)
{
    return static_cast<qreal>(static_cast<int>(value * 64)) / 64;
}

// drawText breaks lines at these (it takes "\n" as the first).
bool breaks_line(QChar c)
{
    return c == QLatin1Char('\n') || c == QChar::LineSeparator;
}

} // namespace

void LabelGlyphs::start(const QPainter& painter, const QFont& font, const QSize& size,
                        std::uint64_t generation)
{
    ++paint_;
    if (!started_ || font != font_ || size != size_ || generation != generation_) {
        clear();
        started_ = true;
        font_ = font;
        size_ = size;
        generation_ = generation;
        advances_.reset(font);
    } else if (bytes() > most_bytes) {
        // What the last paint used stays: the next one most likely shows it.
        for (auto it = shaped_.begin(); it != shaped_.end();) {
            if (it->second.used + 1 < paint_) {
                bytes_ -= it->second.bytes;
                it = shaped_.erase(it);
            } else {
                ++it;
            }
        }
        if (bytes() > most_bytes) {
            advances_.reset(font);
        }
    }
    clip_kind_ = clip_kind::none;
    if (painter.hasClipping()) {
        const QRegion region = painter.clipRegion();
        clip_kind_ = region.rectCount() == 1 ? clip_kind::rectangle : clip_kind::region;
        clip_ = region.boundingRect();
    }
}

const LabelGlyphs::shaped* LabelGlyphs::kept(qint64 key)
{
    const auto found = shaped_.find(key);
    if (found == shaped_.end()) {
        return nullptr;
    }
    found->second.used = paint_;
    return &found->second;
}

const LabelGlyphs::shaped& LabelGlyphs::keep(qint64 key, const QString& text)
{
    shaped made = text.size() <= most_whole_chars ? shape_whole(text) : shape_reaching(text);
    made.bytes = bytes_of(made);
    made.used = paint_;
    const auto found = shaped_.find(key);
    if (found != shaped_.end()) {
        bytes_ -= found->second.bytes;
        shaped_.erase(found);
    }
    bytes_ += made.bytes;
    return shaped_.emplace(key, std::move(made)).first->second;
}

std::size_t LabelGlyphs::bytes() const
{
    return bytes_ + advances_.bytes() + static_cast<std::size_t>(trial_.sizeInBytes());
}

void LabelGlyphs::clear()
{
    shaped_ = {};
    bytes_ = 0;
    started_ = false;
    advances_ = CharAdvances();
    trial_ = QImage();
}

std::size_t LabelGlyphs::bytes_of(const shaped& glyphs)
{
    // The map's node and bucket, the record, the text and each run with its
    // glyph indexes and positions.
    std::size_t bytes = sizeof(shaped) + sizeof(qint64) + 4 * sizeof(void*) +
                        static_cast<std::size_t>(glyphs.text.capacity()) * sizeof(QChar);
    for (const QGlyphRun& run : glyphs.runs) {
        bytes += 128 + sizeof(QPointF) +
                 static_cast<std::size_t>(run.glyphIndexes().size()) * (sizeof(quint32) + sizeof(QPointF));
    }
    return bytes;
}

void LabelGlyphs::draw(QPainter& painter, const QRect& rect, const shaped& glyphs, bool trial_holds) const
{
    if (glyphs.same && (trial_holds || glyphs.text.isEmpty())) {
        put(painter, rect, glyphs, clip_kind_, clip_);
        return;
    }
    const QFont before = painter.font();
    painter.setFont(font_);
    painter.drawText(rect, Qt::AlignCenter, glyphs.text);
    painter.setFont(before);
}

std::optional<int> LabelGlyphs::ink_top(const shaped& glyphs) const
{
    if (!glyphs.same) {
        return std::nullopt;
    }
    if (glyphs.clipped) {
        return 0;
    }
    qreal top = size_.height();
    for (int i = 0; i < glyphs.runs.size(); ++i) {
        top = std::min(top, glyphs.runs[i].boundingRect().top() + glyphs.origins[i].y());
    }
    // Antialiased edges reach a pixel past the glyphs' outlines.
    return static_cast<int>(std::floor(top)) - 2;
}

void LabelGlyphs::put(QPainter& painter, const QRect& rect, const shaped& text, clip_kind kind,
                      const QRect& clip)
{
    if (text.runs.isEmpty()) {
        return;
    }
    // A clip of one rectangle is given back as it was set: quicker than
    // saving and restoring the painter's whole state.
    const bool cut = text.clipped;
    if (cut && kind == clip_kind::region) {
        painter.save();
    }
    if (cut) {
        painter.setClipRect(QRectF(rect), Qt::IntersectClip);
    }
    for (int i = 0; i < text.runs.size(); ++i) {
        const QPointF line = QPointF(rect.topLeft()) + text.origins[i];
        painter.drawGlyphRun(QPointF(in_64ths(line.x()), in_64ths(line.y())), text.runs[i]);
    }
    if (!cut) {
        return;
    }
    switch (kind) {
    case clip_kind::none:
        painter.setClipping(false);
        break;
    case clip_kind::rectangle:
        painter.setClipRect(clip, Qt::ReplaceClip);
        break;
    case clip_kind::region:
        painter.restore();
        break;
    }
}

LabelGlyphs::shaped LabelGlyphs::shape_reaching(const QString& text)
{
    shaped result;
    result.same = true;
    result.clipped = true;
    // The lines as drawText makes them: broken at line breaks, a tab or a
    // carriage return drawn as a blank, stacked on whole pixels, the stack
    // and each line centred. It lays out no more lines than fill the
    // rectangle, and centres those.
    const QFontMetricsF metrics(font_);
    const qreal leading = metrics.leading();
    const qreal line_height = metrics.ascent() + metrics.descent();
    std::vector<QString> lines(1);
    std::vector<qreal> tops{0};
    qreal height = line_height;
    for (const QChar c : text) {
        if (breaks_line(c)) {
            if (height >= size_.height()) {
                break;
            }
            height = std::ceil(height + leading);
            tops.push_back(height);
            height += line_height;
            lines.emplace_back();
        } else if (c == QLatin1Char('\t') || c == QLatin1Char('\r')) {
            lines.back() += QLatin1Char(' ');
        } else {
            lines.back() += c;
        }
    }
    const qreal y_offset = (size_.height() - height) / 2;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const QString& line = lines[k];
        const qreal x_offset = (size_.width() - advances_.width(line)) / 2;
        const CharAdvances::span piece =
            advances_.reaching(line, -trial_margin - x_offset, size_.width() + trial_margin - x_offset);
        if (piece.first >= piece.last) {
            continue;
        }
        QTextLayout layout(line.mid(piece.first, piece.last - piece.first), font_);
        layout.beginLayout();
        QTextLine laid = layout.createLine();
        if (laid.isValid()) {
            laid.setPosition(QPointF(0, 0));
        }
        layout.endLayout();
        // The glyphs from where the line starts: their characters' place in
        // the line, and the line's place in the stack.
        const QPointF from_line(piece.left, tops[k]);
        for (QGlyphRun run : layout.glyphRuns()) {
            QVector<QPointF> positions = run.positions();
            for (QPointF& position : positions) {
                position += from_line;
            }
            run.setPositions(positions);
            result.runs.append(run);
            result.origins.append(QPointF(x_offset, y_offset));
        }
    }
    return result;
}

LabelGlyphs::shaped LabelGlyphs::shape_whole(const QString& text)
{
    shaped result;
    result.text = text;
    if (text.isEmpty()) {
        // Nothing drawn either way.
        result.same = true;
        return result;
    }
    // Line breaks and tabs follow layout rules of their own: such a text is
    // drawn anew.
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph) {
            return result;
        }
    }
    QTextLayout layout(text, font_);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    if (layout.lineCount() != 1) {
        return result;
    }
    result.runs = layout.glyphRuns();

    // The trial, on one clear picture of three cells side by side (whole
    // pixels apart, so each glyph falls on the same fraction of a pixel):
    // the text drawn anew in the first, the glyphs put down at each origin
    // drawText may take in the others. The first origin giving the text's
    // own pixels is kept.
    const qreal width = line.naturalTextWidth();
    const qreal advance = line.horizontalAdvance();
    // The line's height as drawText centres it: with or without its
    // rounding up to whole pixels.
    const qreal heights[] = {line.height(), line.ascent() + line.descent()};
    constexpr int cells = 3;
    const QSize cell = size_ + QSize(2 * trial_margin, 2 * trial_margin);
    if (trial_.size() != QSize(cells * cell.width(), cell.height())) {
        trial_ = QImage(cells * cell.width(), cell.height(), QImage::Format_ARGB32_Premultiplied);
    }
    trial_.fill(Qt::white);
    shaped tried[2];
    {
        QPainter drawing(&trial_);
        drawing.setFont(font_);
        drawing.setPen(Qt::black);
        drawing.drawText(QRect(QPoint(trial_margin, trial_margin), size_), Qt::AlignCenter, text);
        for (int k = 0; k < 2; ++k) {
            shaped& candidate = tried[k];
            candidate.runs = result.runs;
            const QPointF origin((size_.width() - advance) / 2, (size_.height() - heights[k]) / 2);
            candidate.origins = QVector<QPointF>(candidate.runs.size(), origin);
            const QRectF bounds((size_.width() - width) / 2, origin.y(), width, heights[k]);
            candidate.clipped = !QRectF(QPointF(0, 0), QSizeF(size_)).contains(bounds);
            const QRect rect(QPoint((k + 1) * cell.width() + trial_margin, trial_margin), size_);
            put(drawing, rect, candidate, clip_kind::none, QRect());
        }
    }
    const auto row_bytes = static_cast<std::size_t>(cell.width()) * sizeof(QRgb);
    for (int k = 0; k < 2; ++k) {
        bool same = true;
        for (int y = 0; y < cell.height() && same; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(trial_.constScanLine(y));
            same = std::memcmp(row, row + (k + 1) * cell.width(), row_bytes) == 0;
        }
        if (same) {
            tried[k].same = true;
            // Drawn as glyphs wherever the trial holds; kept for a painter
            // where it may not.
            tried[k].text = text;
            return tried[k];
        }
    }
    return result;
}
