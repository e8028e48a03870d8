#pragma once

// Where the characters of a long line of text lie in a font, told without
// laying the whole line out (a layout costs in proportion to the text; a
// label shows a few characters of it): the advance of each character, and
// what each pair of neighbours adds to it (kerning, a ligature), each
// measured once. For the scripts whose shaping is made of these (Latin,
// Greek, Cyrillic and the like) the positions are those of a layout; for
// others they are close.
//
// A measure shapes its characters, which costs microseconds: each text may
// take a bounded number of them (start_text). Past that a character's
// advance is read from its glyph alone (a bounded number of those too, then
// taken as the last measured character's of its script, which for the
// scripts of even advances, as CJK, is its own) and a pair adds nothing, so
// that a line of a million different characters costs a walk, not a million
// shapings. Every walk of one text gives its characters the same places.

#include <QChar>
#include <QFont>
#include <QFontMetricsF>
#include <QStringView>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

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

    // A line measured: its whole advance, and where a walk may start again
    // (a character index and its left edge) every so many characters.
    struct measured
    {
        qreal width = 0;
        std::vector<std::pair<int, qreal>> resume;
    };

    // Shapings one text may take, characters and pairs together, and
    // characters' advances it may read from their glyphs.
    static constexpr int most_shapings_per_text = 512;
    static constexpr int most_glyph_reads_per_text = 1024;

    // Measures in this font from now on.
    void reset(const QFont& font);
    // Starts the measures of another text.
    void start_text();
    // Walks the whole line once.
    measured measure(QStringView line);
    // The characters of `line` that reach into [from, to], in pixels from
    // its left edge, widened to whole characters with their marks; empty
    // when none does. `line` as given to measure().
    span reaching(QStringView line, const measured& whole, qreal from, qreal to);
    // Whether a character moves the pen (marks, joiners, bidi controls and
    // zero-width spaces do not).
    bool has_advance(char32_t code) { return advance(code) > 0; }
    // Bytes held beyond the object's own.
    std::size_t bytes() const;
    // Shapings made since the font was set, for tests of the bound.
    std::uint64_t shapings() const { return shapings_; }

    // The code point at `i` and where the next one starts.
    static char32_t code_at(QStringView line, int i, int& next)
    {
        const QChar c = line.at(i);
        next = i + 1;
        if (c.isHighSurrogate() && next < line.size() && line.at(next).isLowSurrogate()) {
            ++next;
            return QChar::surrogateToUcs4(c, line.at(i + 1));
        }
        return c.unicode();
    }
    // A character that belongs with the one before it: a mark, a joiner or a
    // variation selector.
    static bool joins_previous(char32_t code);

private:
    // Measures by code or code pair, in open addressing, growing with what
    // it holds; emptied only at a text's start, when that text's shapings
    // might not fit.
    class table
    {
    public:
        // `most` a power of two.
        explicit table(std::size_t most)
            : most_slots_(most)
        {}
        const float* find(std::uint64_t key) const
        {
            if (size_ == 0) {
                return nullptr;
            }
            for (std::size_t slot = slot_of(key);; slot = (slot + 1) & (keys_.size() - 1)) {
                if (keys_[slot] == key + 1) {
                    return &values_[slot];
                }
                if (keys_[slot] == 0) {
                    return nullptr;
                }
            }
        }
        // False when full: the value is not kept.
        bool put(std::uint64_t key, float value);
        void clear();
        std::size_t size() const { return size_; }
        // Filled to a quarter at most, so that a miss looks at a slot or two.
        std::size_t room() const { return most_slots_ / 4 - size_; }
        std::size_t bytes() const { return keys_.capacity() * (sizeof(std::uint64_t) + sizeof(float)); }

    private:
        // Fibonacci hashing: the slots are a power of two.
        std::size_t slot_of(std::uint64_t key) const
        {
            return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 32) & (keys_.size() - 1);
        }
        // Where `key` is, or the free slot it would take.
        std::size_t place_of(std::uint64_t key) const;

        std::size_t most_slots_;
        std::size_t size_ = 0;
        // Key 0 marks a free slot; keys are stored plus one.
        std::vector<std::uint64_t> keys_;
        std::vector<float> values_;
    };

    // Looked up on every character of a line: measured elsewhere.
    qreal advance(char32_t code)
    {
        if (code < 256) {
            const float known = latin_[code];
            if (!std::isnan(known)) {
                return known;
            }
        } else if (code < 0x10000 && !plane_.empty()) {
            const float known = plane_[code];
            if (known >= 0) {
                return known;
            }
            // Read from the glyph, or taken from its script's: measured
            // again while the text may.
            if (known < 0 && shapings_left_ <= 0) {
                if (known > from_script) {
                    return -1 - known;
                }
                if (glyph_reads_left_ <= 0) {
                    return from_script - known;
                }
            }
        }
        return measure_char(code);
    }
    qreal measure_char(char32_t code);
    // Keeps a measure of the first plane, of a kind (0 shaped, -1 read from
    // the glyph, from_script).
    float keep(char32_t code, float width, float kind);
    // What the pair adds to the advances of its two characters.
    qreal pair_extra(char32_t first, char32_t second)
    {
        const std::uint64_t key = (std::uint64_t(first) << 21) | second;
        if (const float* found = pairs_.find(key)) {
            return *found;
        }
        return shapings_left_ > 0 ? measure_pair(first, second, key) : 0;
    }
    qreal measure_pair(char32_t first, char32_t second, std::uint64_t key);
    // A text's advance as laid out: one of the text's shapings.
    qreal shaped(QStringView text);
    // A character's advance read from its glyph alone.
    qreal glyph_advance(char32_t code);
    // Walks the line from character `i` at `x`, giving each character's
    // start, end (its advance and what the pair with the next adds) and
    // index to `visit` until it returns false.
    template <typename Visit>
    void walk(QStringView line, int i, qreal x, Visit visit);

    std::optional<QFontMetricsF> metrics_;
    int shapings_left_ = most_shapings_per_text;
    int glyph_reads_left_ = most_glyph_reads_per_text;
    // The last advance measured of each script; NaN for none.
    std::array<float, QChar::ScriptCount> script_advance_{};
    float average_ = 0;
    std::uint64_t shapings_ = 0;
    // Latin-1 at once, shaped; NaN until measured.
    float latin_[256] = {};
    // The rest of the first plane by code once one of them shows: NaN until
    // measured, the advance when shaped, -1 - the advance when read from
    // the glyph, from_script - the advance when taken from its script's
    // (advances below 1024 pixels, each exact in a float); measured again
    // when a later text may.
    std::vector<float> plane_;
    static constexpr float from_script = -2048;
    // Beyond the first plane, those shaped; the others are taken as the
    // font's average character.
    table others_{4096};
    table pairs_{8192};
};
