/*
 * Stores the samples of one channel and hands them out as spans, each with its first, last, lowest
 * and highest value, for drawing a window at a given resolution. A new window is first walked
 * coarsely, testing only some samples of long spans, while a timer on the channel's thread later
 * wakes a worker that builds a precise view of it. When that view is ready and the same window is
 * asked for again, the iterator switches over. One mutex guards the shared state, and
 * restart_pending_, changed_ and stop_requested_ steer the worker.
 */
#include "features/extended_channels/vac_store.h"

#include "vel_cpp/utils/stream_operators.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace vac {

namespace {

constexpr qint8 stream_version = 1;
// version, value and sample of one stored sample
constexpr qint64 stored_sample_bytes = 1 + 8 + 8;
// Points the worker adds before it lets appends and resets through.
constexpr int points_per_batch = 4096;

// A relative test at one part in 10^12, scaled by the smaller magnitude: 1.0 and 1.0 plus 1e-13
// are equal, 1.0 and 1.001 are not. Zero equals only zero.
bool fuzzy_equal(double a, double b)
{
    return std::abs(a - b) * 1000000000000.0 <= std::min(std::abs(a), std::abs(b));
}

} // namespace

// The launch request goes through a signal to itself, because a QTimer has to be started on its
// own thread while a reset may come from another. The worker is not started here but by the first
// run_bg().
store::store(unique_id id, vac_id_t key, QObject* parent)
    : QObject(parent), unique_id_(id), owner_(key.owner), index_(key.index)
{
    // A child, so that it follows the channel to the thread it is moved to.
    launch_timer_.setParent(this);
    launch_timer_.setSingleShot(true);
    connect(&launch_timer_, &QTimer::timeout, this, &store::run_bg);
    connect(this, &store::sig_start_bg_launch_timer, this, &store::slot_start_bg_launch_timer);
}

// The flag is set under the mutex, so the worker cannot miss it between testing its condition and
// going to sleep. The join happens without the mutex, which the worker needs in order to finish.
store::~store()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_requested_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

// Needs no lock: the id is set in the constructor and not changed afterwards.
unique_id store::get_unique_id() const
{
    return unique_id_;
}

// Locked, unlike the unique id, because load() can replace both parts.
vac_id_t store::get_key() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return vac_id_t{owner_, index_};
}

QString store::get_unit() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return unit_;
}

void store::set_unit(const QString& unit)
{
    std::lock_guard<std::mutex> lock(mutex_);
    unit_ = unit;
}

int store::get_size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return size_;
}

void store::set_size(int size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    size_ = size;
}

QColor store::get_color() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return colour_;
}

void store::set_color(const QColor& colour)
{
    std::lock_guard<std::mutex> lock(mutex_);
    colour_ = colour;
}

double store::get_min() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return minimum_;
}

double store::get_max() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return maximum_;
}

bool store::get_log_scale() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return log_scale_;
}

void store::set_log_scale(bool log_scale)
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_scale_ = log_scale;
}

int store::get_points_count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(samples_.size());
}

bool store::is_restart_pending() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return restart_pending_;
}

bool store::is_fine_view_ready() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fine_view_ready_;
}

// Samples have to arrive in ascending order of their position, since lookup() searches them by
// halving; the order is not checked here. first_pending_ makes the first value set both extremes:
// 5 then 3 gives a minimum of 3 and a maximum of 5, where starting from 0.0 would give a minimum
// of 0.
void store::append(qint64 sample, double value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (first_pending_) {
        minimum_ = value;
        maximum_ = value;
        first_pending_ = false;
    } else {
        minimum_ = std::min(minimum_, value);
        maximum_ = std::max(maximum_, value);
    }
    samples_.push_back(sample_t{sample, value});
}

void store::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    samples_.clear();
    fine_view_.clear();
    minimum_ = 0.0;
    maximum_ = 0.0;
    // Lets the next append start the extremes anew instead of widening them from 0.0.
    first_pending_ = true;
}

// The last position whose sample lies below `sample`; 0 when none does.
int store::lookup(qint64 sample) const
{
    if (samples_.size() < 2)
        return 0;
    // Finds the first entry not below the position, then steps back by one. With samples at 10, 20
    // and 30, 25 gives index 1, 20 gives index 0 and 100 gives index 2.
    const auto below = std::lower_bound(samples_.begin(), samples_.end(), sample,
                                        [](const sample_t& entry, qint64 x) { return entry.sample < x; });
    if (below == samples_.begin())
        return 0;
    return static_cast<int>(below - samples_.begin()) - 1;
}

// Asking again for the same window with a view present only moves the position, and switches to
// the precise view once it is ready. A different window sets a new step and, for a coarse walk
// with a step of 2 or more, requests a build.
void store::iterator_reset(iterator_t& it, qint64 start, qint64 end, double resolution, bool fine)
{
    bool launch = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        it.index = it.next_index = lookup(start);
        if (it.start == start && it.end == end && fuzzy_equal(it.resolution, resolution) &&
            !fine_view_.empty()) {
            // The fine view must be the one prepared for this very window.
            if (fine_view_ready_ && !fine && request_.start == start && request_.end == end) {
                it.use_fine_view = true;
                it.index = 0;
                it.next_index = 1;
            }
            return;
        }
        it.start = start;
        it.end = end;
        it.resolution = resolution;
        it.fine = fine;
        it.use_fine_view = false;
        const double step = resolution > 0.0 ? std::trunc(1.0 / resolution) : 1.0;
        // Resolution 0.25 gives a step of 4 and 0.6 gives 1. Zero, negative and NaN resolutions
        // also give 1, and the cap at 1e15 keeps the cast within 64 bits.
        it.step = std::isfinite(step) && step >= 1.0 ? static_cast<qint64>(std::min(step, 1e15)) : 1;
        fine_view_ready_ = false;
        // With a step of 1 the walk already visits each sample, so a precise view would add
        // nothing.
        if (!fine && it.step >= 2) {
            changed_ = true;
            // Cuts short a build in progress and holds the worker back until run_bg() clears it.
            restart_pending_ = true;
            request_ = it;
            // The worker walks its copy with a stride of 1, while the caller's iterator stays
            // coarse.
            request_.fine = true;
            launch = true;
        }
    }
    // Each request restarts the 100 ms delay, so during quick scrolling only the last window is
    // built: resets at 0 and 60 ms start one build at about 160 ms.
    if (launch)
        emit sig_start_bg_launch_timer(100);
}

bool store::iterator_has_next(const iterator_t& it) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return has_next_locked(it);
}

// Needs mutex_ held. The sizes are made signed first, so an empty list compares as -1 instead of
// wrapping round.
bool store::has_next_locked(const iterator_t& it) const
{
    if (it.use_fine_view)
        return it.index < static_cast<qint64>(fine_view_.size()) - 1;
    const auto count = static_cast<qint64>(samples_.size());
    if (it.index < 0 || it.index >= count - 1)
        return false;
    // Lets the walk run past the right edge. With samples at 10, 20, 30, 40 and 50 and an end of
    // 25, it goes on at index 2, where the sample before is 20, and stops at index 3, where it is
    // 30.
    return it.index == 0 || samples_[static_cast<std::size_t>(it.index - 1)].sample <= it.end;
}

point_t store::iterator_next(iterator_t& it) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return next_locked(it);
}

point_t store::next_locked(iterator_t& it) const
{
    if (it.use_fine_view) {
        const auto length = static_cast<qint32>(fine_view_.size());
        // The view may have been emptied by clear() or a new build since the caller last asked, so
        // the index is tested again.
        if (it.index < 0 || it.index >= length) {
            qWarning() << "Err! " << it.index << "/" << length;
            return point_t{};
        }
        if (it.index < length - 1)
            ++it.index;
        return fine_view_[static_cast<std::size_t>(it.index)];
    }

    const auto last = static_cast<qint32>(samples_.size()) - 1;
    if (last < 0)
        return point_t{};
    // Clamped because clear() may have shortened the samples since next_index was computed.
    it.index = std::clamp(it.next_index, 0, last);
    const sample_t& first = samples_[static_cast<std::size_t>(it.index)];
    qint32 next = lookup(first.sample + it.step);
    // Moves on by at least one sample even across a gap wider than the step, and stays within the
    // list. The next span starts at the sample where this one ends, so neighbouring spans join.
    next = std::min(std::max(next, it.index + 1), last);
    it.next_index = next;

    point_t answer;
    answer.sample = first.sample;
    answer.first = first.value;
    answer.last = samples_[static_cast<std::size_t>(next)].value;
    answer.fine = it.fine;
    answer.minimum = first.value;
    answer.maximum = first.value;
    // A coarse span tests about six samples: over 100 indexes the stride is 20, so a short peak in
    // between can be missed. The fine walk tests each one.
    const qint32 stride = it.fine ? 1 : std::max(1, (next - it.index) / 5);
    for (qint32 p = it.index; p <= next; p += stride) {
        const double value = samples_[static_cast<std::size_t>(p)].value;
        answer.minimum = std::min(answer.minimum, value);
        answer.maximum = std::max(answer.maximum, value);
    }
    return answer;
}

void store::slot_start_bg_launch_timer(int milliseconds)
{
    launch_timer_.start(milliseconds);
}

// Clears restart_pending_ under the mutex before the notify, so the worker wakes to a condition
// that holds. The thread is created once and reused for later requests.
void store::run_bg()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        launch_timer_.stop();
        restart_pending_ = false;
        if (!worker_.joinable())
            worker_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

// Appends every span of the request to the fine view, letting appends and
// resets through between batches; a new request cuts the build short. A
// view that follows a capture asks for one at every refresh: nothing of it
// goes to the log.
void store::build_fine_view(std::unique_lock<std::mutex>& lock)
{
    fine_view_.clear();
    // A copy, because walking moves the position, and request_ may be replaced while the lock is
    // released between batches.
    iterator_t request = request_;
    int batch = 0;
    while (!restart_pending_ && !stop_requested_ && has_next_locked(request)) {
        fine_view_.push_back(next_locked(request));
        if (++batch == points_per_batch) {
            batch = 0;
            lock.unlock();
            lock.lock();
        }
    }
}

void store::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A request is taken only once its launch time has come.
        wake_.wait(lock, [this] { return stop_requested_ || (changed_ && !restart_pending_); });
        try {
            while (changed_ && !restart_pending_ && !stop_requested_) {
                // Cleared before the build, so a request arriving between two batches sets it
                // again and is not lost.
                changed_ = false;
                build_fine_view(lock);
            }
        } catch (...) {
            // Out of memory costs the precise view, not the program: the
            // window is drawn from the samples, and the next request builds
            // again.
            if (!lock.owns_lock())
                lock.lock();
            abandon_fine_view(lock, std::current_exception());
            continue;
        }
        if (stop_requested_)
            return;
        // Skipped when a newer request has come in, as the view then belongs to an outdated
        // window.
        if (!restart_pending_ && !changed_) {
            fine_view_ready_ = true;
            // Released for the signal, so a directly connected slot can call this store without
            // blocking on its mutex.
            lock.unlock();
            emit fine_view_ready(unique_id_);
            lock.lock();
        }
    }
}

// Enters and returns with the lock held, but logs without it.
void store::abandon_fine_view(std::unique_lock<std::mutex>& lock, std::exception_ptr cause)
{
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<point_t>().swap(fine_view_);
    fine_view_ready_ = false;
    lock.unlock();
    try {
        try {
            std::rethrow_exception(cause);
        } catch (const std::exception& error) {
            qWarning() << "Fine view of analog channel" << unique_id_ << "not built:" << error.what();
        } catch (...) {
            qWarning() << "Fine view of analog channel" << unique_id_ << "not built";
        }
    } catch (...) {
        // Not even the log line could be written; the coarse view shows.
    }
    lock.lock();
}

// The order of the fields must match load(). Unit, size, log scale and the extremes are not
// written.
void store::save(QDataStream& stream) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    stream << stream_version << index_ << colour_ << owner_ << static_cast<qint32>(samples_.size());
    for (const sample_t& entry : samples_)
        stream << stream_version << entry.value << entry.sample;
}

// Reads into locals and takes the mutex only at the end, so a stream that throws leaves the
// channel as it was.
void store::load(QDataStream& stream)
{
    qint8 version = 0;
    qint64 index = 0;
    QColor colour;
    qint64 owner = 0;
    qint32 count = 0;
    stream >> version >> index >> colour >> owner >> count;
    // Checked before the allocation, so a damaged count cannot ask for more memory than the stream
    // could fill. At 17 bytes a sample, 34 bytes left allow a count of 2 and 33 allow 1.
    if (count < 0 || count > vel::stream_bytes_left(stream) / stored_sample_bytes)
        throw std::runtime_error("invalid stream");
    std::vector<sample_t> samples(static_cast<std::size_t>(count));
    for (sample_t& entry : samples)
        stream >> version >> entry.value >> entry.sample;
    if (stream.status() != QDataStream::Ok)
        throw std::runtime_error("invalid stream");

    std::lock_guard<std::mutex> lock(mutex_);
    index_ = index;
    colour_ = colour;
    owner_ = owner;
    samples_ = std::move(samples);
    // The view was built from the samples just replaced.
    fine_view_.clear();
    fine_view_ready_ = false;
    // The stream carries no extremes: they are taken again from the samples.
    first_pending_ = samples_.empty();
    minimum_ = maximum_ = samples_.empty() ? 0.0 : samples_.front().value;
    for (const sample_t& entry : samples_) {
        minimum_ = std::min(minimum_, entry.value);
        maximum_ = std::max(maximum_, entry.value);
    }
}

QDataStream& operator<<(QDataStream& stream, const store& channel)
{
    channel.save(stream);
    return stream;
}

// A bad stream surfaces as the std::runtime_error thrown by load(), so callers need to catch it.
QDataStream& operator>>(QDataStream& stream, store& channel)
{
    channel.load(stream);
    return stream;
}

} // namespace vac
