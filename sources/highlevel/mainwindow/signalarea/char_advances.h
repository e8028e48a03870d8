#pragma once

// Where the characters of a long line of text lie in a font, told without
// laying the whole line out (a layout costs in proportion to the text; a
// label shows a few characters of it): the advance of each character, and
// what each pair of neighbours adds to it (kerning, a ligature), each
// measured once. For the scripts whose shaping is made of these (Latin,
// Greek, Cyrillic and the like) the positions are those of a layout; for
// others they are close.

#include <QFont>
#include <QFontMetricsF>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

class CharAdvances
{
public:
    // The characters [first, last) of a line, and where `first` starts from
    // the line's left edge.
    struct span
    {
        int first = 0;
        int last = 0;
        qreal left = 0;
    };

    // Measures in this font from now on.
    void reset(const QFont& font);
    // The line's whole advance.
    qreal width(const QString& line);
    // The characters of `line` that reach into [from, to], in pixels from
    // its left edge, widened to whole characters with their marks; empty
    // when none does.
    span reaching(const QString& line, qreal from, qreal to);
    // Bytes held beyond the object's own.
    std::size_t bytes() const;

private:
    // The code point at `i` and where the next one starts.
    static char32_t code_at(const QString& line, int i, int& next);
    qreal advance(char32_t code);
    // What the pair adds to the advances of its two characters.
    qreal pair_extra(char32_t first, char32_t second);
    // Walks the line, giving each character's start, end (its advance and
    // what the pair with the next adds) and index to `visit` until it
    // returns false.
    template <typename Visit>
    void walk(const QString& line, Visit visit);

    std::optional<QFontMetricsF> metrics_;
    // Latin-1 at once, the others by code; NaN until measured.
    std::array<qreal, 256> latin_{};
    std::unordered_map<char32_t, qreal> others_;
    std::unordered_map<std::uint64_t, qreal> pairs_;
};
