#include "highlevel/mainwindow/signalarea/label_glyphs.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTextLayout>

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

// Texts kept from one paint to the next: more than a workspace has markers.
constexpr int most_texts = 1 << 17;
// Room around the rectangle in a trial, for glyphs reaching out.
constexpr int trial_margin = 16;

} // namespace

void LabelGlyphs::start(const QPainter& painter, const QFont& font, const QSize& size)
{
    if (font != font_ || size != size_ || shaped_.size() >= most_texts) {
        shaped_.clear();
        font_ = font;
        size_ = size;
    }
    clip_kind_ = clip_kind::none;
    if (painter.hasClipping()) {
        const QRegion region = painter.clipRegion();
        clip_kind_ = region.rectCount() == 1 ? clip_kind::rectangle : clip_kind::region;
        clip_ = region.boundingRect();
    }
}

const LabelGlyphs::shaped& LabelGlyphs::find(const QString& text)
{
    auto found = shaped_.find(text);
    if (found == shaped_.end()) {
        found = shaped_.emplace(text, shape(text)).first;
    }
    return found->second;
}

void LabelGlyphs::draw(QPainter& painter, const QRect& rect, const QString& text, const shaped& glyphs) const
{
    if (glyphs.same) {
        put(painter, rect, glyphs, clip_kind_, clip_);
        return;
    }
    const QFont before = painter.font();
    painter.setFont(font_);
    painter.drawText(rect, Qt::AlignCenter, text);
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
    for (const QGlyphRun& run : glyphs.runs) {
        top = std::min(top, run.boundingRect().top() + glyphs.origin.y());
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
    const QPointF origin = QPointF(rect.topLeft()) + text.origin;
    // A clip of one rectangle is given back as it was set: quicker than
    // saving and restoring the painter's whole state.
    const bool cut = text.clipped;
    if (cut && kind == clip_kind::region) {
        painter.save();
    }
    if (cut) {
        painter.setClipRect(QRectF(rect), Qt::IntersectClip);
    }
    for (const QGlyphRun& run : text.runs) {
        painter.drawGlyphRun(origin, run);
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

LabelGlyphs::shaped LabelGlyphs::shape(const QString& text)
{
    shaped result;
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
            candidate.origin = QPointF((size_.width() - advance) / 2, (size_.height() - heights[k]) / 2);
            const QRectF bounds((size_.width() - width) / 2, candidate.origin.y(), width, heights[k]);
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
            return tried[k];
        }
    }
    return result;
}
