#include "features/views_storage/decitems/chunk.h"

#include <algorithm>

namespace decitems {

namespace {

// A mark's kind takes the low four bits of its number.
constexpr unsigned kind_bits = 4;

// Signed distances as unsigned numbers, small either side of zero.
std::uint64_t zigzag(qint64 value)
{
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

qint64 unzigzag(std::uint64_t value)
{
    return static_cast<qint64>(value >> 1) ^ -static_cast<qint64>(value & 1);
}

// Seven bits per byte, the high bit set on every byte but the last.
void put_number(std::vector<std::uint8_t>& bytes, std::uint64_t value)
{
    while (value >= 0x80) {
        bytes.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    bytes.push_back(static_cast<std::uint8_t>(value));
}

std::uint64_t get_number(const std::vector<std::uint8_t>& bytes, std::size_t& at)
{
    std::uint64_t value = 0;
    unsigned shift = 0;
    for (;;) {
        const std::uint8_t byte = bytes[at++];
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return value;
        shift += 7;
    }
}

// Distances whose zigzag form fits in 60 bits share a number with the kind;
// larger ones (two marks more than 2^59 samples apart) and kinds from the
// flag value up are written whole, after the flag.
constexpr std::uint64_t wide_flag = (1U << kind_bits) - 1;
constexpr std::uint64_t narrow_limit = std::uint64_t(1) << (64 - kind_bits);

void put_mark(std::vector<std::uint8_t>& bytes, qint64 distance, script::dec_item::sample_point kind)
{
    const std::uint64_t zz = zigzag(distance);
    const auto code = static_cast<std::uint64_t>(kind);
    if (zz < narrow_limit && code < wide_flag) {
        put_number(bytes, (zz << kind_bits) | code);
    } else {
        put_number(bytes, wide_flag);
        put_number(bytes, code);
        put_number(bytes, zz);
    }
}

} // namespace

chunk::chunk()
{
    items_.reserve(chunk_size);
}

void chunk::append(qint64 start, qint64 end, const QStringList& content, const QList<qint64>& sample_pts,
                   const QList<script::dec_item::sample_point>& sample_pts_types, quint8 emphasis)
{
    max_end_ = std::max(max_end_, end);
    max_width_ = std::max(max_width_, end - start);
    items_.push_back(item{start, end, static_cast<std::uint32_t>(texts_.size()),
                          static_cast<std::uint32_t>(marks_.size()), emphasis});
    texts_.insert(texts_.end(), content.begin(), content.end());
    const int marks = std::min(sample_pts.size(), sample_pts_types.size());
    qint64 previous = start;
    for (int i = 0; i < marks; ++i) {
        // Wrapping, as the reader wraps back: any pair of samples round-trips.
        const qint64 distance =
            static_cast<qint64>(static_cast<std::uint64_t>(sample_pts.at(i)) - static_cast<std::uint64_t>(previous));
        put_mark(marks_, distance, sample_pts_types.at(i));
        previous = sample_pts.at(i);
    }
    // A full chunk takes no more items: its arrays give back their spare room.
    if (full()) {
        texts_.shrink_to_fit();
        marks_.shrink_to_fit();
    }
}

std::size_t chunk::texts_end(std::size_t item_idx) const
{
    return item_idx + 1 < items_.size() ? items_[item_idx + 1].first_text : texts_.size();
}

std::size_t chunk::marks_end(std::size_t item_idx) const
{
    return item_idx + 1 < items_.size() ? items_[item_idx + 1].first_mark_byte : marks_.size();
}

QStringList chunk::content(std::size_t item_idx) const
{
    const std::size_t first = items_[item_idx].first_text;
    const std::size_t last = texts_end(item_idx);
    QStringList texts;
    texts.reserve(static_cast<int>(last - first));
    for (std::size_t i = first; i < last; ++i)
        texts.append(texts_[i]);
    return texts;
}

void chunk::sample_points(std::size_t item_idx, QList<qint64>& sample_pts,
                          QList<script::dec_item::sample_point>& sample_pts_types) const
{
    std::size_t at = items_[item_idx].first_mark_byte;
    const std::size_t last = marks_end(item_idx);
    std::uint64_t sample = static_cast<std::uint64_t>(items_[item_idx].start);
    while (at < last) {
        std::uint64_t number = get_number(marks_, at);
        std::uint64_t kind = number & wide_flag;
        std::uint64_t zz = number >> kind_bits;
        if (number == wide_flag) {
            kind = get_number(marks_, at);
            zz = get_number(marks_, at);
        }
        sample += static_cast<std::uint64_t>(unzigzag(zz));
        sample_pts.append(static_cast<qint64>(sample));
        sample_pts_types.append(static_cast<script::dec_item::sample_point>(kind));
    }
}

} // namespace decitems
