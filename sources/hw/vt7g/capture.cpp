#include "hw/vt7g/capture.h"

#include "hw/d3xx/d3xx_status.h"
#include "hw/exception.h"
#include "hw/serial_registry.h"
#include "hw/timing_profile.h"
#include "vel_cpp/utils/thread_pool_light.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

namespace vt7g {

namespace {

// Read results after which the port will deliver nothing more.
bool port_gone(d3xx::status_t status)
{
    return status == d3xx::status::device_not_connected || status == d3xx::status::device_not_found ||
           status == d3xx::status::device_not_opened;
}

vel::timeout poll_timeout()
{
    return vel::timeout{static_cast<std::uint32_t>(hw::timing().vt7g_capture_poll_ms), false};
}

} // namespace

// The decoders of a run hand their records straight to their sink group.
template <typename Sink>
struct group_appender
{
    Sink* sink;
    void operator()(record_t& record, std::uint8_t core) const { sink->append(record, core); }
};

// The streaming side of one run: a decoder per capture core, the pool that
// decodes each core's back buffer while the run thread reads the next data
// into its front buffer, and what each core is doing. At most one decode
// task per core is in flight, so each sink group is fed by one thread at a
// time.
template <typename Sink>
struct capture<Sink>::collection
{
    using decoder_t = basic_stream_decoder<group_appender<Sink>>;

    struct core_state
    {
        std::unique_ptr<decoder_t> decoder;
        d3xx::buffered_device* port = nullptr;
        std::future<void> task;
        std::atomic<bool> done{false};
        // A decode task has been handed out and not yet collected.
        bool in_flight = false;
        // The task went out this pass: the front buffer is free for a read.
        bool read_now = false;
        // The back buffer holds data no task has been given yet.
        bool back_fresh = false;
    };

    collection(Sink& sink_ref, communication& link, std::size_t count)
        : sink(sink_ref), cores(count), pool(static_cast<unsigned>(count))
    {
        for (std::size_t i = 0; i < count; ++i) {
            cores[i].decoder =
                std::make_unique<decoder_t>(group_appender<Sink>{&sink}, static_cast<std::uint8_t>(i));
            cores[i].port = link.usb3_ports().at(i).get();
            cores[i].port->front_buffer().clear();
            cores[i].port->back_buffer().clear();
        }
    }

    // On a way out by exception: a task may wait in the sink for the
    // trigger of a group whose data never comes, so the sink lets it go.
    ~collection()
    {
        if (std::any_of(cores.begin(), cores.end(), [](const core_state& c) { return c.in_flight; })) {
            sink.wake_consumer();
            pool.wait_for_tasks();
        }
    }

    // Hands every core without a task its back buffer to decode.
    void submit_idle_cores()
    {
        for (core_state& core : cores) {
            if (core.in_flight)
                continue;
            core.done = false;
            core.in_flight = true;
            core.read_now = true;
            core.back_fresh = false;
            core_state* state = &core;
            core.task = pool.submit([state, this] {
                struct finished
                {
                    core_state& state;
                    vel::semaphore& completion;
                    ~finished()
                    {
                        state.done = true;
                        completion.notify();
                    }
                } mark{*state, completion};
                state->decoder->decode(state->port->back_buffer());
            });
        }
    }

    // Waits up to the limit for a finished task; each finished core gets
    // its freshly read front buffer as the next back buffer. A task's error
    // is raised here.
    void swap_finished(vel::timeout limit)
    {
        for (core_state& core : cores)
            core.read_now = false;
        if (!completion.wait(limit))
            return;
        for (core_state& core : cores) {
            if (!core.in_flight || !core.done)
                continue;
            core.in_flight = false;
            core.task.get();
            core.port->swap_buffers();
            core.port->front_buffer().clear();
            core.back_fresh = true;
        }
    }

    bool all_idle() const
    {
        return std::none_of(cores.begin(), cores.end(), [](const core_state& c) { return c.in_flight; });
    }

    // Waits for every task; raises the first error once all have ended.
    void wait_all()
    {
        std::exception_ptr error;
        for (core_state& core : cores) {
            if (!core.in_flight)
                continue;
            core.in_flight = false;
            try {
                core.task.get();
            } catch (...) {
                if (!error)
                    error = std::current_exception();
            }
        }
        if (error)
            std::rethrow_exception(error);
    }

    // After a stop or a lost port: whatever was read goes through the
    // decoders, in stream order, and into the store.
    void drain()
    {
        sink.wake_consumer();
        wait_all();
        for (core_state& core : cores) {
            if (core.back_fresh)
                core.decoder->decode(core.port->back_buffer());
            core.back_fresh = false;
            core.decoder->decode(core.port->front_buffer());
            core.port->front_buffer().clear();
        }
        sink.consume_all();
    }

    Sink& sink;
    std::vector<core_state> cores;
    vel::semaphore completion{1, 0};
    // Last: joined before the decoders and states its tasks use go.
    BS::thread_pool_light pool;
};

template <typename Sink>
capture<Sink>::capture(communication& link, config_loader& loader, Sink& sink, status_board& device_status,
                       hw::status& status, vel::progress& progress, std::timed_mutex& core_lock,
                       const log_fn* log)
    : link_(link), loader_(loader), sink_(sink), device_status_(device_status), status_(status),
      progress_(progress), core_lock_(core_lock), trigger_loader_(link), log_(log)
{}

template <typename Sink>
void capture<Sink>::reset()
{
    progress_.set(0);
    status_.set(hw::state_t::preparing);
    stop_.set_count(0);
    cfg_done_ = false;
    ready_flag_ = false;
    trig_flag_ = false;
    streaming_reported_ = false;
    consumed_ = 0;
    overrun_ = false;
}

template <typename Sink>
void capture<Sink>::stop()
{
    if (running_)
        stop_.notify();
}

template <typename Sink>
void capture<Sink>::abandon()
{
    abandoned_ = true;
    stop_.notify();
}

template <typename Sink>
bool capture<Sink>::stop_requested()
{
    return stop_.wait(vel::timeout{0, false}) || abandoned_;
}

template <typename Sink>
void capture<Sink>::log(const std::string& text) const
{
    if (log_ && *log_)
        (*log_)(text);
}

template <typename Sink>
void capture<Sink>::check_input(const config& cfg, const std::vector<std::uint64_t>& words_a,
                                std::uint32_t clock_a, const std::vector<std::uint64_t>& words_b,
                                std::uint32_t clock_b) const
{
    const bool has_master =
        std::any_of(cfg.groups.begin(), cfg.groups.end(), [](const group_t& group) { return group.master; });
    const auto too_many_words = [](const std::vector<std::uint64_t>& words) {
        return words.size() > std::numeric_limits<std::uint8_t>::max();
    };
    bool refused = !has_master || clock_a == 0 || clock_b == 0 || cfg.sampling_rate == 0 ||
                   too_many_words(words_a) || too_many_words(words_b) ||
                   cfg.groups.size() > sink_.groups_count() || limit_breach(cfg) != nullptr;
    for (const group_t& group : cfg.groups) {
        if (group.master && ((group.trigger.select_fast[0] && !words_a.empty()) ||
                             (group.trigger.select_fast[1] && !words_b.empty())))
            refused = true;
    }
    if (refused)
        throw hw::exception(hw::HW_invalid_configration);
    if (link_.usb3_ports().size() < cfg.groups.size())
        throw hw::exception(hw::HW_not_open);
}

template <typename Sink>
void capture<Sink>::reset_sink(const config& cfg)
{
    const auto total = static_cast<std::int64_t>(cfg.total_samples);
    const auto post = static_cast<std::int64_t>(cfg.post_trig_samples);
    sink_.reset(std::max<std::int64_t>(total - post, 0), 1.0 / cfg.sampling_rate, post);
}

template <typename Sink>
void capture<Sink>::do_capture(config cfg, std::vector<std::uint64_t> words_a, std::uint32_t clock_a,
                               std::vector<std::uint64_t> words_b, std::uint32_t clock_b, std::string serial,
                               hw::trigger_mode_t mode)
{
    running_ = true;
    std::unique_lock<std::timed_mutex> lock(core_lock_, std::defer_lock);
    struct run_end
    {
        std::atomic<bool>& running;
        std::unique_lock<std::timed_mutex>& lock;
        ~run_end()
        {
            running = false;
            if (lock.owns_lock())
                lock.unlock();
        }
    } end{running_, lock};

    if (!lock.try_lock_for(std::chrono::milliseconds(hw::timing().vt7g_run_lock_ms))) {
        status_.set(hw::state_t::idle);
        throw hw::exception(hw::HW_busy);
    }
    if (cfg.total_samples == cfg.post_trig_samples)
        cfg.post_trig_samples = static_cast<std::uint64_t>(static_cast<double>(cfg.total_samples) * 0.9);
    check_input(cfg, words_a, clock_a, words_b, clock_b);

    if (mode == hw::trigger_mode_t::single)
        reset_sink(cfg);
    for (std::size_t i = 0; i < cfg.groups.size(); ++i) {
        group_t& group = cfg.groups[i];
        if (!group.master)
            continue;
        group.trigger.engines[0] = engine_t{clock_a, static_cast<std::uint8_t>(words_a.size())};
        group.trigger.engines[1] = engine_t{clock_b, static_cast<std::uint8_t>(words_b.size())};
        trigger_loader_.load(0, static_cast<std::uint8_t>(i), words_a);
        trigger_loader_.load(1, static_cast<std::uint8_t>(i), words_b);
    }
    loader_.set_capture_enable(0);
    loader_.load_config(cfg);
    std::this_thread::sleep_for(std::chrono::milliseconds(hw::timing().vt7g_config_settle_ms));

    cfg_done_ = true;
    loader_.set_capture_enable(1);
    status_.set(hw::state_t::waiting_trigger);
    wait_for_trigger(serial);

    trig_flag_ = true;
    if (mode == hw::trigger_mode_t::normal)
        reset_sink(cfg);
    status_.set(hw::state_t::triggered);
    collect(cfg, serial);
}

template <typename Sink>
void capture<Sink>::wait_for_trigger(const std::string& serial)
{
    for (;;) {
        hw::opened_serials().add(serial);
        if (device_status_.get().cores.at(0).triggered)
            return;
        // Looks again after the poll period or at once on a stop. Not woken
        // by the workspace's event: the wake-up taken here would be lost to
        // the status thread that waits on it.
        if (stop_.wait(poll_timeout()) || abandoned_) {
            loader_.set_capture_enable(0);
            throw hw::exception(hw::HW_aborted_by_user);
        }
    }
}

template <typename Sink>
void capture<Sink>::collect(const config& cfg, const std::string& serial)
{
    const std::size_t count = cfg.groups.size();
    const auto post = static_cast<std::int64_t>(cfg.post_trig_samples);
    collection run(sink_, link_, count);
    for (;;) {
        hw::opened_serials().add(serial);
        if (stop_requested()) {
            run.drain();
            status_.set(hw::state_t::idle);
            loader_.set_capture_enable(0);
            throw hw::exception(hw::HW_aborted_by_user);
        }
        run.submit_idle_cores();

        bool all_skipped = true;
        std::optional<d3xx::status_t> gone;
        const status_t device = device_status_.get();
        for (std::size_t i = 0; i < count && !gone; ++i) {
            auto& core = run.cores[i];
            if (!core.read_now) {
                all_skipped = false;
                continue;
            }
            d3xx::buffered_device& port = *core.port;
            port.front_buffer().clear();
            if (sink_.get_consumed_samples(static_cast<std::uint8_t>(i)) >= post) {
                log("Skipping data collection for " + std::to_string(i));
                continue;
            }
            all_skipped = false;
            const core_status_t& reported = device.cores.at(i);
            const std::uint64_t level_bytes = std::uint64_t{reported.buffer_level} * level_unit_bytes;
            if (reported.overflow && level_bytes == 0) {
                overrun_ = true;
                continue;
            }
            const std::uint64_t wanted = std::min<std::uint64_t>(
                level_bytes == 0 ? minimum_read_bytes : level_bytes, port.buffer_capacity());
            const d3xx::status_t result = port.read(wanted, read_timeout_ms);
            if (port_gone(result))
                gone = result;
        }
        if (gone) {
            run.drain();
            status_.set(hw::state_t::idle);
            d3xx::throw_error(*gone);
        }

        run.swap_finished(poll_timeout());
        consumed_ = sink_.get_consumed_samples();
        if (sink_.is_triggered() && !streaming_reported_) {
            streaming_reported_ = true;
            status_.set(hw::state_t::streaming);
        }
        // Converting a group while its decode task appends would race.
        if (run.all_idle())
            sink_.consume_stale_groups(stale_group_ms);
        const double percent = post <= 0 ? 100.0 : std::trunc(static_cast<double>(consumed_) * 100.0 / post);
        progress_.set(static_cast<std::uint32_t>(std::min(percent, 100.0)));
        if (consumed_ > post || overrun_ || all_skipped)
            break;
    }

    // A group whose trigger never came holds no task back.
    if (!sink_.is_triggered())
        sink_.wake_consumer();
    run.wait_all();
    sink_.consume_all();
    log("Capture done, post_trig_samples = " + std::to_string(consumed_) + "Overrun?" +
        (overrun_ ? "true" : "false") + " Stopping capture");
    loader_.set_capture_enable(0);
    if (overrun_) {
        progress_.set(0);
        status_.set(hw::state_t::preparing, "memory overflow occured. Cleaning up invalid data...");
        sink_.resize_trs_to_consumed();
    }
    status_.set(hw::state_t::idle);
    ready_flag_ = true;
    if (overrun_)
        throw hw::exception(hw::HW_no_data);
}

template class capture<sink_t>;

} // namespace vt7g
