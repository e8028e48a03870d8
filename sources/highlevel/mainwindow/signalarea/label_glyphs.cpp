#include "highlevel/mainwindow/signalarea/label_glyphs.h"

#include "highlevel/mainwindow/signalarea/shown_chars.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTextLayout>

#include <algorithm>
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

// A glyph as bytes_of() counts it: its index and position.
constexpr std::size_t glyph_bytes = sizeof(quint32) + sizeof(QPointF);
// A run of glyphs beyond them.
constexpr std::size_t run_bytes = 128 + sizeof(QPointF);
// Lines of a long text that reach into the rectangle at most: drawText lays
// out no more lines than fill it.
constexpr std::size_t most_pieces = 4;
// Room kept for the glyphs of a label laid out only to be drawn: at most one
// glyph per character and one run per glyph.
constexpr std::size_t most_drawn_bytes = most_pieces * ShownChars::most_chars * (glyph_bytes + run_bytes);

// drawText breaks lines at these (it takes "\n" as the first).
int next_line_break(const QString& text, int from)
{
    const int newline = text.indexOf(QLatin1Char('\n'), from);
    const int separator = text.indexOf(QChar(QChar::LineSeparator), from);
    if (newline == -1 || separator == -1) {
        return std::max(newline, separator);
    }
    return std::min(newline, separator);
}

} // namespace

void LabelGlyphs::start(const QPainter& painter, const QFont& font, const QSize& size, std::size_t work)
{
    ++paint_;
    work_ = work;
    work_done_ = 0;
    if (!started_ || font != font_ || size != size_) {
        clear();
        started_ = true;
        font_ = font;
        size_ = size;
        advances_.reset(font);
    } else if (!room_for(0)) {
        // What the last paint used stays: the next one most likely shows it.
        for (auto it = shaped_.begin(); it != shaped_.end();) {
            if (it->second.used + 1 < paint_) {
                bytes_ -= it->second.bytes;
                it = shaped_.erase(it);
            } else {
                ++it;
            }
        }
        if (!room_for(0)) {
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

bool LabelGlyphs::room_for(std::size_t more) const
{
    return bytes() + more + most_drawn_bytes <= most_bytes;
}

const LabelGlyphs::shaped* LabelGlyphs::kept(std::uint64_t key)
{
    const auto found = shaped_.find(key);
    if (found == shaped_.end()) {
        return nullptr;
    }
    shaped& label = found->second;
    label.used = paint_;
    if (!label.laid) {
        // Its glyphs again once they fit.
        std::size_t most = 0;
        for (const shaped::piece& piece : label.pieces) {
            most += static_cast<std::size_t>(piece.text.size()) * (glyph_bytes + run_bytes);
        }
        if (room_for(most)) {
            bytes_ -= label.bytes;
            lay_out(label);
            label.laid = true;
            label.bytes = bytes_of(label);
            bytes_ += label.bytes;
        }
    }
    return &label;
}

const LabelGlyphs::shaped& LabelGlyphs::keep(std::uint64_t key, QString text)
{
    const auto found = shaped_.find(key);
    if (found != shaped_.end()) {
        bytes_ -= found->second.bytes;
        shaped_.erase(found);
    }
    // A whole text is laid out and drawn in the trial; a longer one costs
    // its measures and the characters laid out.
    const std::uint64_t shapings_before = advances_.shapings();
    const auto characters = static_cast<std::size_t>(text.size());
    shaped made = text.size() <= most_whole_chars ? shape_whole(text) : shape_reaching(std::move(text));
    std::size_t work = static_cast<std::size_t>(advances_.shapings() - shapings_before);
    if (made.pieces.isEmpty()) {
        work += characters;
    }
    for (const shaped::piece& piece : made.pieces) {
        work += static_cast<std::size_t>(piece.text.size());
    }
    work_done_ += std::max<std::size_t>(work, 1);
    ++made_;
    made.bytes = bytes_of(made);
    make_room(made.bytes);
    if (!room_for(made.bytes)) {
        drop_glyphs(made);
    }
    made.used = paint_;
    bytes_ += made.bytes;
    return shaped_.emplace(key, std::move(made)).first->second;
}

void LabelGlyphs::drop_glyphs(shaped& label)
{
    if (label.runs.isEmpty()) {
        return;
    }
    label.runs.clear();
    label.origins.clear();
    if (label.pieces.isEmpty()) {
        // A short text is drawn anew.
        label.same = false;
    } else {
        label.laid = false;
    }
    label.bytes = bytes_of(label);
}

void LabelGlyphs::make_room(std::size_t more)
{
    // What no paint used lately goes first; then the glyphs of the labels
    // in use, which keep their characters and are laid out when drawn (a
    // bounded cost, where a label made again measures its whole text);
    // then what the last paint used.
    auto drop_while = [&](auto drop) {
        for (auto it = shaped_.begin(); it != shaped_.end() && !room_for(more);) {
            const std::size_t before = it->second.bytes;
            if (drop(it->second)) {
                bytes_ -= before;
                it = shaped_.erase(it);
                continue;
            }
            bytes_ = bytes_ - before + it->second.bytes;
            ++it;
        }
    };
    drop_while([this](const shaped& label) { return label.used + 1 < paint_; });
    drop_while([](shaped& label) {
        drop_glyphs(label);
        return false;
    });
    drop_while([this](const shaped& label) { return label.used < paint_; });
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
    made_ = 0;
    advances_ = CharAdvances();
    trial_ = QImage();
}

std::size_t LabelGlyphs::bytes_of(const shaped& glyphs)
{
    // The map's node and bucket, the record, the texts and each run with
    // its glyph indexes and positions.
    std::size_t bytes = sizeof(shaped) + sizeof(qint64) + 4 * sizeof(void*) +
                        static_cast<std::size_t>(glyphs.text.capacity()) * sizeof(QChar);
    for (const shaped::piece& piece : glyphs.pieces) {
        bytes += sizeof(shaped::piece) + static_cast<std::size_t>(piece.text.capacity()) * sizeof(QChar);
    }
    for (const QGlyphRun& run : glyphs.runs) {
        bytes += run_bytes + static_cast<std::size_t>(run.glyphIndexes().size()) * glyph_bytes;
    }
    return bytes;
}

void LabelGlyphs::draw(QPainter& painter, const QRect& rect, const shaped& glyphs, bool trial_holds) const
{
    if (!glyphs.laid) {
        shaped now = glyphs;
        lay_out(now);
        put(painter, rect, now, clip_kind_, clip_);
        return;
    }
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
    if (!glyphs.laid) {
        return std::nullopt;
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

LabelGlyphs::shaped LabelGlyphs::shape_reaching(QString text)
{
    shaped result;
    result.same = true;
    // The lines as drawText makes them: broken at line breaks, a tab or a
    // carriage return drawn as a blank, stacked on whole pixels, the stack
    // and each line centred. It lays out no more lines than fill the
    // rectangle, and centres those.
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QFontMetricsF metrics(font_);
    const qreal leading = metrics.leading();
    const qreal line_height = metrics.ascent() + metrics.descent();
    struct line
    {
        int begin;
        int end;
        qreal top;
    };
    std::vector<line> lines{{0, static_cast<int>(text.size()), 0}};
    qreal height = line_height;
    for (int at = next_line_break(text, 0); at != -1; at = next_line_break(text, at + 1)) {
        lines.back().end = at;
        if (height >= size_.height() || lines.size() == most_pieces) {
            break;
        }
        height = std::ceil(height + leading);
        lines.push_back({at + 1, static_cast<int>(text.size()), height});
        height += line_height;
    }
    const qreal y_offset = (size_.height() - height) / 2;
    // It cuts the text at the rectangle's edges when the text does not fit
    // (marks stacked on a narrow letter may reach out of it uncut).
    result.clipped = height > size_.height();
    advances_.start_text();
    for (const line& each : lines) {
        const QStringView line = QStringView(text).mid(each.begin, each.end - each.begin);
        const CharAdvances::measured whole = advances_.measure(line);
        result.clipped = result.clipped || whole.width > size_.width();
        const qreal x_offset = (size_.width() - whole.width) / 2;
        const CharAdvances::span piece =
            advances_.reaching(line, whole, -trial_margin - x_offset, size_.width() + trial_margin - x_offset);
        if (piece.first >= piece.last) {
            continue;
        }
        QString shown = ShownChars::of(line.mid(piece.first, piece.last - piece.first), advances_);
        if (!shown.isEmpty()) {
            shown.squeeze();
            result.pieces.append(
                {std::move(shown), QPointF(x_offset, y_offset), QPointF(piece.left, each.top)});
        }
    }
    lay_out(result);
    return result;
}

void LabelGlyphs::lay_out(shaped& glyphs) const
{
    glyphs.runs.clear();
    glyphs.origins.clear();
    for (const shaped::piece& piece : glyphs.pieces) {
        QTextLayout layout(piece.text, font_);
        layout.beginLayout();
        QTextLine laid = layout.createLine();
        if (laid.isValid()) {
            laid.setPosition(QPointF(0, 0));
        }
        layout.endLayout();
        // The glyphs from where the line starts: their characters' place in
        // the line, and the line's place in the stack.
        for (QGlyphRun run : layout.glyphRuns()) {
            QVector<QPointF> positions = run.positions();
            for (QPointF& position : positions) {
                position += piece.from_line;
            }
            run.setPositions(positions);
            glyphs.runs.append(run);
            glyphs.origins.append(piece.origin);
        }
    }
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
    // Drawn anew: no glyphs kept.
    result.runs.clear();
    return result;
}
