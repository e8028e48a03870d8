#include "features/scripting/builder/builder.h"

#include "features/scripting/builder/builder_objects.h"
#include "features/scripting/builder/channel_writers.h"
#include "features/trs/manager.h"
#include "features/trs/store.h"

#include <QDebug>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <thread>

namespace script {

namespace {

constexpr std::uint8_t no_level = 3;

script::kind kind_of(builder::variant_t v)
{
    return v == builder::variant_t::pattern ? script::kind::pattern_gen : script::kind::builder;
}

QString callback_of(builder::variant_t v)
{
    switch (v) {
    case builder::variant_t::demo:
        return QStringLiteral("on_build_demo_signals");
    case builder::variant_t::signal:
        return QStringLiteral("on_build_signals");
    case builder::variant_t::pattern:
        return QStringLiteral("on_pattern_generate");
    }
    return QString();
}

// The high part of one period, in single precision as scripts have always
// had it, but never longer than the period.
qlonglong high_part(float duty_cycle, qlonglong samples_count)
{
    const double high = static_cast<double>(static_cast<float>(samples_count) * std::min(1.0f, duty_cycle));
    if (!(high > -1.0))
        return -1;
    if (high >= static_cast<double>(samples_count))
        return samples_count;
    return static_cast<qlonglong>(high);
}

} // namespace

builder::builder(variant_t v, const QString& file_name, console::append_callback cb_append,
                 const QString& device, trs::manager* transitions, std::vector<trs::channel_store_t> stores,
                 vel::semaphore* notifier)
    : base(kind_of(v), file_name, std::move(cb_append), device, transitions, notifier), variant(v),
      channel_stores(std::move(stores))
{
    std::lock_guard<std::mutex> lock(api_mutex);
    callback_name = callback_of(v);
    set_script_instance_name(descriptor.name);
    levels.assign(channel_stores.size(), no_level);
    samples_acc.assign(channel_stores.size(), 0);
    if (progress_notifier != nullptr)
        progress_notifier->notify();
}

builder::~builder()
{
    // The worker and the launched scripts use this object's members.
    end_background_stop();
    stop();
    if (worker.joinable())
        worker.join();
    // Whatever a run left held (it gives back at its end) goes with the builder.
    channel_writers::give_back(id);
}

void builder::set_sampling(qint64 samples_count, double sampling_period_s)
{
    max_samples_count = samples_count;
    sampling_period = sampling_period_s;
}

void builder::start(qint64 samples_count, double sampling_period_s)
{
    set_sampling(samples_count, sampling_period_s);
    stop();
    worker_startup_procedure();
    // Reset only once the previous worker is joined, so that its completion
    // is not taken for this run's.
    completion.set_count(0);
    if (!launch_worker([this] { worker_body(); }))
        completion.notify();
}

void builder::start_with_gui(qint64 samples_count, double sampling_period_s, const script::gui& values)
{
    gui.set_items(values.get_items(-1), -1);
    start(samples_count, sampling_period_s);
}

bool builder::wait_for_completion(vel::timeout limit)
{
    return completion.wait(limit);
}

std::vector<std::uint8_t> builder::get_touched_channels() const
{
    std::lock_guard<std::mutex> api_lock(api_mutex);
    std::lock_guard<std::mutex> lock(touched_mutex);
    return touched_channels;
}

QString builder::get_script_text() const
{
    std::lock_guard<std::mutex> lock(api_mutex);
    return script_text;
}

// ---- runs ------------------------------------------------------------------

void builder::worker_body()
{
    // Whatever fails, the run completes and ends with its done procedure.
    run_reporting_failure([this] { build(); });
    close_run_channels();
    completion.notify();
    worker_done_procedure();
}

void builder::open_run_channels()
{
    std::lock_guard<std::mutex> api_lock(api_mutex);
    {
        std::lock_guard<std::mutex> lock(touched_mutex);
        touched_channels.clear();
    }
    std::fill(levels.begin(), levels.end(), no_level);
    std::fill(samples_acc.begin(), samples_acc.end(), 0);
    refused_channels.clear();
    run_writes = true;
}

void builder::close_run_channels()
{
    std::lock_guard<std::mutex> api_lock(api_mutex);
    run_writes = false;
    channel_writers::give_back(id);
}

bool builder::run_may_write()
{
    if (run_writes)
        return true;
    raise(QStringLiteral("Channels are written only by ") + callback_name +
          QStringLiteral(", not by the configuration page"));
    return false;
}

void builder::build()
{
    open_run_channels();
    if (max_samples_count <= 0) {
        // No script runs at this point, so the message goes straight to the console.
        console.error(QStringLiteral("Samples count = 0, can't run builder"), -1);
    } else {
        base::engine.abort();
        // A stop that arrives before the script is called ends the run here.
        if (my_status.is(script::status::idle) && !abort) {
            my_status.set(script::status::running);
            const QString program = resolve_script();
            base::engine.run(false, program, callback_name, vel::timeout{0, true});
            end_channels();
        }
    }
}

QString builder::resolve_script()
{
    const QString program = builder_objects::resolve(read_program_text(source), console);
    std::lock_guard<std::mutex> lock(api_mutex);
    script_text = program;
    return program;
}

void builder::end_channels()
{
    const std::int64_t end = max_samples_count;
    for (std::size_t channel = 0; channel < channel_stores.size(); ++channel) {
        trs::store& store = *channel_stores[channel].transitions;
        const bool touched = is_touched(static_cast<std::uint8_t>(channel));
        const std::uint8_t written = levels[channel];
        const auto end_channel = [&store, touched, written, end] {
            store.set_rescaled(touched);
            std::uint8_t level = written;
            if (level > 1) {
                // A channel the script never wrote keeps the level it ends
                // with; an empty one starts low rather than at the "no level"
                // marker.
                const std::uint8_t kept = store.is_empty() ? 0 : store.get_end_state().level;
                level = kept > 1 ? 0 : kept;
            }
            store.set_end(end, level);
        };
        // The run's own channels are its to end; one that another run is
        // writing is left to that run.
        if (touched)
            end_channel();
        else
            channel_writers::run_if_unwritten(store.identity(), end_channel);
    }
}

// ---- errors raised into the calling script ---------------------------------

void builder::raise(const QString& text, QScriptContext::Error error)
{
    if (QScriptContext* calling = context()) {
        calling->throwError(error, text);
        return;
    }
    // Reached from C++ rather than from a script.
    console.error(text, -1);
}

void builder::raise_after_pause(const QString& text)
{
    QThread::msleep(script::engine::error_pause_ms);
    raise(text);
}

bool builder::end_script_if_stopped()
{
    if (!abort_is_requested())
        return false;
    // Uncatchable, and reported as a stop, as the engine's own abort is.
    if (script::engine* running = script::engine::calling())
        running->end_call_as_stopped();
    return true;
}

bool builder::check_channel_index(qlonglong channel)
{
    if (!in_workspace())
        return false;
    std::uint64_t bound = channel_stores.size();
    if (trs != nullptr)
        bound = std::min<std::uint64_t>(bound, trs->channels_count());
    if (channel < 0 || static_cast<std::uint64_t>(channel) >= bound) {
        raise(QStringLiteral("Invalid channel number"), QScriptContext::RangeError);
        return false;
    }
    return true;
}

bool builder::take_channel(std::uint8_t channel)
{
    if (std::find(refused_channels.begin(), refused_channels.end(), channel) != refused_channels.end())
        return false;
    if (is_touched(channel))
        return true;
    QString holder;
    if (channel_writers::take(channel_stores[channel].transitions->identity(), id, get_script_instance_name(),
                              holder))
        return true;
    // Said once a run: the script goes on with its other channels.
    refused_channels.push_back(channel);
    console.warning(QStringLiteral("Channel ") + QString::number(channel + 1) +
                        QStringLiteral(" is being written by ") + holder +
                        QStringLiteral(": the signals of ") + get_script_instance_name() +
                        QStringLiteral(" for it are left out"),
                    -1);
    return false;
}

bool builder::mark_touched(std::uint8_t channel)
{
    std::lock_guard<std::mutex> lock(touched_mutex);
    if (std::find(touched_channels.begin(), touched_channels.end(), channel) != touched_channels.end())
        return false;
    touched_channels.push_back(channel);
    return true;
}

bool builder::is_touched(std::uint8_t channel) const
{
    std::lock_guard<std::mutex> lock(touched_mutex);
    return std::find(touched_channels.begin(), touched_channels.end(), channel) != touched_channels.end();
}

// ---- builder slots -----------------------------------------------------------

void builder::load_builder_object(const QString& script_file_name)
{
    api_call([&] {
        raise(QStringLiteral("Zelvaro.load_builder_object(\"") + script_file_name +
              QStringLiteral(
                  "\") was not resolved: write the call as Zelvaro.load_builder_object(\"file.js\") and "
                  "make sure that file defines Zelvaro.BuilderObject"));
    });
}

bool builder::builder_add_samples(qlonglong channel_index, qlonglong logic_level, qlonglong samples_count)
{
    return api_call([&]() -> bool {
        std::lock_guard<std::mutex> lock(api_mutex);
        if (!in_workspace())
            return false;
        // Said before a stop ends the call: a page drawn after a stop (as
        // the wizard draws it) tells why its call does nothing.
        if (!run_may_write())
            return false;
        if (end_script_if_stopped())
            return false;
        if (logic_level < 0 || logic_level > 1) {
            raise(QStringLiteral("Invalid logic level"));
            return false;
        }
        if (!check_channel_index(channel_index))
            return false;
        if (samples_count < 1) {
            raise(QStringLiteral("Invalid samples count"));
            return false;
        }
        return add_samples(static_cast<std::uint8_t>(channel_index), static_cast<std::uint8_t>(logic_level),
                           samples_count);
    });
}

bool builder::add_samples(std::uint8_t channel, std::uint8_t level, qlonglong samples_count)
{
    std::int64_t& position = samples_acc[channel];
    std::int64_t count = samples_count;
    if (variant != variant_t::pattern)
        count = std::min(count, std::max<std::int64_t>(max_samples_count - position, 0));
    if (count > std::numeric_limits<std::int64_t>::max() - position) {
        raise(QStringLiteral("Invalid samples count"));
        return false;
    }
    const std::int64_t end = position + count;

    trs::store& store = *channel_stores[channel].transitions;
    if (!take_channel(channel))
        return false;
    if (mark_touched(channel)) {
        store.clear();
        store.set_rescaled(true);
    }
    // Something other than a builder (a capture) that wrote the channel
    // meanwhile leaves it reaching past this run's position: its data
    // stands, and the script learns why its segment is not there.
    const auto refuse = [&] {
        raise(QStringLiteral("Channel ") + QString::number(channel + 1) +
              QStringLiteral(" was written by another writer during the run: the segment at sample ") +
              QString::number(position) + QStringLiteral(" is refused"));
        return false;
    };
    if (store.get_last_sample() > position)
        return refuse();
    if (levels[channel] != level) {
        try {
            store.add(static_cast<std::uint64_t>(position), level);
        } catch (const std::invalid_argument&) {
            return refuse();
        }
    }
    store.set_end(end, level);
    levels[channel] = level;
    position = end;
    return true;
}

void builder::builder_add_cycle(qlonglong channel_index, float duty_cycle, qlonglong samples_count)
{
    api_call([&] {
        const qlonglong high = high_part(duty_cycle, samples_count);
        if (builder::builder_add_samples(channel_index, 1, high))
            builder::builder_add_samples(channel_index, 0, samples_count - high);
    });
}

void builder::builder_add_cycles(qlonglong channel_index, float duty_cycle, qlonglong samples_per_cycle,
                                 qlonglong cycles_count)
{
    api_call([&] {
        const qlonglong high = high_part(duty_cycle, samples_per_cycle);
        const qlonglong low = samples_per_cycle - high;
        for (qlonglong cycle = 0; cycle < cycles_count; ++cycle) {
            if (!builder::builder_add_samples(channel_index, 1, high) ||
                !builder::builder_add_samples(channel_index, 0, low))
                return;
            // A stop must not wait for a long loop to finish.
            if (abort_is_requested())
                return;
            // Once the channel is full every further cycle would only stack
            // empty segments at its end.
            if (variant != variant_t::pattern) {
                std::lock_guard<std::mutex> lock(api_mutex);
                if (samples_acc[static_cast<std::size_t>(channel_index)] >= max_samples_count)
                    return;
            }
        }
    });
}

qlonglong builder::builder_get_samples_acc(qlonglong channel_index)
{
    return api_call([&]() -> qlonglong {
        if (end_script_if_stopped())
            return 0;
        std::lock_guard<std::mutex> lock(api_mutex);
        if (!check_channel_index(channel_index))
            return 0;
        return samples_acc[static_cast<std::size_t>(channel_index)];
    });
}

qlonglong builder::builder_get_sample_rate()
{
    const double period_s = sampling_period;
    if (!(period_s > 0.0))
        return 0;
    const double rate = 1.0 / period_s;
    if (rate >= static_cast<double>(std::numeric_limits<qlonglong>::max()))
        return std::numeric_limits<qlonglong>::max();
    return static_cast<qlonglong>(rate);
}

qlonglong builder::builder_get_maximum_samples_count()
{
    return max_samples_count;
}

// ---- launched builders -------------------------------------------------------

bool builder::launch_builder(const QString& script_name)
{
    return launch_builder(script_name, 0);
}

bool builder::launch_builder(const QString& script_name, int timeout_ms)
{
    return api_call([&] { return launch(script_name, timeout_ms); });
}

bool builder::launch(const QString& script_name, int timeout_ms)
{
    script::engine* nested = nullptr;
    {
        std::lock_guard<std::mutex> lock(api_mutex);
        if (launch_depth >= max_launch_depth) {
            console.error(QStringLiteral("launch_builder: ") + script_name +
                              QStringLiteral(" not started, more than ") + QString::number(max_launch_depth) +
                              QStringLiteral(" nested launches"),
                          -1);
            return false;
        }
        if (launch_depth >= nested_engines.size())
            nested_engines.push_back(std::make_unique<script::engine>(this, console));
        nested = nested_engines[launch_depth].get();
        ++launch_depth;
    }
    // Back to the outer level however the launched run ends.
    const auto leave = qScopeGuard([this] {
        std::lock_guard<std::mutex> lock(api_mutex);
        --launch_depth;
    });

    const std::uint32_t limit_ms = timeout_ms > 0 ? static_cast<std::uint32_t>(timeout_ms) : 0u;
    vel::semaphore ended{1, 0};
    std::thread runner;
    try {
        runner = std::thread([&] {
            // Nothing may leave the thread: a failure fails the launched run.
            try {
                sub_worker(*nested, script_name, limit_ms);
            } catch (const std::exception& e) {
                nested->report_failure(e.what());
            } catch (...) {
                nested->report_failure("unknown exception");
            }
            ended.notify();
        });
    } catch (const std::exception& e) {
        nested->report_failure(e.what());
        return false;
    }
    // The calling script waits in this slot, where a stop cannot reach it:
    // the launched script is stopped instead, and this call returns.
    while (!ended.wait(vel::timeout{worker_poll_ms, false})) {
        if (abort_is_requested())
            nested->abort();
    }
    runner.join();
    return true;
}

void builder::sub_worker(script::engine& nested, const QString& script_name, std::uint32_t limit_ms)
{
    qDebug() << "Running BUILDER subworker";
    const vel::timeout limit = limit_ms != 0 ? vel::timeout{limit_ms, false} : vel::timeout{0, true};
    nested.run(false, library_source(script_name), callback_name, limit);
}

} // namespace script
