/*
 * Places the characters of a line by summing cached advances and pair corrections. reset comes
 * first, since it supplies the metrics, and start_text then opens each text by refilling the
 * budgets that shaping and glyph reads draw on. measure walks the whole line and notes resume
 * points; reaching takes that result and walks again from the nearest useful point. Both use the
 * same walk and the same caches, so their positions agree as long as neither reset nor start_text
 * comes between them.
 */
#include "highlevel/mainwindow/signalarea/char_advances.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

constexpr float unknown = std::numeric_limits<float>::quiet_NaN();
// The first plane, kept by code.
constexpr char32_t plane_size = 0x10000;
// A walk may start again every so many characters.
constexpr int resume_every = 1024;
// Marks looked back over for the character they belong with.
constexpr int most_marks_back = 64;

QString text_of(char32_t code)
{
    const uint wide = static_cast<uint>(code);
    return QString::fromUcs4(&wide, 1);
}

} // namespace

// Linear probing that ends at the key or at a free slot. It needs a table with slots, some of them
// free; put sees to both by growing before it calls this.
std::size_t CharAdvances::table::place_of(std::uint64_t key) const
{
    std::size_t slot = slot_of(key);
    while (keys_[slot] != 0 && keys_[slot] != key + 1) {
        slot = (slot + 1) & (keys_.size() - 1);
    }
    return slot;
}

bool CharAdvances::table::put(std::uint64_t key, float value)
{
    if (room() == 0) {
        return false;
    }
    // Keeps the load at a quarter: 64 slots take 16 entries, and the 17th (17 * 4 = 68) doubles
    // them to 128. An empty table starts here with 64.
    if ((size_ + 1) * 4 > keys_.size()) {
        // Twice the slots, each measure put again.
        std::vector<std::uint64_t> keys(std::max<std::size_t>(64, keys_.size() * 2), 0);
        std::vector<float> values(keys.size(), 0);
        keys.swap(keys_);
        values.swap(values_);
        // After the swaps the local vectors hold the old entries. Each is placed anew because its
        // slot depends on the table size.
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (keys[k] != 0) {
                const std::size_t slot = place_of(keys[k] - 1);
                keys_[slot] = keys[k];
                values_[slot] = values[k];
            }
        }
    }
    const std::size_t slot = place_of(key);
    // Putting a known key again replaces its value without using up room.
    if (keys_[slot] == 0) {
        ++size_;
    }
    keys_[slot] = key + 1;
    values_[slot] = value;
    return true;
}

void CharAdvances::table::clear()
{
    keys_ = {};
    values_ = {};
    size_ = 0;
}

// Everything cached was measured in the previous font, so all of it is dropped along with the
// script advances.
void CharAdvances::reset(const QFont& font)
{
    metrics_.emplace(font);
    std::fill(std::begin(latin_), std::end(latin_), unknown);
    plane_ = {};
    others_.clear();
    pairs_.clear();
    shapings_left_ = most_shapings_per_text;
    glyph_reads_left_ = most_glyph_reads_per_text;
    average_ = static_cast<float>(metrics_->averageCharWidth());
    script_advance_.fill(unknown);
}

void CharAdvances::start_text()
{
    shapings_left_ = most_shapings_per_text;
    glyph_reads_left_ = most_glyph_reads_per_text;
    // Room for every shaping of the text: what is kept stays put while it
    // is walked, so each walk gives the same places.
    const auto most = static_cast<std::size_t>(most_shapings_per_text);
    // A shaping adds at most one entry, so 512 free places cannot run out midway. pairs_ holds up
    // to 8192 / 4 = 2048 entries and is emptied once more than 1536 are in use.
    if (pairs_.room() < most) {
        pairs_.clear();
    }
    if (others_.room() < most) {
        others_.clear();
    }
}

bool CharAdvances::joins_previous(char32_t code)
{
    return QChar::isMark(code) || code == 0x200D || (code >= 0xFE00 && code <= 0xFE0F) ||
           (code >= 0xE0100 && code <= 0xE01EF);
}

// Spends one shaping without checking the budget; that is left to the callers.
qreal CharAdvances::shaped(QStringView text)
{
    ++shapings_;
    --shapings_left_;
    return metrics_->horizontalAdvance(text.toString());
}

qreal CharAdvances::glyph_advance(char32_t code)
{
    return metrics_->horizontalAdvance(QChar(static_cast<ushort>(code)));
}

qreal CharAdvances::measure_char(char32_t code)
{
    if (!metrics_) {
        return 0;
    }
    // Latin-1 is shaped even when the budget is spent, at most 256 times per font. shapings_left_
    // can therefore drop below zero, and tests of it must not compare with zero for equality.
    if (code < 256) {
        const auto width = static_cast<float>(shaped(text_of(code)));
        latin_[code] = width;
        script_advance_[QChar::script(code)] = width;
        return width;
    }
    if (code < plane_size) {
        if (plane_.empty()) {
            plane_.assign(plane_size, unknown);
        }
        if (shapings_left_ > 0) {
            return keep(code, static_cast<float>(shaped(text_of(code))), 0);
        }
        if (glyph_reads_left_ > 0) {
            --glyph_reads_left_;
            return keep(code, static_cast<float>(glyph_advance(code)), -1);
        }
        // NaN means that no character of this script has been measured yet.
        const float known = script_advance_[QChar::script(code)];
        return keep(code, std::isnan(known) ? average_ : known, from_script);
    }
    if (const float* found = others_.find(code)) {
        return *found;
    }
    if (shapings_left_ > 0 && others_.room() > 0) {
        const auto width = static_cast<float>(shaped(text_of(code)));
        others_.put(code, width);
        return width;
    }
    // Not stored, so a later text with shapings left can still measure the character.
    return average_;
}

float CharAdvances::keep(char32_t code, float width, float kind)
{
    // The clamp keeps the three kinds apart in one float: shaped 0 to 1023, glyph -1 to -1024,
    // script -2048 to -3071. A glyph width of 12.5 is stored as -13.5 and read back as -1 + 13.5.
    width = std::min(std::max(width, 0.0f), 1023.0f);
    if (kind == 0) {
        plane_[code] = width;
    } else {
        plane_[code] = kind - width;
    }
    // A borrowed width must not pass for a measured one, or the font's average could become the
    // script's advance.
    if (kind != from_script) {
        script_advance_[QChar::script(code)] = width;
    }
    return width;
}

qreal CharAdvances::measure_pair(char32_t first, char32_t second, std::uint64_t key)
{
    // Taken before the budget test because measuring either character may spend the last shaping.
    const qreal apart = advance(first) + advance(second);
    if (!metrics_ || shapings_left_ <= 0 || pairs_.room() == 0) {
        return 0;
    }
    // Advances of 8 and 7 with a pair laid out at 14 give -1.
    const auto extra = static_cast<float>(shaped(text_of(first) + text_of(second)) - apart);
    pairs_.put(key, extra);
    return extra;
}

template <typename Visit>
void CharAdvances::walk(QStringView line, int i, qreal x, Visit visit)
{
    int next = i;
    char32_t code = i < line.size() ? code_at(line, i, next) : 0;
    // The last pair looked up: a run of one character looks up one.
    char32_t pair_first = 0;
    char32_t pair_second = 0;
    qreal pair_step = -1;
    while (i < line.size()) {
        // Saved because reading the following character moves next on past it.
        const int after = next;
        qreal step = 0;
        char32_t following = 0;
        if (after >= line.size()) {
            step = advance(code);
        } else if (following = code_at(line, after, next);
                   pair_step >= 0 && code == pair_first && following == pair_second) {
            step = pair_step;
        } else {
            // A layout gives what a pair adds to the first one's advance.
            step = advance(code) + pair_extra(code, following);
            pair_first = code;
            pair_second = following;
            // -1 stands for no pair remembered, so a negative step is worked out again each time.
            pair_step = step >= 0 ? step : -1;
        }
        if (!visit(i, x, x + step)) {
            return;
        }
        x += step;
        i = after;
        code = following;
    }
}

CharAdvances::measured CharAdvances::measure(QStringView line)
{
    measured whole;
    int next_resume = 0;
    walk(line, 0, 0, [&](int i, qreal left, qreal right) {
        // Indices count UTF-16 units: a surrogate pair at 1023 puts the next point at 1025, and
        // the one after at 2049 or later.
        if (i >= next_resume) {
            whole.resume.emplace_back(i, left);
            next_resume = i + resume_every;
        }
        whole.width = right;
        return true;
    });
    return whole;
}

CharAdvances::span CharAdvances::reaching(QStringView line, const measured& whole, qreal from, qreal to)
{
    // From the last place a walk may start again left of `from`: the
    // characters before it end there.
    int start = 0;
    qreal x = 0;
    for (const auto& [i, left] : whole.resume) {
        // A point exactly at from is not used: the character before it ends at from and still
        // counts as reaching in.
        if (left >= from) {
            break;
        }
        start = i;
        x = left;
    }
    span found;
    found.first = -1;
    walk(line, start, x, [&](int i, qreal left, qreal right) {
        if (left > to) {
            return false;
        }
        if (right >= from) {
            if (found.first == -1) {
                found.first = i;
                found.left = left;
            }
            // Holds the start of the last character for now; it becomes the end of the span below.
            found.last = i;
        }
        return true;
    });
    if (found.first == -1) {
        return span();
    }
    // Whole characters: a mark goes with what it marks.
    int next = 0;
    code_at(line, found.last, next);
    found.last = next;
    while (found.last < line.size() && joins_previous(code_at(line, found.last, next))) {
        found.last = next;
    }
    if (joins_previous(code_at(line, found.first, next))) {
        // Back to the character it belongs with, laid out again from there;
        // a few marks back at most.
        for (int k = 0; k < most_marks_back && found.first > 0; ++k) {
            int previous = found.first - 1;
            if (previous > 0 && line.at(previous).isLowSurrogate() && line.at(previous - 1).isHighSurrogate()) {
                --previous;
            }
            const char32_t code = code_at(line, previous, next);
            // Undoes one step of walk: the advance and the pair correction are taken off together,
            // so left stays in line with the measured positions.
            found.left -= advance(code) + pair_extra(code, code_at(line, found.first, next));
            found.first = previous;
            if (!joins_previous(code)) {
                break;
            }
        }
    }
    return found;
}

std::size_t CharAdvances::bytes() const
{
    return plane_.capacity() * sizeof(float) + others_.bytes() + pairs_.bytes();
}
