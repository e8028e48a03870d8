#pragma once

// Short texts drawn centred in a rectangle thousands of times a paint (the
// labels in the markers' circles), shaped once and then put down as glyphs:
// the same pixels as drawText(rect, Qt::AlignCenter, text) at a fraction of
// its cost, which is mostly the shaping. A text is put down as glyphs only
// after a trial showed the glyphs and the text drawn anew giving the same
// pixels; otherwise it is drawn anew each time.

#include <QFont>
#include <QGlyphRun>
#include <QHashFunctions>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstddef>
#include <optional>
#include <unordered_map>

class QPainter;

class LabelGlyphs
{
public:
    // A text as shaped in the font of start().
    struct shaped
    {
        QList<QGlyphRun> runs;
        // Where the glyphs' origin lies from the rectangle's top left.
        QPointF origin;
        // The text does not fit the rectangle and is cut at its edges.
        bool clipped = false;
        // The glyphs gave the text's own pixels in the trial; otherwise the
        // text is drawn anew each time.
        bool same = false;
    };

    // Starts the labels of a paint, all in this font and centred in
    // rectangles of this size; notes the painter's clip, which a label cut
    // to its rectangle gives back.
    void start(const QPainter& painter, const QFont& font, const QSize& size);
    // The text shaped, from the texts kept or shaped now; valid until the
    // next start().
    const shaped& find(const QString& text);
    // What drawText(rect, Qt::AlignCenter, text) draws in the painter's pen
    // and the font, rect being of the size given to start(). The painter's
    // font is left as it was.
    void draw(QPainter& painter, const QRect& rect, const QString& text, const shaped& glyphs) const;
    // The highest pixel row, from the rectangle's top, that the text may
    // touch; none for a text drawn anew each time, whose glyphs are unknown.
    std::optional<int> ink_top(const shaped& glyphs) const;
    // Texts shaped so far (kept until the font or the size changes, or
    // there are too many at the start of a paint).
    std::size_t kept() const { return shaped_.size(); }

private:
    enum class clip_kind { none, rectangle, region };
    struct text_hash
    {
        std::size_t operator()(const QString& text) const { return qHash(text); }
    };

    shaped shape(const QString& text);
    // Cut to the rectangle when the glyphs are, then the painter's clip as
    // `kind` and `clip` say.
    static void put(QPainter& painter, const QRect& rect, const shaped& glyphs, clip_kind kind,
                    const QRect& clip);

    QFont font_;
    QSize size_;
    // Node-based: what find() hands out stays where it is while others are added.
    std::unordered_map<QString, shaped, text_hash> shaped_;
    clip_kind clip_kind_ = clip_kind::region;
    QRect clip_;
    // Where shape() draws its trials, kept from one text to the next.
    QImage trial_;
};
