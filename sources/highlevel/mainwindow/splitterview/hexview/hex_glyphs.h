#pragma once

#include <QLatin1String>
#include <QPointF>
#include <QRawFont>
#include <QVector>

#include <array>

class QFont;
class QPainter;

// The characters of the hex dump, drawn a colour at a time: the glyphs of
// printable ASCII are looked up once per font, and a paint queues each
// character at its place and draws all of one colour in one call, where a
// call per byte spends most of a dump's paint on the calls themselves.
class HexGlyphs
{
public:
    // Glyphs queued for one colour.
    class Run
    {
    public:
        bool isEmpty() const { return glyphs.isEmpty(); }

    private:
        friend class HexGlyphs;
        QVector<quint32> glyphs;
        QVector<QPointF> positions;
    };

    void setFont(const QFont& font);
    // Queues the text with its baseline starting at (x, y), a character
    // outside printable ASCII as '.'; returns the x after it.
    qreal add(Run& run, QLatin1String text, qreal x, qreal y) const;
    // Draws the run in the painter's pen and empties it.
    void draw(QPainter& painter, Run& run) const;

private:
    static constexpr int first_char = 0x20;
    static constexpr int last_char = 0x7E;
    static int slotOf(char c);

    QRawFont raw_font;
    std::array<quint32, last_char - first_char + 1> glyph_of{};
    std::array<qreal, last_char - first_char + 1> advance_of{};
};
