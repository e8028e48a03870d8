#include "highlevel/mainwindow/signalarea/char_advances.h"

#include <cmath>
#include <limits>

namespace {

// Measures kept at most of each kind: a text of any script meets far fewer.
constexpr std::size_t most_measures = std::size_t(1) << 16;

// A character that belongs with the one before it: a mark, a joiner or a
// variation selector.
bool joins_previous(char32_t code)
{
    return QChar::isMark(code) || code == 0x200D || (code >= 0xFE00 && code <= 0xFE0F) ||
           (code >= 0xE0100 && code <= 0xE01EF);
}

QString text_of(char32_t code)
{
    const uint wide = static_cast<uint>(code);
    return QString::fromUcs4(&wide, 1);
}

} // namespace

void CharAdvances::reset(const QFont& font)
{
    metrics_.emplace(font);
    latin_.fill(std::numeric_limits<qreal>::quiet_NaN());
    others_.clear();
    pairs_.clear();
}

char32_t CharAdvances::code_at(const QString& line, int i, int& next)
{
    const QChar c = line.at(i);
    next = i + 1;
    if (c.isHighSurrogate() && next < line.size() && line.at(next).isLowSurrogate()) {
        ++next;
        return QChar::surrogateToUcs4(c, line.at(i + 1));
    }
    return c.unicode();
}

qreal CharAdvances::advance(char32_t code)
{
    if (!metrics_) {
        return 0;
    }
    if (code < latin_.size()) {
        qreal& known = latin_[code];
        if (std::isnan(known)) {
            known = metrics_->horizontalAdvance(QChar(static_cast<ushort>(code)));
        }
        return known;
    }
    const auto found = others_.find(code);
    if (found != others_.end()) {
        return found->second;
    }
    if (others_.size() >= most_measures) {
        others_.clear();
    }
    const qreal width = metrics_->horizontalAdvance(text_of(code));
    others_.emplace(code, width);
    return width;
}

qreal CharAdvances::pair_extra(char32_t first, char32_t second)
{
    if (!metrics_) {
        return 0;
    }
    const std::uint64_t key = (std::uint64_t(first) << 32) | second;
    const auto found = pairs_.find(key);
    if (found != pairs_.end()) {
        return found->second;
    }
    if (pairs_.size() >= most_measures) {
        pairs_.clear();
    }
    const qreal extra =
        metrics_->horizontalAdvance(text_of(first) + text_of(second)) - advance(first) - advance(second);
    pairs_.emplace(key, extra);
    return extra;
}

template <typename Visit>
void CharAdvances::walk(const QString& line, Visit visit)
{
    qreal x = 0;
    int next = 0;
    char32_t code = line.isEmpty() ? 0 : code_at(line, 0, next);
    for (int i = 0; i < line.size();) {
        int after = next;
        qreal step = advance(code);
        char32_t following = 0;
        if (after < line.size()) {
            following = code_at(line, after, next);
            // A layout gives what a pair adds to the first one's advance.
            step += pair_extra(code, following);
        }
        if (!visit(i, x, x + step)) {
            return;
        }
        x += step;
        i = after;
        code = following;
    }
}

qreal CharAdvances::width(const QString& line)
{
    qreal end = 0;
    walk(line, [&end](int, qreal, qreal right) {
        end = right;
        return true;
    });
    return end;
}

CharAdvances::span CharAdvances::reaching(const QString& line, qreal from, qreal to)
{
    span found;
    found.first = -1;
    walk(line, [&](int i, qreal left, qreal right) {
        if (left > to) {
            return false;
        }
        if (right >= from) {
            if (found.first == -1) {
                found.first = i;
                found.left = left;
            }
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
    if (joins_previous(code_at(line, found.first, next)) && found.first > 0) {
        // Back to the character it belongs with: laid out again from there.
        int start = 0;
        qreal x = 0;
        walk(line, [&](int i, qreal left, qreal) {
            if (i >= found.first) {
                return false;
            }
            int after = 0;
            if (!joins_previous(code_at(line, i, after))) {
                start = i;
                x = left;
            }
            return true;
        });
        found.first = start;
        found.left = x;
    }
    return found;
}

std::size_t CharAdvances::bytes() const
{
    // A node of a map: its value, a link and the hash, and a bucket.
    const std::size_t node = 4 * sizeof(void*);
    auto held = [node](const auto& map, std::size_t value) {
        return map.empty() ? 0 : map.size() * (value + node) + map.bucket_count() * sizeof(void*);
    };
    return held(others_, sizeof(std::pair<char32_t, qreal>)) +
           held(pairs_, sizeof(std::pair<std::uint64_t, qreal>));
}
