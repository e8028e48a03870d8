#include "features/scripting/decoder/decoder.h"

#include "features/trs/manager.h"
#include "features/views_storage/decitems/global_store.h"
#include "features/views_storage/hex_datastorage.h"
#include "features/views_storage/packetdata/packet_storage.h"
#include "features/views_storage/raw_datastorage.h"
#include "vel_cpp/utils/vel_assert.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <QDebug>
#include <QScopeGuard>

#include <chrono>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>

namespace script {

namespace {

const QString decode_function = QStringLiteral("on_decode_signals");
constexpr vel::timeout no_limit{0, true};
constexpr auto abort_poll_period = std::chrono::milliseconds(50);

} // namespace

decoder::decoder(const QString& file_name, console::append_callback cb_append, const QString& device,
                 trs::manager* transitions, vel::semaphore* notifier, HexDatastorage& hex,
                 PacketStorage& packets, RawDatastorage& raw, decitems::global_store& items,
                 const QVector<QColor>& colors, vac::manager& vacs)
    : base(script::kind::decoder, file_name, std::move(cb_append), device, transitions, notifier),
      hex_store(hex), packet_store(packets), raw_store(raw), items_store(items), ch_colors(colors),
      vac_manager(vacs),
      channel_count(transitions == nullptr ? 0 : static_cast<qint64>(transitions->channels_count())),
      results(id, items, raw, hex, packets), word_decoder(*transitions)
{
    VEL_ASSERT(trs != nullptr);
    std::lock_guard<std::mutex> lock(items_mutex);
    VEL_ASSERT(ch_colors.size() == static_cast<int>(trs->channels_count()));
    register_decoder_script_types(&engine.qt_engine());
    install_fast_api(engine);
    current.last_end.assign(static_cast<std::size_t>(channel_count), -1);
    iterators = trs->get_iterators();
    reads_ahead.resize(iterators.size());
    // Until a script positions them, the cursors stand before sample 0.
    for (trs::iterator& cursor : iterators)
        cursor.reset(0, 10.0, 0);
    bit_samplers = trs->get_bit_samplers();
    nested_engines.reserve(max_pre_decode_depth);
    if (progress_notifier != nullptr)
        progress_notifier->notify();
    // Only data reported from now on starts the first run.
    handled_generation = trs->get_generation();
    waiter_thread = std::thread([this] { waiter(); });
}

decoder::~decoder()
{
    end_background_stop();
    end_waiter();
    if (worker.joinable()) {
        stop();
        worker.join();
    }
    qDebug() << "Decoder destroyed";
}

void decoder::end_waiter()
{
    if (!waiter_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(hold_mutex);
        waiter_running = false;
    }
    // Whatever the waiter waits for, it hears of its end now. The run-end
    // wait tests its predicate under done_mutex: notified without it, a
    // waiter between its test and its wait would sleep its whole limit.
    hold_changed.notify_all();
    {
        std::lock_guard<std::mutex> lock(done_mutex);
        done_changed.notify_all();
    }
    // Ended while the workspace is there: by leave_workspace, or by the
    // destructor of a decoder that never left it.
    trs->wake_waiters();
    waiter_thread.join();
}

void decoder::end_workspace_use()
{
    end_waiter();
    // Under the run-control lock: a stop asked meanwhile (a holder's) either
    // has ended or finds the mark and leaves the store alone.
    std::lock_guard<std::mutex> lock(control_mutex);
    base::end_workspace_use();
}

// ---- run control -----------------------------------------------------------

void decoder::start()
{
    start_after_background_stop([this] {
        std::lock_guard<std::mutex> lock(control_mutex);
        start_locked();
    });
}

void decoder::hold_restarts(bool held)
{
    // Not under control_mutex: a stop holds it while it waits for the run,
    // and the GUI thread, which raises and lowers the hold, must not wait
    // for a run. A restart that read the hold just before it was raised
    // still starts: a caller that needs the engine stops after the hold.
    {
        std::lock_guard<std::mutex> lock(hold_mutex);
        restarts_held = held;
    }
    hold_changed.notify_all();
}

void decoder::restart_for_new_data()
{
    {
        std::lock_guard<std::mutex> lock(control_mutex);
        // Decided under the lock: a stop that came meanwhile has dismissed
        // the data, and a retirement seen here is seen by every later start.
        if (!retired) {
            if (restarts_held || !done || trs->get_generation() == handled_generation)
                return;
            start_locked();
            return;
        }
        // A retired decoder never runs again: its data is let go.
        handled_generation = trs->get_generation();
    }
    observe(run_event::data_dismissed);
}

void decoder::start_locked()
{
    if (!done || retired)
        return;
    // The run's first call reads at least this; a run that fails before it
    // is not retried until more data comes.
    handled_generation = trs->get_generation();
    request_abort();
    if (pre_decode_depth != 0) {
        const std::vector<script::engine*> nested = nested_engine_list();
        for (auto it = nested.rbegin(); it != nested.rend(); ++it)
            (*it)->abort();
    }
    engine.abort();
    wait_worker_done();
    worker_startup_procedure();
    launch_worker([this] { worker_body(); });
}

void decoder::stop()
{
    stop_all({this});
}

void decoder::stop_all(const std::vector<decoder*>& decoders)
{
    // Locked in one order, so that two callers with overlapping lists
    // cannot wait for each other.
    std::vector<decoder*> sorted = decoders;
    sorted.erase(std::remove(sorted.begin(), sorted.end(), nullptr), sorted.end());
    std::sort(sorted.begin(), sorted.end(), std::less<decoder*>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<std::unique_lock<std::mutex>> locks;
    locks.reserve(sorted.size());
    for (decoder* each : sorted)
        locks.emplace_back(each->control_mutex);

    // Every decoder is asked first: their scripts' grace times pass together.
    std::vector<script::engine::stop_ticket> tickets;
    tickets.reserve(sorted.size());
    for (decoder* each : sorted)
        tickets.push_back(each->request_stop());
    for (std::size_t i = 0; i < sorted.size(); ++i)
        sorted[i]->finish_stop(tickets[i]);
}

script::engine::stop_ticket decoder::request_stop()
{
    request_abort();
    // A run waiting for more data ends now rather than at its limit.
    if (!workspace_left)
        trs->wake_waiters();
    if (engine.is_running())
        console.warning(QStringLiteral("stopping script"), -1);
    {
        // Under the lock: a nested engine is not destroyed while it is asked.
        std::lock_guard<std::mutex> lock(items_mutex);
        if (pre_decode_depth != 0) {
            for (auto it = nested_engines.rbegin(); it != nested_engines.rend(); ++it)
                (*it)->request_stop(false);
        }
    }
    // The worker may have checked the abort flag and be about to begin its
    // run: that run then ends as soon as it begins instead of decoding on.
    return engine.request_stop(true);
}

void decoder::finish_stop(const script::engine::stop_ticket& ticket)
{
    engine.wait_stopped(ticket);
    abort_engines(false);
    wait_worker_done();
    engine.forget_pending_abort();
    // What was reported until now is not a reason to start again: a stop
    // would otherwise be undone at once by the waiter.
    if (!workspace_left)
        handled_generation = trs->get_generation();
    // Without a run to end, nobody else would bring the status back.
    worker_done_procedure();
}

bool decoder::is_running() const
{
    return engine.is_running();
}

bool decoder::is_pre_decoding() const
{
    return pre_decode_depth != 0;
}

std::vector<std::uint8_t> decoder::get_item_channels() const
{
    std::lock_guard<std::mutex> items_lock(items_mutex);
    std::lock_guard<std::mutex> channels_lock(channels_mutex);
    return item_channels;
}

void decoder::set_no_view_storage(bool disabled)
{
    alternate_data_disabled = disabled;
}

bool decoder::get_no_view_storage() const
{
    return alternate_data_disabled;
}

void decoder::set_run_observer(std::function<void(run_event)> observer)
{
    std::lock_guard<std::mutex> lock(observer_mutex);
    run_observer = std::move(observer);
}

void decoder::observe(run_event event)
{
    std::function<void(run_event)> observer;
    {
        std::lock_guard<std::mutex> lock(observer_mutex);
        observer = run_observer;
    }
    if (observer)
        observer(event);
}

// Compares generations instead of waiting for a report while idle: a report
// that came while a run was ending (too late for its last call, too early
// for an idle decoder) is still newer than what the run read. Each wait is
// limited, so the end of waiter_running is noticed within data_wait_ms.
void decoder::waiter()
{
    while (waiter_running) {
        // A failed start is reported by the start itself; the waiter goes on.
        try {
            const std::uint64_t generation = trs->get_generation();
            if (generation == handled_generation) {
                trs->wait_for_new_transitions_since(generation, vel::timeout{data_wait_ms, false},
                                                    [this] { return !waiter_running; });
            } else if (!done) {
                // The run may read it with its next call, or end first.
                observe(run_event::data_pending_during_run);
                wait_run_end(data_wait_ms);
            } else if (restarts_held) {
                // The data waits until the hold ends.
                std::unique_lock<std::mutex> lock(hold_mutex);
                hold_changed.wait_for(lock, std::chrono::milliseconds(data_wait_ms),
                                      [this] { return !restarts_held || !waiter_running; });
            } else {
                restart_for_new_data();
            }
        } catch (const std::exception& e) {
            qWarning() << "Decoder restart failed:" << e.what();
        }
    }
}

bool decoder::wait_run_end(std::uint32_t limit_ms)
{
    std::unique_lock<std::mutex> lock(done_mutex);
    return done_changed.wait_for(lock, std::chrono::milliseconds(limit_ms),
                                 [this] { return done.load() || !waiter_running; });
}

void decoder::worker_body()
{
    // Whatever fails, the run ends with its done procedure.
    run_reporting_failure([this] {
        decode_run();
        observe(run_event::run_ending);
    });
    worker_done_procedure();
}

void decoder::decode_run()
{
    std::uint64_t resets = trs->get_reset_count();
    // Nothing may still run in an engine whose results are cleared.
    abort_engines(true);
    clear_results();
    // One worker at a time; a stop may already have come (status stopping),
    // and the loop below ends the run for it.
    VEL_ASSERT(my_status.get() != status::running);
    if (!abort)
        my_status.set(status::running);
    bool resume = false;
    bool quiet_wait_allowed = true;
    for (;;) {
        if (abort)
            return;
        // Everything reported up to here is in the store for the call below.
        const std::uint64_t generation = trs->get_generation();
        handled_generation = generation;
        const std::uint64_t now = trs->get_reset_count();
        if (now != resets) {
            // A new capture began: decode it from its start.
            resume = false;
            clear_results();
            resets = now;
        }
        engine.run(resume, source, decode_function, no_limit, {QScriptValue(resume)});
        // Data reported while the call ran counts as new: the wait ends at
        // once. So does a stop.
        if (!trs->wait_for_new_transitions_since(generation, vel::timeout{data_wait_ms, false},
                                                 [this] { return abort.load(); })) {
            if (!quiet_wait_allowed)
                return;
            quiet_wait_allowed = false;
        }
        resume = true;
    }
}

void decoder::clear_results()
{
    {
        std::lock_guard<std::mutex> lock(channels_mutex);
        item_channels.clear();
        listed_channels.reset();
    }
    results.drop();
    hex_store.clear(id);
    packet_store.clear(id);
    raw_store.clear(id);
    items_store.clear_source(id);
    std::lock_guard<std::mutex> lock(items_mutex);
    reset_current();
    nested_engines.clear();
    pre_decode_results.clear();
}

void decoder::reset_current()
{
    current.reset();
    current.reset_last_end();
}

std::vector<script::engine*> decoder::nested_engine_list() const
{
    std::lock_guard<std::mutex> lock(items_mutex);
    std::vector<script::engine*> list;
    for (const auto& nested : nested_engines)
        list.push_back(nested.get());
    return list;
}

void decoder::abort_engines(bool warn)
{
    if (warn && engine.is_running())
        console.warning(QStringLiteral("stopping script"), -1);
    while (engine.is_running()) {
        if (pre_decode_depth != 0) {
            const std::vector<script::engine*> nested = nested_engine_list();
            for (auto it = nested.rbegin(); it != nested.rend(); ++it)
                (*it)->abort();
        }
        engine.abort();
    }
}

// ---- nested decoders -------------------------------------------------------

QVector<dec_item> decoder::pre_decode(const QString& dec_name, bool resume, int timeout_ms)
{
    return api_call([&] { return nested_decode(dec_name, resume, timeout_ms); });
}

QVector<dec_item> decoder::nested_decode(const QString& dec_name, bool resume, int timeout_ms)
{
    std::size_t level = 0;
    script::engine* nested = nullptr;
    {
        std::lock_guard<std::mutex> lock(items_mutex);
        if (pre_decode_depth >= max_pre_decode_depth) {
            console.error(QStringLiteral("pre_decode nested too deeply (more than ") +
                              QString::number(max_pre_decode_depth) + QStringLiteral(" levels): ") + dec_name,
                          -1);
            return {};
        }
        if (static_cast<std::size_t>(pre_decode_results.size()) > pre_decode_depth) {
            pre_decode_results[static_cast<int>(pre_decode_depth)].clear();
            nested = nested_engines[pre_decode_depth].get();
        } else {
            auto made = std::make_unique<script::engine>(this, console);
            register_decoder_script_types(&made->qt_engine());
            install_fast_api(*made);
            pre_decode_results.append(QVector<dec_item>());
            // Room was reserved: the list and the engines stay paired.
            nested_engines.push_back(std::move(made));
            nested = nested_engines.back().get();
        }
        level = static_cast<std::size_t>(++pre_decode_depth);
    }
    // Back to the outer level however the nested run ends.
    const auto leave = qScopeGuard([this] {
        std::lock_guard<std::mutex> lock(items_mutex);
        reset_current();
        --pre_decode_depth;
    });

    const script::source nested_source = library_source(dec_name);
    const vel::timeout limit =
        timeout_ms > 0 ? vel::timeout{static_cast<std::uint32_t>(timeout_ms), false} : no_limit;
    // The nested run's own thread and its plumbing may fail (no thread to
    // be had, a failing console): that fails the nested run, and the outer
    // script gets the items ended so far, as after any failed nested run.
    try {
        std::future<void> nested_run = std::async(std::launch::async, [&] {
            if (!abort)
                nested->run(resume, nested_source, decode_function, limit, {QScriptValue(resume)});
        });
        // A stop request may come before the nested run has begun, when
        // aborting its engine does nothing yet: keep looking until the run
        // is over.
        while (nested_run.wait_for(abort_poll_period) != std::future_status::ready) {
            if (abort)
                nested->abort();
        }
        nested_run.get();
    } catch (const std::exception& e) {
        nested->report_failure(e.what());
    } catch (...) {
        nested->report_failure("unknown exception");
    }

    std::lock_guard<std::mutex> lock(items_mutex);
    return pre_decode_results.at(static_cast<int>(level - 1));
}

void decoder::report_progress(int progress_percentage)
{
    api_call([&] {
        if (!in_workspace() || pre_decode_depth != 0)
            return;
        const auto value = static_cast<std::uint8_t>(std::clamp(progress_percentage, 0, 100));
        if (progress.exchange(value) != value && progress_notifier != nullptr)
            progress_notifier->notify();
    });
}

} // namespace script
