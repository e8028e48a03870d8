/*
 * Turns characters into glyph numbers and positions, so that a whole run can be drawn in one call.
 * setFont fills the two tables, add reads them to queue text, and draw sends the queue to the
 * painter; setFont therefore has to come before the first add.
 */
#include "highlevel/mainwindow/splitterview/hexview/hex_glyphs.h"

#include <QFont>
#include <QGlyphRun>
#include <QPainter>
#include <QString>

void HexGlyphs::setFont(const QFont& font)
{
    raw_font = QRawFont::fromFont(font);
    QString chars;
    for (int c = first_char; c <= last_char; ++c)
        chars += QLatin1Char(static_cast<char>(c));
    const QVector<quint32> glyphs = raw_font.glyphIndexesForString(chars);
    const QVector<QPointF> advances = raw_font.advancesForGlyphIndexes(glyphs);
    for (int i = 0; i < chars.size() && i < glyphs.size() && i < advances.size(); ++i) {
        glyph_of[static_cast<std::size_t>(i)] = glyphs.at(i);
        advance_of[static_cast<std::size_t>(i)] = advances.at(i).x();
    }
}

int HexGlyphs::slotOf(char c)
{
    // Made unsigned first, since a byte of 0x80 or more could be negative as a char. 'A' (0x41)
    // gives slot 33; 0x0A is replaced by '.' and gives 14.
    const auto u = static_cast<unsigned char>(c);
    return (u >= first_char && u <= last_char ? u : '.') - first_char;
}

qreal HexGlyphs::add(Run& run, QLatin1String text, qreal x, qreal y) const
{
    for (const char c : text) {
        const auto slot = static_cast<std::size_t>(slotOf(c));
        run.glyphs.append(glyph_of[slot]);
        run.positions.append(QPointF(x, y));
        x += advance_of[slot];
    }
    return x;
}

void HexGlyphs::draw(QPainter& painter, Run& run) const
{
    if (!run.isEmpty()) {
        QGlyphRun glyphs;
        glyphs.setRawFont(raw_font);
        glyphs.setGlyphIndexes(run.glyphs);
        glyphs.setPositions(run.positions);
        // The queued positions are already viewport coordinates, hence the zero origin.
        painter.drawGlyphRun(QPointF(0, 0), glyphs);
    }
    run.glyphs.clear();
    run.positions.clear();
}
