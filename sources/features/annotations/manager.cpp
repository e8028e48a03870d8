#include "features/annotations/manager.h"

#include "vel_cpp/utils/stream_operators.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace annotations {

namespace {

constexpr qint8 annotations_version = 0;
constexpr qint8 marker_list_version = 0;
// version, id, sample, name length and type
constexpr qint64 marker_record_bytes = 1 + 3 * 8 + 1;
constexpr qint64 no_marker = -1;

// The marker list of a stream: the records a workspace takes (the first,
// up to max_ordinary_markers ordinary ones and max_markers in all) and how
// many records hold each stored id, those left out too.
struct stored_markers
{
    std::size_t in_stream = 0;
    std::vector<marker> kept;
    std::unordered_map<qint64, std::size_t> holders;
};

stored_markers read_markers(QDataStream& stream)
{
    stored_markers read;
    const qint64 count = vel::read_stream_count(stream, marker_record_bytes);
    read.in_stream = static_cast<std::size_t>(count);
    read.kept.reserve(std::min(read.in_stream, manager::max_markers));
    std::size_t ordinary = 0;
    for (qint64 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        marker record;
        stream >> record;
        ++read.holders[record.id];
        const bool is_ordinary = record.type == marker_ordinary;
        if (read.kept.size() < manager::max_markers &&
            (!is_ordinary || ordinary < manager::max_ordinary_markers)) {
            ordinary += is_ordinary ? 1 : 0;
            read.kept.push_back(std::move(record));
        }
    }
    return read;
}

// Gives the markers taken from a stream ids the list can trust, and tells
// where each stored id a binding names (a time block's marker, the trigger
// and log marker ids) points afterwards.
class marker_renumbering
{
public:
    enum class target {
        marker,   // the one marker that stored the id, or none when no record did
        shared,   // several markers stored the id
        left_out, // the one marker that stored the id was not taken
    };

    // A record keeps its stored id when it is positive and the first of its
    // value; any other gets the smallest id that no record stores and no
    // binding names (a marker given an id a binding names for no marker
    // would pick the binding up).
    marker_renumbering(std::vector<marker>& kept, std::unordered_map<qint64, std::size_t> holders,
                       const std::vector<qint64>& named_ids)
        : kept_(kept), holders_(std::move(holders))
    {
        stored_ids_.reserve(kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            stored_ids_.push_back(kept[i].id);
            if (holders_.at(kept[i].id) == 1)
                kept_at_.emplace(kept[i].id, i);
        }
        id_pool pool;
        std::vector<bool> keeps(kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i)
            keeps[i] = pool.claim(kept[i].id);
        for (const qint64 id : named_ids) {
            if (holders_.count(id) == 0)
                pool.claim(id);
        }
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (!keeps[i])
                kept[i].id = pool.take();
        }
    }

    // Points a stored id at the marker that holds it now.
    target follow(qint64& id) const
    {
        const auto held = holders_.find(id);
        if (held == holders_.end())
            return target::marker;
        if (held->second > 1)
            return target::shared;
        const auto at = kept_at_.find(id);
        if (at == kept_at_.end())
            return target::left_out;
        id = kept_[at->second].id;
        return target::marker;
    }

    // The trigger or log marker id: the marker it names alone, or else the
    // first marker taken of that stored id and type.
    qint64 special(qint64 stored, std::uint32_t type) const
    {
        if (stored == no_marker)
            return no_marker;
        qint64 id = stored;
        switch (follow(id)) {
        case target::marker:
            return id;
        case target::left_out:
            return no_marker;
        case target::shared:
            break;
        }
        for (std::size_t i = 0; i < kept_.size(); ++i) {
            if (stored_ids_[i] == stored && kept_[i].type == type)
                return kept_[i].id;
        }
        return no_marker;
    }

private:
    const std::vector<marker>& kept_;
    std::unordered_map<qint64, std::size_t> holders_;
    // The index of the record taken for each stored id held once.
    std::unordered_map<qint64, std::size_t> kept_at_;
    std::vector<qint64> stored_ids_;
};

} // namespace

manager::manager(trs::manager& transitions, vac::manager& analog_channels)
    : transitions_(&transitions), markers_(&transitions, &analog_channels),
      timeblocks_(&transitions, &markers_)
{
    markers_.cb.notify_marker_moved = [this](long long id) { timeblocks_.restart_using_marker(id); };
    markers_.cb.notify_marker_replaced = [this](long long from, long long to) {
        timeblocks_.rebind_marker(from, to);
    };
    markers_.cb.notify_marker_removed = [this](long long id) {
        timeblocks_.clear_timeblocks_using_marker(id);
    };
    markers_.cb.notify_markers_removed = [this](const std::vector<qint64>& ids) {
        timeblocks_.clear_timeblocks_using_markers(ids);
    };
    timeblocks_.cb.update_display = [this] { cb.notify(); };
}

bool manager::has_room_for_timeblock(std::size_t new_markers) const
{
    return timeblocks_.count() < max_timeblocks &&
           markers_.count_of_type(marker_ordinary) + new_markers <= max_ordinary_markers;
}

void manager::save(QDataStream& stream) const
{
    stream << annotations_version << marker_list_version << markers_.get_markers()
           << markers_.get_trigger_marker_id() << markers_.get_log_marker_id();
    timeblocks_.save(stream);
}

load_report manager::load(QDataStream& stream)
{
    qint8 version = 0;
    qint8 list_version = 0;
    stream >> version >> list_version;
    if (version != annotations_version || list_version != marker_list_version)
        throw std::runtime_error("unknown stream");
    stored_markers stored = read_markers(stream);
    qint64 trigger_marker_id = no_marker;
    qint64 log_marker_id = no_marker;
    stream >> trigger_marker_id >> log_marker_id;
    auto blocks = tb_manager::read(stream);
    if (stream.status() != QDataStream::Ok)
        throw std::runtime_error("invalid stream");

    load_report report;
    report.markers_in_stream = stored.in_stream;
    report.markers_left_out = stored.in_stream - stored.kept.size();
    report.timeblocks_in_stream = blocks.size();
    if (blocks.size() > max_timeblocks) {
        report.timeblocks_left_out = blocks.size() - max_timeblocks;
        blocks.resize(max_timeblocks);
    }

    std::vector<qint64> named_ids{trigger_marker_id, log_marker_id};
    named_ids.reserve(2 + 2 * blocks.size());
    for (const auto& block : blocks) {
        named_ids.push_back(block.start_marker_id);
        named_ids.push_back(block.end_marker_id);
    }
    const marker_renumbering ids(stored.kept, std::move(stored.holders), named_ids);
    using target = marker_renumbering::target;
    std::vector<tb_manager::stored_timeblock> taken;
    taken.reserve(blocks.size());
    for (auto& block : blocks) {
        const target start = ids.follow(block.start_marker_id);
        const target end = ids.follow(block.end_marker_id);
        if (start == target::shared || end == target::shared) {
            ++report.timeblocks_on_shared_marker_ids;
        } else if (start == target::left_out || end == target::left_out) {
            ++report.timeblocks_on_left_out_markers;
        } else {
            report.unknown_measures += block.unknown_measures;
            report.repeated_measures += block.repeated_measures;
            report.measures_past_limit += block.measures_past_limit;
            taken.push_back(std::move(block));
        }
    }
    const qint64 trigger = ids.special(trigger_marker_id, marker_trigger);
    const qint64 log = ids.special(log_marker_id, marker_log_view);
    markers_.replace_all(std::move(stored.kept), trigger, log);
    timeblocks_.replace_all(taken);
    return report;
}

QDataStream& operator<<(QDataStream& stream, const manager& annotations)
{
    annotations.save(stream);
    return stream;
}

QDataStream& operator>>(QDataStream& stream, manager& annotations)
{
    annotations.load(stream);
    return stream;
}

} // namespace annotations
