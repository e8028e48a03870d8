#include "features/views_storage/decitems/chunk.h"

#include <QVarLengthArray>

#include <algorithm>
#include <limits>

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

// Seven bits per byte, the high bit set on every byte but the last; at most
// max_number_bytes bytes, written at `to`. Returns the end.
constexpr std::size_t max_number_bytes = 10;

std::uint8_t* put_number(std::uint8_t* to, std::uint64_t value)
{
    while (value >= 0x80) {
        *to++ = static_cast<std::uint8_t>(value | 0x80);
        value >>= 7;
    }
    *to++ = static_cast<std::uint8_t>(value);
    return to;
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

// Changes of distance whose zigzag form fits in 60 bits share a number with
// the kind; larger ones and kinds from the flag value up are written whole,
// after the flag.
constexpr std::uint64_t wide_flag = (1U << kind_bits) - 1;
constexpr std::uint64_t narrow_limit = std::uint64_t(1) << (64 - kind_bits);

// At most three numbers.
std::uint8_t* put_mark(std::uint8_t* to, std::uint64_t change, script::dec_item::sample_point kind)
{
    const std::uint64_t zz = zigzag(static_cast<qint64>(change));
    const auto code = static_cast<std::uint64_t>(kind);
    if (zz < narrow_limit && code < wide_flag)
        return put_number(to, (zz << kind_bits) | code);
    to = put_number(to, wide_flag);
    to = put_number(to, code);
    return put_number(to, zz);
}

// The item's head: the number of texts and the emphasis share a number;
// an emphasis from the flag value up follows whole.
constexpr unsigned emphasis_bits = 3;
constexpr std::uint64_t emphasis_flag = (1U << emphasis_bits) - 1;

} // namespace

chunk::chunk(text_table& texts, std::size_t expected_bytes) : texts_(&texts)
{
    for (PackedColumn* column : {&start_offsets_, &widths_, &first_bytes_}) {
        column->reserve(chunk_size);
    }
    bytes_.reserve(expected_bytes);
}

void chunk::append(qint64 start, qint64 end, const QString* content, std::size_t content_count,
                   const qint64* sample_pts, const script::dec_item::sample_point* sample_pts_types,
                   std::size_t mark_count, quint8 emphasis)
{
    if (empty()) {
        base_start_ = start;
        max_end_ = end;
        max_width_ = end - start;
    }
    max_end_ = std::max(max_end_, end);
    max_width_ = std::max(max_width_, end - start);

    // In unsigned arithmetic: any two samples give a defined difference.
    const std::uint64_t offset = static_cast<std::uint64_t>(start) - static_cast<std::uint64_t>(base_start_);
    const std::uint64_t width = static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(start);
    if (offset <= std::numeric_limits<std::uint32_t>::max() && width <= std::numeric_limits<std::uint32_t>::max()) {
        start_offsets_.push_back(static_cast<std::uint32_t>(offset));
        widths_.push_back(static_cast<std::uint32_t>(width));
    } else {
        // Zeros keep the columns narrow.
        wide_.emplace_back(static_cast<std::uint32_t>(size()), item{start, end, 0});
        start_offsets_.push_back(0);
        widths_.push_back(0);
    }
    first_bytes_.push_back(static_cast<std::uint32_t>(bytes_.size()));

    // Written aside in room for the longest form, then added in one copy.
    QVarLengthArray<std::uint8_t, 512> written(
        static_cast<int>((2 + content_count + 3 * mark_count) * max_number_bytes));
    std::uint8_t* const from = written.data();
    std::uint8_t* to = from;
    const auto text_count = static_cast<std::uint64_t>(content_count);
    if (emphasis < emphasis_flag) {
        to = put_number(to, (text_count << emphasis_bits) | emphasis);
    } else {
        to = put_number(to, (text_count << emphasis_bits) | emphasis_flag);
        *to++ = emphasis;
    }
    for (std::size_t i = 0; i < content_count; ++i) {
        to = put_number(to, texts_->slot(content[i]));
    }
    std::uint64_t previous = static_cast<std::uint64_t>(start);
    std::uint64_t previous_distance = 0;
    for (std::size_t i = 0; i < mark_count; ++i) {
        // Wrapping, as the reader wraps back: any pair of samples round-trips.
        const auto sample = static_cast<std::uint64_t>(sample_pts[i]);
        const std::uint64_t distance = sample - previous;
        to = put_mark(to, distance - previous_distance, sample_pts_types[i]);
        previous = sample;
        previous_distance = distance;
    }
    bytes_.insert(bytes_.end(), from, to);
    // A full chunk takes no more items: its arrays give back their spare room.
    if (full()) {
        bytes_.shrink_to_fit();
        wide_.shrink_to_fit();
        for (PackedColumn* column : {&start_offsets_, &widths_, &first_bytes_}) {
            column->shrink_to_fit();
        }
    }
}

item chunk::at(std::size_t item_idx) const
{
    item result = span(item_idx);
    read_head(item_idx, &result.emphasis, nullptr);
    return result;
}

const item* chunk::wide_span(std::size_t item_idx) const
{
    if (wide_.empty()) {
        return nullptr;
    }
    const auto found = std::lower_bound(
        wide_.begin(), wide_.end(), item_idx,
        [](const std::pair<std::uint32_t, item>& held, std::size_t wanted) { return held.first < wanted; });
    return found != wide_.end() && found->first == item_idx ? &found->second : nullptr;
}

std::size_t chunk::bytes_end(std::size_t item_idx) const
{
    return item_idx + 1 < size() ? first_bytes_.at(item_idx + 1) : bytes_.size();
}

std::size_t chunk::read_head(std::size_t item_idx, quint8* emphasis, QStringList* content) const
{
    std::size_t at = first_bytes_.at(item_idx);
    const std::uint64_t head = get_number(bytes_, at);
    const std::uint64_t text_count = head >> emphasis_bits;
    std::uint64_t code = head & emphasis_flag;
    if (code == emphasis_flag) {
        code = bytes_[at++];
    }
    if (emphasis != nullptr) {
        *emphasis = static_cast<quint8>(code);
    }
    if (content != nullptr) {
        content->reserve(static_cast<int>(text_count));
    }
    for (std::uint64_t i = 0; i < text_count; ++i) {
        const std::uint64_t text = get_number(bytes_, at);
        if (content != nullptr) {
            content->append(texts_->at(static_cast<std::uint32_t>(text)));
        }
    }
    return at;
}

QStringList chunk::content(std::size_t item_idx) const
{
    QStringList texts;
    read_head(item_idx, nullptr, &texts);
    return texts;
}

void chunk::sample_points(std::size_t item_idx, QList<qint64>& sample_pts,
                          QList<script::dec_item::sample_point>& sample_pts_types) const
{
    read_marks(item_idx, read_head(item_idx, nullptr, nullptr), span(item_idx).start, sample_pts,
               sample_pts_types);
}

void chunk::read(std::size_t item_idx, script::dec_item& into) const
{
    const item held = span(item_idx);
    into.start = held.start;
    into.end = held.end;
    const std::size_t marks = read_head(item_idx, &into.emphasis, &into.content);
    read_marks(item_idx, marks, held.start, into.sample_pts, into.sample_pts_types);
}

void chunk::read_marks(std::size_t item_idx, std::size_t at, qint64 start, QList<qint64>& sample_pts,
                       QList<script::dec_item::sample_point>& sample_pts_types) const
{
    const std::size_t last = bytes_end(item_idx);
    std::uint64_t sample = static_cast<std::uint64_t>(start);
    std::uint64_t distance = 0;
    while (at < last) {
        std::uint64_t number = get_number(bytes_, at);
        std::uint64_t kind = number & wide_flag;
        std::uint64_t zz = number >> kind_bits;
        if (number == wide_flag) {
            kind = get_number(bytes_, at);
            zz = get_number(bytes_, at);
        }
        distance += static_cast<std::uint64_t>(unzigzag(zz));
        sample += distance;
        sample_pts.append(static_cast<qint64>(sample));
        sample_pts_types.append(static_cast<script::dec_item::sample_point>(kind));
    }
}

std::size_t chunk::memory_bytes() const
{
    return sizeof(chunk) + start_offsets_.memoryBytes() + widths_.memoryBytes() + first_bytes_.memoryBytes() +
           bytes_.capacity() + wide_.capacity() * sizeof(wide_.front());
}

} // namespace decitems
