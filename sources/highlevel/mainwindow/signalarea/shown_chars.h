#pragma once

// The characters of a piece of a line that a layout needs to show it, in a
// bounded count. Characters without an advance take no room, so any number
// of them may lie where a few characters show: only the first few after each
// character with an advance are kept (a letter's marks stack on it, and a
// thousand of them show no more than a few), bidi embeddings, overrides and
// isolates that hold nothing with an advance go with their ends, and an end
// that closes nothing goes.

#include <QString>
#include <QStringView>

class CharAdvances;

class ShownChars
{
public:
    // Characters without an advance kept after one with an advance (or at
    // the start).
    static constexpr int most_without_advance = 16;
    // Characters kept in all.
    static constexpr int most_chars = 128;
    // Embeddings, overrides and isolates open at once: the deepest a layout
    // takes; those opened deeper are left out with their ends.
    static constexpr int most_depth = 125;

    static QString of(QStringView piece, CharAdvances& advances);
};
