#include "features/annotations/manager.h"

#include "vel_cpp/utils/stream_operators.h"

#include <stdexcept>

namespace annotations {

namespace {
constexpr qint8 annotations_version = 0;
constexpr qint8 marker_list_version = 0;
} // namespace

over_cap::over_cap(list which_list, std::size_t count_read, std::size_t most)
    : std::runtime_error(which_list == list::markers ? "too many markers" : "too many time blocks"),
      which(which_list), count(count_read), cap(most)
{}

manager::manager(trs::manager& transitions, vac::manager& analog_channels)
    : transitions_(&transitions), markers_(&transitions, &analog_channels),
      timeblocks_(&transitions, &markers_)
{
    markers_.cb.notify_marker_moved = [this](long long id) { timeblocks_.restart_using_marker(id); };
    markers_.cb.notify_marker_removed = [this](long long id) {
        timeblocks_.clear_timeblocks_using_marker(id);
    };
    timeblocks_.cb.update_display = [this] { cb.notify(); };
}

void manager::save(QDataStream& stream) const
{
    stream << annotations_version << marker_list_version << markers_.get_markers()
           << markers_.get_trigger_marker_id() << markers_.get_log_marker_id();
    timeblocks_.save(stream);
}

void manager::load(QDataStream& stream)
{
    qint8 version = 0;
    qint8 list_version = 0;
    stream >> version >> list_version;
    if (version != annotations_version || list_version != marker_list_version)
        throw std::runtime_error("unknown stream");
    std::vector<marker> records;
    qint64 trigger_marker_id = -1;
    qint64 log_marker_id = -1;
    stream >> records >> trigger_marker_id >> log_marker_id;
    auto blocks = tb_manager::read(stream);
    if (stream.status() != QDataStream::Ok)
        throw std::runtime_error("invalid stream");

    if (records.size() > max_markers)
        throw over_cap(over_cap::list::markers, records.size(), max_markers);
    markers_.replace_all(std::move(records), trigger_marker_id, log_marker_id);
    if (blocks.size() > max_timeblocks) {
        timeblocks_.replace_all({});
        throw over_cap(over_cap::list::timeblocks, blocks.size(), max_timeblocks);
    }
    timeblocks_.replace_all(blocks);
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
