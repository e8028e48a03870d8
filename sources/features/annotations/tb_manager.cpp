#include "features/annotations/tb_manager.h"

#include "features/annotations/computation_pool.h"
#include "features/annotations/markers.h"
#include "features/trs/manager.h"
#include "vel_cpp/utils/stream_operators.h"

#include <QDebug>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <thread>

namespace annotations {

namespace {

constexpr qint8 list_version = 3;
constexpr qint8 timeblock_record_version = 3;
constexpr qint8 measure_version = 0;
// version, channel, two marker ids, block id and measure count
constexpr qint64 record_bytes = 1 + 5 * 8;
// version, kind and channel
constexpr qint64 measure_bytes = 3;

// The computations walk the transitions in memory: a few threads keep the
// cores busy without crowding out the capture and the views.
constexpr unsigned max_computation_threads = 4;

unsigned most_computation_threads()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, max_computation_threads);
}

[[noreturn]] void invalid_timeblock()
{
    throw std::runtime_error("Invalid timeblock id");
}

// The measure record at `index` of a block record: kept when the application
// computes its kind, replacing an earlier record of that kind as adding it to
// the block would; counted as refused otherwise.
void take_stored_measure(tb_manager::stored_timeblock& block, qint64 index, std::uint8_t kind,
                         std::uint8_t channel)
{
    if (index >= tb_manager::max_stored_measures) {
        ++block.measures_past_limit;
        return;
    }
    if (kind >= measure_kinds_count) {
        ++block.unknown_measures;
        return;
    }
    auto& kept = block.measures;
    const auto earlier =
        std::find_if(kept.begin(), kept.end(), [kind](const auto& each) { return each.first == kind; });
    if (earlier != kept.end()) {
        ++block.repeated_measures;
        // The same measure again leaves the block as it was.
        if (earlier->second == channel)
            return;
        kept.erase(earlier);
    }
    kept.emplace_back(kind, channel);
}

} // namespace

tb_manager::tb_manager(trs::manager* transitions, markers* marker_list)
    : transitions_(transitions), markers_(marker_list),
      pool_(std::make_shared<computation_pool>(most_computation_threads()))
{}

tb_manager::~tb_manager()
{
    std::vector<std::shared_ptr<timeblock>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped.swap(timeblocks_);
    }
    pool_->cancel_all_and_wait();
    release(dropped);
}

void tb_manager::release(std::vector<std::shared_ptr<timeblock>>& blocks)
{
    for (const auto& block : blocks)
        block->cancel();
    // A block still used elsewhere stays; the others stop, waiting only for
    // a computation that had started before the cancels.
    blocks.clear();
}

std::shared_ptr<timeblock> tb_manager::make_locked(qint64 id, qint64 start_marker_id, qint64 end_marker_id,
                                                   std::uint64_t channel)
{
    const timeblock::cb_struct callbacks{cb.update_display, [revision = revision_] { ++*revision; }};
    auto block = std::make_shared<timeblock>(id, start_marker_id, end_marker_id, channel, transitions_,
                                             markers_, callbacks, pool_);
    timeblocks_.push_back(block);
    by_id_.emplace(id, block);
    ++*revision_;
    return block;
}

qint64 tb_manager::add_timeblock(qint64 start_marker_id, qint64 end_marker_id, std::uint64_t channel)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const qint64 id = ids_.take();
    make_locked(id, start_marker_id, end_marker_id, channel);
    return id;
}

std::shared_ptr<timeblock> tb_manager::find_timeblock(qint64 id) const
{
    const auto found = by_id_.find(id);
    if (found == by_id_.end())
        invalid_timeblock();
    return found->second;
}

template <typename Match>
void tb_manager::erase_locked(Match match, std::vector<std::shared_ptr<timeblock>>& removed)
{
    // Kept blocks first, in order; the removed ones stay whole behind them.
    const auto first_removed = std::stable_partition(timeblocks_.begin(), timeblocks_.end(),
                                                     [&match](const auto& block) { return !match(block); });
    for (auto each = first_removed; each != timeblocks_.end(); ++each) {
        by_id_.erase((*each)->get_id());
        ids_.release((*each)->get_id());
        removed.push_back(std::move(*each));
    }
    if (first_removed != timeblocks_.end())
        ++*revision_;
    timeblocks_.erase(first_removed, timeblocks_.end());
}

std::shared_ptr<timeblock> tb_manager::get_timeblock(qint64 id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return find_timeblock(id);
}

std::shared_ptr<timeblock> tb_manager::at(std::uint64_t index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= timeblocks_.size())
        throw std::out_of_range("Vector out of range marker index");
    return timeblocks_[static_cast<std::size_t>(index)];
}

std::size_t tb_manager::count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return timeblocks_.size();
}

std::vector<tb_manager::layout_entry> tb_manager::layout_entries() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<layout_entry> entries;
    entries.reserve(timeblocks_.size());
    for (const auto& block : timeblocks_)
        entries.push_back({block->get_channel(), block->get_layout_keys()});
    return entries;
}

qint64 tb_manager::move_timeblock(qint64 id, qint64 new_start, std::uint64_t channel, double scale, bool snap)
{
    std::shared_ptr<timeblock> block;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        block = find_timeblock(id);
    }
    block->stop();
    block->set_channel(channel);
    const auto [start_marker, end_marker] = block->get_marker_ids();
    const qint64 span = markers_->get_marker(end_marker).sample - markers_->get_marker(start_marker).sample;
    const qint64 available = transitions_->get_available_samples();
    // A block longer than the data starts at 0.
    const qint64 last_start = std::max<qint64>(available - span, 0);
    if (new_start + span > available)
        new_start = last_start;
    const qint64 start = markers_->move_marker(start_marker, new_start, channel, scale, snap, false,
                                               markers::no_bound, last_start);
    // Notifies the move, which restarts the block.
    markers_->move_marker(end_marker, start + span, channel, 1.0, false, true, markers::no_bound,
                          markers::no_bound);
    return start;
}

void tb_manager::remove_timeblock(qint64 id)
{
    std::vector<std::shared_ptr<timeblock>> removed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        erase_locked([id](const auto& block) { return id == all_timeblocks || block->get_id() == id; },
                     removed);
    }
    release(removed);
}

// The blocks are restarted outside the list's lock, on a copy of the list:
// a restart may wait for a running computation to stop, and the views read
// the list on every paint. One removed meanwhile goes when the copy does.
void tb_manager::restart_using_marker(qint64 marker_id)
{
    std::vector<std::shared_ptr<timeblock>> using_marker;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& block : timeblocks_) {
            if (block->uses_marker(marker_id))
                using_marker.push_back(block);
        }
    }
    for (const auto& block : using_marker) {
        if (!block->is_restarting())
            block->restart();
    }
    cb.update_display();
}

void tb_manager::clear_timeblocks_using_marker(qint64 marker_id)
{
    std::vector<std::shared_ptr<timeblock>> removed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        erase_locked([marker_id](const auto& block) { return block->uses_marker(marker_id); }, removed);
    }
    release(removed);
    cb.update_display();
}

void tb_manager::rebind_marker(qint64 from, qint64 to)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& block : timeblocks_)
        block->rebind_marker(from, to);
}

void tb_manager::clear_timeblocks_using_markers(const std::vector<qint64>& marker_ids)
{
    std::vector<qint64> removed(marker_ids);
    std::sort(removed.begin(), removed.end());
    const auto was_removed = [&removed](qint64 id) {
        return std::binary_search(removed.begin(), removed.end(), id);
    };
    std::vector<std::shared_ptr<timeblock>> removed_blocks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        erase_locked(
            [&was_removed](const auto& block) {
                const auto [start_marker_id, end_marker_id] = block->get_marker_ids();
                return was_removed(start_marker_id) || was_removed(end_marker_id);
            },
            removed_blocks);
    }
    release(removed_blocks);
    cb.update_display();
}

void tb_manager::restart_all()
{
    // Without a block to measure again nothing shown changed: the views
    // (whose searches run again on each change) are left alone.
    if (count() == 0)
        return;
    // Every computation measures data that has just changed: all go at once,
    // rather than block by block while the workers start the next ones.
    pool_->cancel_all_and_wait();
    // The list is taken after the cancel: a block added meanwhile, whose
    // first computation the cancel dropped or cut short, is restarted too.
    std::vector<std::shared_ptr<timeblock>> blocks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        blocks = timeblocks_;
    }
    std::vector<std::shared_ptr<computation>> work;
    work.reserve(blocks.size());
    bool restarted = false;
    for (const auto& block : blocks) {
        if (block->is_restarting())
            continue;
        restarted = true;
        if (auto queued = block->restart_deferred())
            work.push_back(std::move(queued));
    }
    try {
        pool_->submit(work);
    } catch (const std::exception& error) {
        // The blocks stay not computed until the next restart.
        qWarning() << "Time blocks not computed:" << error.what();
    }
    if (restarted)
        cb.update_display();
}

void tb_manager::stop_all()
{
    pool_->cancel_all_and_wait();
}

void tb_manager::cancel_all()
{
    pool_->cancel_all();
}

bool tb_manager::computing() const
{
    return pool_->busy();
}

std::size_t tb_manager::queued_computations() const
{
    return pool_->queued();
}

std::size_t tb_manager::computation_threads() const
{
    return pool_->thread_count();
}

void tb_manager::save(QDataStream& stream) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    stream << list_version << static_cast<qint64>(timeblocks_.size());
    for (const auto& block : timeblocks_) {
        const auto keys = block->get_measure_keys();
        const auto [start_marker_id, end_marker_id] = block->get_marker_ids();
        stream << timeblock_record_version << static_cast<qint64>(block->get_channel()) << start_marker_id
               << end_marker_id << block->get_id() << static_cast<qint64>(keys.size());
        for (const auto& [kind, channel] : keys)
            stream << measure_version << static_cast<qint8>(kind & 0xFF) << static_cast<qint8>(channel);
    }
}

std::vector<tb_manager::stored_timeblock> tb_manager::read(QDataStream& stream)
{
    qint8 version = 0;
    stream >> version;
    if (version != list_version)
        throw std::runtime_error("unknown stream");
    const qint64 count = vel::read_stream_count(stream, record_bytes);
    std::vector<stored_timeblock> blocks;
    blocks.reserve(static_cast<std::size_t>(count));
    for (qint64 i = 0; i < count; ++i) {
        stored_timeblock block;
        qint64 channel = 0;
        stream >> version;
        if (version != timeblock_record_version)
            throw std::runtime_error("unknown stream");
        stream >> channel >> block.start_marker_id >> block.end_marker_id >> block.id;
        block.channel = static_cast<std::uint64_t>(channel);
        const qint64 measures = vel::read_stream_count(stream, measure_bytes);
        for (qint64 m = 0; m < measures; ++m) {
            qint8 kind = 0;
            qint8 measure_channel = 0;
            stream >> version;
            if (version != measure_version)
                throw std::runtime_error("unknown stream");
            stream >> kind >> measure_channel;
            take_stored_measure(block, m, static_cast<std::uint8_t>(kind),
                                static_cast<std::uint8_t>(measure_channel));
        }
        blocks.push_back(std::move(block));
    }
    if (stream.status() != QDataStream::Ok)
        throw std::runtime_error("invalid stream");
    return blocks;
}

void tb_manager::replace_all(const std::vector<stored_timeblock>& blocks)
{
    std::vector<std::shared_ptr<timeblock>> dropped;
    std::vector<std::shared_ptr<timeblock>> added(blocks.size());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped.swap(timeblocks_);
        by_id_.clear();
        ids_.clear();
        ++*revision_;
        // Stored ids first, so that a block given a fresh id never takes
        // the id a later record stores.
        std::vector<bool> kept(blocks.size());
        for (std::size_t i = 0; i < blocks.size(); ++i)
            kept[i] = ids_.claim(blocks[i].id);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const stored_timeblock& stored = blocks[i];
            const qint64 id = kept[i] ? stored.id : ids_.take();
            added[i] = make_locked(id, stored.start_marker_id, stored.end_marker_id, stored.channel);
        }
    }
    dropped.clear();
    for (std::size_t i = 0; i < blocks.size(); ++i)
        added[i]->add_measures(blocks[i].measures);
}

void tb_manager::load(QDataStream& stream)
{
    replace_all(read(stream));
}

} // namespace annotations
