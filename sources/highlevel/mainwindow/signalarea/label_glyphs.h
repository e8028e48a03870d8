#pragma once

// Labels centred in small rectangles (the markers' circles), drawn hundreds
// of times a paint, shaped once and then put down as glyphs: the same pixels
// as drawText(rect, Qt::AlignCenter, text), which cuts a text that does not
// fit at the rectangle's edges, at a fraction of its cost. Each label is kept
// under a key of the caller that names one text (a marker's name stamp) for
// as long as it is in use; what is kept is bounded in bytes, and what one
// paint makes by the work it may take, the rest waiting for the next paint.
//
// A short label is laid out whole, and put down as glyphs only after a trial
// showed the glyphs and the text drawn anew giving the same pixels; otherwise
// it is drawn anew each time. A longer one (a name of a thousand characters)
// is placed by the advances of its characters, measured once, and only the
// few characters that reach into the rectangle are laid out: a bounded number
// of them, however many take no room there (ShownChars). What is kept of
// such a label is those characters and their glyphs; when the glyphs of the
// labels in use would pass the bound, labels keep their characters only (a
// short one its text) and are laid out each time they are drawn. A paint
// uses at most one label for three columns, and the characters of one take
// 1.3 kilobytes at most: the bound holds for any view narrower than nine
// thousand columns.

#include "highlevel/mainwindow/signalarea/char_advances.h"

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

class QPainter;

class LabelGlyphs
{
public:
    // A label as shaped in the font of start().
    struct shaped
    {
        // One line of a long text: its characters that can show and where
        // they are laid out from (as `origins` and the runs' positions).
        struct piece
        {
            QString text;
            QPointF origin;
            QPointF from_line;
        };

        QList<QGlyphRun> runs;
        // Where each run's line starts from the rectangle's top left, as
        // drawText puts it before taking it to whole 64ths of a pixel; the
        // runs' glyphs lie from there.
        QVector<QPointF> origins;
        // The text does not fit the rectangle and is cut at its edges.
        bool clipped = false;
        // The glyphs are put down: they gave the text's own pixels in the
        // trial, or the text was too long to be laid out whole. Otherwise
        // the text is drawn anew each time.
        bool same = false;
        // The text, kept when it may be drawn anew.
        QString text;
        // A long text's lines that reach into the rectangle; its glyphs are
        // `runs` when `laid`, else laid out each time.
        QVector<piece> pieces;
        bool laid = true;
        std::size_t bytes = 0;
        // The last paint that used it.
        std::uint64_t used = 0;
    };

    // Labels of at most this many characters are laid out whole.
    static constexpr int most_whole_chars = 64;
    // What is kept at most, in bytes, at any time: many times what one paint
    // shows.
    static constexpr std::size_t most_bytes = std::size_t(4) << 20;

    // Starts the labels of a paint, all in this font and centred in
    // rectangles of this size, of which the paint may make labels of about
    // `work` characters in all (characters laid out or measured). The labels
    // kept in another font or size are dropped; when near most_bytes are
    // kept, those the last paint did not use are. Notes the painter's clip,
    // which a label cut to its rectangle gives back.
    void start(const QPainter& painter, const QFont& font, const QSize& size, std::size_t work);
    // The label kept under `key`, or none; valid until the next start().
    const shaped* kept(std::uint64_t key);
    // Whether the paint may make another label: the first one it may.
    bool may_make() const { return work_done_ < work_; }
    // Shapes `text` and keeps it under `key`; valid until the next start().
    const shaped& keep(std::uint64_t key, QString text);
    // Labels made since the font was set.
    std::uint64_t made() const { return made_; }
    // What drawText(rect, Qt::AlignCenter, text) draws in the painter's pen
    // and the font, rect being of the size given to start(). Where the trial
    // does not hold (`trial_holds` false: not a raster image) a short text is
    // drawn anew. The painter's font is left as it was.
    void draw(QPainter& painter, const QRect& rect, const shaped& glyphs, bool trial_holds) const;
    // The highest pixel row, from the rectangle's top, that the text may
    // touch; none for a text drawn anew, whose glyphs are unknown.
    std::optional<int> ink_top(const shaped& glyphs) const;
    std::size_t kept_count() const { return shaped_.size(); }
    // Texts shaped to measure characters since the font was set.
    std::uint64_t shapings() const { return advances_.shapings(); }
    // Bytes held for the labels.
    std::size_t bytes() const;
    // Drops every label (their owner went).
    void clear();

private:
    enum class clip_kind { none, rectangle, region };

    // The whole text laid out, with the trial.
    shaped shape_whole(const QString& text);
    // Only the characters reaching into the rectangle laid out, where the
    // advances place them.
    shaped shape_reaching(QString text);
    // The glyphs of a long text's pieces.
    void lay_out(shaped& glyphs) const;
    // Whether `bytes` more fit beside what is kept and the glyphs of one
    // label laid out to be drawn.
    bool room_for(std::size_t bytes) const;
    // Drops what is kept, the labels in use last, until `bytes` more fit.
    void make_room(std::size_t bytes);
    // Keeps a label's text or characters without its glyphs.
    static void drop_glyphs(shaped& label);
    // Cut to the rectangle when the glyphs are, then the painter's clip as
    // `kind` and `clip` say.
    static void put(QPainter& painter, const QRect& rect, const shaped& glyphs, clip_kind kind,
                    const QRect& clip);
    static std::size_t bytes_of(const shaped& glyphs);

    QFont font_;
    QSize size_;
    bool started_ = false;
    std::uint64_t paint_ = 0;
    // What this paint may make, and has made.
    std::size_t work_ = 0;
    std::size_t work_done_ = 0;
    std::uint64_t made_ = 0;
    std::size_t bytes_ = 0;
    CharAdvances advances_;
    // Node-based: what kept() and keep() hand out stays where it is while
    // others are added.
    std::unordered_map<std::uint64_t, shaped> shaped_;
    clip_kind clip_kind_ = clip_kind::region;
    QRect clip_;
    // Where shape_whole() draws its trials, kept from one text to the next.
    QImage trial_;
};
