/*
 * Runs a workspace's pattern script on a worker thread and turns its calls into a device program,
 * chunk by chunk. generate empties the program and calls the script; the slots then fill either
 * the per-channel transition stores or the list of program words, and enter_mode refuses a mix of
 * the two. builder_start_chunk completes what was built, hands it to the core and signals
 * chunk_ready, on which wait_for_chunk waits. Slots that change the program or the device first
 * ask in_run, and device_call turns exceptions from the core into script errors.
 */
#include "features/scripting/oci_builder/oci_builder.h"

#include "features/oci/oci_core.h"
#include "features/oci/oci_store.h"
#include "features/oci/oci_word.h"
#include "features/trs/store.h"
#include "vel_cpp/utils/vel_assert.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <exception>
#include <limits>
#include <thread>

namespace script {

namespace {

// Neither 0 nor 1: marks a channel whose idle level the script has not set. inverse_level passes
// it through unchanged.
constexpr std::uint8_t no_level = 3;
constexpr int io_float = 3;
// With 9 channels to a bank, the clock outputs sit on channel indexes 8, 17, 26 and so on.
constexpr std::uint8_t bank_channels = 9;

// Called while the base class is being constructed, when the core member is not yet set, so it
// works on the constructor's argument and asserts it before use.
std::vector<trs::channel_store_t> program_channels(oci::core* core)
{
    VEL_ASSERT(core != nullptr);
    return core->program().get_channel_stores();
}

// Swaps 0 and 1 and leaves other values alone, so no_level (3) stays 3 instead of turning into a
// real level.
std::uint8_t inverse_level(std::uint8_t level)
{
    if (level == 0)
        return 1;
    if (level == 1)
        return 0;
    return level;
}

// Truncates towards zero into the unsigned 32-bit range.
std::uint32_t to_u32(double value)
{
    // Written as a negated comparison so that NaN gives 0 as well as zero and negative values.
    if (!(value > 0.0))
        return 0;
    // Converting a double beyond the integer's range is undefined behaviour, so large values and
    // infinity are caught before the cast.
    if (value >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

// Scripts receive a plain int: a negative count becomes 0 and one above the int range becomes its
// maximum, instead of wrapping.
int to_int(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
}

} // namespace

oci_builder::oci_builder(const QString& file_name, console::append_callback cb_append, const QString& device,
                         trs::manager* transitions, oci::core* pattern_core, vel::semaphore* notifier)
    : builder(variant_t::pattern, file_name, std::move(cb_append), device, transitions,
              program_channels(pattern_core), notifier),
      generate_callback(QStringLiteral("on_pattern_generate")), core(pattern_core)
{
    std::lock_guard<std::mutex> lock(api_mutex);
    // One entry per channel store, so a channel index that passed the range check can index this
    // vector directly.
    idle_levels.assign(channel_stores.size(), no_level);
    if (progress_notifier != nullptr)
        progress_notifier->notify();
}

oci_builder::~oci_builder()
{
    // The worker uses this object's members: it must end before they go.
    end_background_stop();
    // Stopping comes before the join, so that the join waits for a run already told to end, not
    // for a script that may go on indefinitely.
    stop();
    if (worker.joinable())
        worker.join();
}

void oci_builder::start()
{
    // One worker at a time: the previous run is stopped and its thread joined
    // before anything of the new run is touched.
    stop();
    worker_startup_procedure();
    // Counts left over from an earlier run would let wait_for_chunk, or a wait for completion,
    // return before the new run has done anything.
    chunk_ready.set_count(0);
    completion.set_count(0);
    // If no thread could be launched, worker_body will not run to signal completion, so it is
    // signalled here to keep a waiter from hanging.
    if (!launch_worker([this] { worker_body(); }))
        completion.notify();
}

bool oci_builder::wait_for_chunk(vel::timeout limit)
{
    // A successful wait means that a chunk was attempted, not that the device took it:
    // builder_start_chunk also notifies after a failed load.
    return chunk_ready.wait(limit);
}

bool oci_builder::last_run_ok() const
{
    // Asks the base engine, the one generate runs the main script on, not the nested engines given
    // to sub_worker.
    return base::engine.last_run_ok();
}

void oci_builder::worker_body()
{
    // Whatever fails, the run ends with its done procedure and completes.
    run_reporting_failure([this] { generate(); });
    // Completion is notified last, so whoever waits for it finds the channels closed and the done
    // procedure finished.
    close_run_channels();
    worker_done_procedure();
    completion.notify();
}

void oci_builder::generate()
{
    // The io_type names must exist before the engine evaluates the script that uses them.
    publish_io_types(base::engine);
    {
        std::lock_guard<std::mutex> lock(chunk_mutex);
        chunk_channels.clear();
    }
    open_run_channels();
    // Loops left open by a run that ended early are dropped here, together with their bodies;
    // otherwise the first step of this run would land in an old loop.
    loop_level = no_loop;
    for (auto& open_loop : loops)
        open_loop.reset();
    // A run that failed or was stopped before its chunk leaves its steps and
    // samples in the program: the device must get only this run's.
    core->program().clear();
    steps_count = 0;

    // A stop that arrives before the script is called ends the run here.
    if (my_status.is(script::status::idle) && !abort)
        base::engine.run(false, resolve_script(), generate_callback, vel::timeout{0, true});
}

void oci_builder::publish_io_types(script::engine& target)
{
    // Gives scripts names for the numbers that builder_set_io takes. The object belongs to one
    // engine, so generate and sub_worker each publish it on theirs.
    QScriptValue types = target.new_api_object();
    types.setProperty(QStringLiteral("push_pull"), 0);
    types.setProperty(QStringLiteral("open_drain_no_pull"), 1);
    types.setProperty(QStringLiteral("open_drain_pull_up"), 2);
    types.setProperty(QStringLiteral("float"), io_float);
    target.set_api_property(QStringLiteral("io_type"), types);
}

void oci_builder::sub_worker(script::engine& nested, const QString& script_name, std::uint32_t limit_ms)
{
    qDebug() << "Running OCI BUILDER subworker";
    publish_io_types(nested);
    // A limit of 0 becomes the same timeout value that generate gives the main script; other
    // values are taken as milliseconds.
    const vel::timeout limit = limit_ms != 0 ? vel::timeout{limit_ms, false} : vel::timeout{0, true};
    nested.run(false, library_source(script_name), generate_callback, limit);
}

bool oci_builder::in_run()
{
    // The lock on api_mutex ends with this method. Callers such as builder_set_idle_state lock the
    // same non-recursive mutex later, so in_run must not be called with it held.
    if (!in_workspace())
        return false;
    std::lock_guard<std::mutex> lock(api_mutex);
    return run_may_write();
}

template <typename Call>
bool oci_builder::device_call(Call&& call)
{
    // The device is the workspace's.
    if (!in_workspace())
        return false;
    // True means only that the call came back without an exception. Whether the device accepted
    // the request is a separate result, which callers capture in a variable of their own, as
    // builder_set_io does with accepted.
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        raise_after_pause(QString::fromLocal8Bit(e.what()));
        return false;
    }
}

// ---- modes -------------------------------------------------------------------

bool oci_builder::enter_mode(oci::mode_t wanted)
{
    if (mode == oci::mode_t::unknown)
        mode = wanted;
    // After a refused mix the mode is unknown again, so the next call of either kind chooses it
    // anew. For example, a step after samples is refused, but a second step then enters steps
    // mode.
    if (mode != wanted) {
        raise_after_pause(QStringLiteral("Cannot mix different builder modes"));
        mode = oci::mode_t::unknown;
        return false;
    }
    return true;
}

void oci_builder::note_chunk_channel(qlonglong channel)
{
    // An invalid channel is refused by the slot that follows.
    if (channel < 0 || static_cast<std::uint64_t>(channel) >= channel_count())
        return;
    // Narrowing is sound only after the range check above: 256 would otherwise be noted as channel
    // 0.
    const auto number = static_cast<std::uint8_t>(channel);
    std::lock_guard<std::mutex> lock(chunk_mutex);
    // Each channel is listed once, however many sample calls it gets in the chunk.
    if (std::find(chunk_channels.begin(), chunk_channels.end(), number) == chunk_channels.end())
        chunk_channels.push_back(number);
}

bool oci_builder::builder_add_samples(qlonglong channel_index, qlonglong logic_level, qlonglong samples_count)
{
    return api_call([&]() -> bool {
        if (!in_run())
            return false;
        if (!enter_mode(oci::mode_t::drawn))
            return false;
        // Noting the channel makes close_channels_for_chunk keep its samples. Without the note,
        // the store would be cleared and replaced by the idle level.
        note_chunk_channel(channel_index);
        // The qualified name calls the base version directly; an unqualified call would come back
        // to this override and recurse.
        return builder::builder_add_samples(channel_index, logic_level, samples_count);
    });
}

void oci_builder::builder_add_cycle(qlonglong channel_index, float duty_cycle, qlonglong samples_count)
{
    api_call([&] {
        if (!in_run())
            return;
        if (!enter_mode(oci::mode_t::drawn))
            return;
        note_chunk_channel(channel_index);
        builder::builder_add_cycle(channel_index, duty_cycle, samples_count);
    });
}

void oci_builder::builder_add_cycles(qlonglong channel_index, float duty_cycle, qlonglong samples_per_cycle,
                                     qlonglong cycles_count)
{
    api_call([&] {
        if (!in_run())
            return;
        if (!enter_mode(oci::mode_t::drawn))
            return;
        // Each cycle takes at least a word of the chunk; unlike a signal
        // builder's channel, the program has no sample count that ends a
        // longer loop, which would only fill memory.
        const std::uint32_t maximum = core->program().get_max_chunk_size();
        // The limit is compared as a signed 64-bit number, so a negative count passes here and is
        // left to the base slot. With a maximum of 1000, 1000 cycles pass and 1001 are refused.
        if (cycles_count > static_cast<qlonglong>(maximum)) {
            raise_after_pause(QStringLiteral("Too many cycles for the device memory (at most ") +
                              QString::number(maximum) + QLatin1Char(')'));
            return;
        }
        note_chunk_channel(channel_index);
        builder::builder_add_cycles(channel_index, duty_cycle, samples_per_cycle, cycles_count);
    });
}

// ---- steps mode ----------------------------------------------------------------

void oci_builder::builder_add_step(const QVector<int>& channels_data, qulonglong hold)
{
    api_call([&] {
        if (!in_run())
            return;
        if (!enter_mode(oci::mode_t::steps))
            return;
        // The upper bound keeps the later cast to a signed 64-bit sample count from turning
        // negative.
        if (hold < 1 || hold > static_cast<qulonglong>(std::numeric_limits<std::int64_t>::max())) {
            raise_after_pause(QStringLiteral("Invalid hold: a step lasts at least 1 sample"));
            return;
        }
        // A hold is split into words of at most (2^hold bits - 1) units of
        // 2^hold bits samples: one longer than the whole chunk can take would
        // only fill memory with words.
        const double unit = std::ldexp(1.0, core->capabilities().hold_bits);
        // With 8 hold bits the unit is 256, so one word covers up to 256 * 255 = 65280 samples,
        // and a chunk of 1000 words 65280000. Doubles keep this product from overflowing an
        // integer.
        const double longest =
            unit * (unit - 1.0) * static_cast<double>(core->program().get_max_chunk_size());
        if (static_cast<double>(hold) > longest) {
            raise_after_pause(QStringLiteral("Invalid hold: longer than the device memory can hold"));
            return;
        }
        // The device has fewer channels than a step can hold; further entries have no place.
        std::bitset<128> channels;
        // A shorter list is accepted too: channels without an entry stay at 0, and any non-zero
        // entry counts as 1.
        const int used = std::min(channels_data.size(), static_cast<int>(channels.size()));
        for (int i = 0; i < used; ++i)
            channels[static_cast<std::size_t>(i)] = channels_data[i] != 0;
        const oci::levels_t step_levels = oci::levels_of(channels);
        const auto samples = static_cast<std::int64_t>(hold);
        oci::store& program = core->program();
        // Inside a loop the step goes into the innermost open loop's body, and reaches the program
        // only as the loops are closed. steps_count rises only if the core took the step without
        // an exception.
        const bool added = device_call([&] {
            if (loop_level == no_loop)
                program.add_step(step_levels, samples, false);
            else
                program.add_hold(step_levels, samples, false, loops[loop_level]->body());
        });
        if (added)
            ++steps_count;
    });
}

void oci_builder::builder_add_pause()
{
    api_call([&] {
        if (!in_run())
            return;
        // Loop bodies hold no pauses, so this is refused before anything is written. An accepted
        // pause is a control word of its own and does not raise steps_count.
        if (loop_level != no_loop) {
            raise_after_pause(QStringLiteral("Cannot insert pause inside a loop"));
            return;
        }
        if (!enter_mode(oci::mode_t::steps))
            return;
        oci::store::push_word(oci::control_word(oci::command::pause), core->program().words());
    });
}

int oci_builder::builder_get_loop_level()
{
    // Levels count from 0 for the outermost loop; with no loop open the script gets no_loop, which
    // is 3.
    return loop_level;
}

void oci_builder::builder_loop_start(uint loop_count)
{
    api_call([&] {
        if (!in_run())
            return;
        if (!enter_mode(oci::mode_t::steps))
            return;
        // Both the device's limit and the size of the loops array apply. With a device limit of 2,
        // a loop opened at level 0 gets level 1, and a further one is refused because 1 >= 2 - 1.
        const int maximum = std::min<int>(core->capabilities().max_nested_loops, loop_slots);
        std::uint8_t level = 0;
        // no_loop is the number 3, so it must be told apart first; compared as a level, it would
        // look like a nesting beyond the limit.
        if (loop_level != no_loop) {
            if (loop_level >= maximum - 1) {
                raise_after_pause(QStringLiteral("Maximum number of nested loops exceeded (") +
                                  QString::number(maximum) + QLatin1Char(')'));
                return;
            }
            level = static_cast<std::uint8_t>(loop_level + 1);
        }
        // The new loop is told how many steps came before it at its own level, then counting
        // restarts for its body. If its construction throws, the level and the count keep their
        // old values.
        device_call([&] {
            loops[level] = std::make_unique<oci::loop>(core->program(), level, steps_count, loop_count);
            loop_level = level;
            steps_count = 0;
        });
    });
}

void oci_builder::builder_loop_end()
{
    api_call([&] {
        if (!in_run())
            return;
        if (!enter_mode(oci::mode_t::steps))
            return;
        if (loop_level == no_loop) {
            raise_after_pause(
                QStringLiteral("Invalid loop sequence: calling loop_end without any active loops"));
            return;
        }
        // A finished loop is written into what encloses it: the program for level 0, otherwise the
        // body of the loop one level out, so ending level 2 writes into the body of level 1.
        std::vector<oci::word>& parent =
            loop_level == 0 ? core->program().words() : loops[loop_level - 1]->body();
        device_call([&] {
            // end gives back the step count with which the enclosing level goes on. The loop is
            // released and the level lowered only afterwards, so an exception leaves the loop
            // open.
            steps_count = oci::loop::end(*loops[loop_level], parent);
            loops[loop_level].reset();
            loop_level = loop_level == 0 ? no_loop : static_cast<std::uint8_t>(loop_level - 1);
        });
    });
}

// ---- chunks --------------------------------------------------------------------

bool oci_builder::is_output(std::uint8_t channel) const
{
    // The list is kept up by builder_set_io and is not reset between chunks, so an output
    // configured once stays known for later ones.
    std::lock_guard<std::mutex> lock(output_mutex);
    return std::find(output_channels.begin(), output_channels.end(), channel) != output_channels.end();
}

void oci_builder::close_channels_for_chunk()
{
    // Works on a copy so that touched_mutex is not held while warnings are printed and the other
    // mutexes are taken.
    std::vector<std::uint8_t> touched;
    {
        std::lock_guard<std::mutex> lock(touched_mutex);
        touched = touched_channels;
    }
    for (const std::uint8_t channel : touched) {
        if (!is_output(channel))
            console.warning(QStringLiteral("Channel ") + QString::number(channel + 1) +
                                QStringLiteral(" is not in an output-capable configuration.\n") +
                                QStringLiteral("constructed signals on that channel will have no effect."),
                            -1);
        const std::int64_t end = core->get_max_samples_count();
        // Steps mode needs only the warning above, as its levels are in the program words and not
        // in the channel stores.
        if (mode != oci::mode_t::drawn)
            continue;
        std::lock_guard<std::mutex> api_lock(api_mutex);
        trs::store& store = *channel_stores[channel].transitions;
        bool has_samples = false;
        {
            std::lock_guard<std::mutex> lock(chunk_mutex);
            has_samples =
                std::find(chunk_channels.begin(), chunk_channels.end(), channel) != chunk_channels.end();
        }
        // A touched channel without samples in this chunk is held at its idle level from sample 0.
        // levels is updated too, because the closing transition below is derived from it.
        if (!has_samples) {
            // Whatever else the channel holds is not part of this chunk.
            if (!store.is_empty())
                store.clear();
            store.add(0, idle_levels[channel]);
            levels[channel] = idle_levels[channel];
        }
        // A store holds level changes, so the last level needs an opposite one at the end position
        // to bound it: a channel idle at 0 gets 0 at sample 0 and 1 at the end. An unset level (3)
        // is repeated as 3.
        store.add(static_cast<std::uint64_t>(end), inverse_level(levels[channel]));
    }
}

void oci_builder::builder_start_chunk()
{
    api_call([&] {
        // The chunk goes to the workspace's device, from a run only.
        if (!in_run())
            return;
        steps_count = 0;
        close_channels_for_chunk();
        oci::store& program = core->program();
        // Steps must finish with an end word at the top level, so open loops are refused. That
        // return skips the hand-over and the notification, and a waiter sees no chunk.
        if (mode == oci::mode_t::steps) {
            if (loop_level != no_loop) {
                raise_after_pause(
                    QStringLiteral("Cannot start chunk because one or more loop are still open"));
                return;
            }
            oci::store::push_word(oci::control_word(oci::command::end), program.words());
        }

        bool loaded = false;
        // This text serves when the core returns false; an exception replaces it with its own
        // message.
        QString failure = QStringLiteral("Chunk too big for the device memory.");
        try {
            loaded = core->start_chunk();
        } catch (const std::exception& e) {
            // The next chunk starts from an empty program either way.
            failure = QString::fromLocal8Bit(e.what());
            program.clear();
        }
        // Raising the error does not leave the method: the bookkeeping below must still be reset
        // and the waiter woken.
        if (!loaded)
            raise_after_pause(failure);

        {
            std::lock_guard<std::mutex> lock(chunk_mutex);
            chunk_channels.clear();
        }
        {
            // Sample totals restart at 0 for every channel, so that the next chunk is built from
            // its beginning.
            std::lock_guard<std::mutex> lock(api_mutex);
            std::fill(samples_acc.begin(), samples_acc.end(), 0);
        }
        // Notified after a failed load as well, so that a thread in wait_for_chunk is not left
        // waiting for a chunk that was refused.
        chunk_ready.notify();
    });
}

int oci_builder::builder_get_remaining_trs()
{
    return api_call([&]() -> int {
        oci::store& program = core->program();
        // Until a mode is chosen nothing has been built, so the whole chunk is free.
        if (mode == oci::mode_t::unknown)
            return to_int(program.get_max_chunk_size());
        std::int64_t remaining = 0;
        device_call([&] {
            remaining = program.get_remaining_words(mode);
            // Bodies of open loops are not yet in the program, so their words are taken off here
            // for each open level. With 1000 words left and open bodies of 20 and 30 words, 950
            // remain.
            if (mode == oci::mode_t::steps && loop_level != no_loop) {
                for (int level = 0; level <= loop_level; ++level)
                    remaining -=
                        static_cast<std::int64_t>(loops[static_cast<std::size_t>(level)]->count_words());
            }
        });
        // Open loops may already need more than is left; the negative result is then reported as
        // 0. A device call that fails also gives 0.
        return to_int(remaining);
    });
}

int oci_builder::builder_get_max_chunk_size()
{
    return to_int(core->program().get_max_chunk_size());
}

bool oci_builder::builder_wait_done()
{
    // The largest 32-bit count of milliseconds is about 49 days, in practice a wait until the
    // device is done or the run is aborted.
    return builder_wait_done(std::numeric_limits<std::uint32_t>::max());
}

bool oci_builder::builder_wait_done(uint timeout_ms)
{
    return api_call([&]() -> bool {
        if (!in_run())
            return false;
        std::uint32_t remaining_ms = timeout_ms;
        bool finished = false;
        // Waiting in slices of wait_step_ms lets an abort be noticed between them. A timeout of
        // 120 ms becomes waits of 50, 50 and 20 ms; a timeout of 0 becomes a single wait of 0 ms.
        while (!abort_is_requested()) {
            if (remaining_ms <= wait_step_ms) {
                device_call([&] { finished = core->wait_done(remaining_ms); });
                return finished;
            }
            if (!device_call([&] { finished = core->wait_done(wait_step_ms); }))
                return false;
            if (finished)
                return true;
            // Cannot wrap below zero: a remainder of one slice or less was handled by the final
            // wait above.
            remaining_ms -= wait_step_ms;
        }
        return false;
    });
}

// ---- device configuration --------------------------------------------------------

void oci_builder::builder_set_repeat_count(uint repeat_cycles)
{
    api_call([&] {
        if (!in_run())
            return;
        const unsigned width = core->capabilities().repeat_counter_bits;
        // Shifting a 32-bit value by 32 is undefined, so full-width counters are treated apart. A
        // counter of 16 bits gives 65535.
        const std::uint32_t maximum =
            width >= 32 ? std::numeric_limits<std::uint32_t>::max() : (std::uint32_t{1} << width) - 1u;
        std::uint32_t count = repeat_cycles;
        if (count > maximum) {
            console.warning(QStringLiteral("repeat_cycles limited to ") + QString::number(maximum) +
                                QStringLiteral(" by hardware"),
                            -1);
            count = maximum;
        }
        core->set_repeat_count(count);
    });
}

void oci_builder::builder_set_io(qlonglong channel_index, int io_type)
{
    api_call([&] {
        // The channel check must come before the narrowing below, as the number arrives as 64
        // bits.
        if (!in_run() || !check_channel_index(channel_index))
            return;
        const auto channel = static_cast<std::uint8_t>(channel_index);
        const QString refused =
            QStringLiteral("Unsupported io type on channel ") + QString::number(channel_index);
        // Checked before it is narrowed to the device's byte.
        if (io_type < 0 || io_type > std::numeric_limits<std::uint8_t>::max()) {
            // Without this check an io_type of 259 would reach the device as 3, the float type.
            console.warning(refused, -1);
            return;
        }
        {
            // Any type but float makes the channel an output, and float takes it off the list;
            // is_output reads this when a chunk is closed. The search keeps a channel from being
            // listed twice.
            std::lock_guard<std::mutex> lock(output_mutex);
            const auto found = std::find(output_channels.begin(), output_channels.end(), channel);
            if (io_type != io_float && found == output_channels.end())
                output_channels.push_back(channel);
            else if (io_type == io_float && found != output_channels.end())
                output_channels.erase(found);
        }
        bool accepted = false;
        // Warns only when the core answered with a refusal; an exception has already been raised
        // as the script's error.
        if (device_call([&] { accepted = core->set_io(channel, static_cast<oci::io_t>(io_type)); }) &&
            !accepted)
            console.warning(refused, -1);
    });
}

void oci_builder::builder_set_out_voltage(qlonglong channel_index, int voltage_mv)
{
    api_call([&] {
        if (!in_run() || !check_channel_index(channel_index))
            return;
        bool accepted = false;
        // Checked before it is narrowed: 70000 mV must not become 4464 mV.
        if (voltage_mv >= 0 && voltage_mv <= std::numeric_limits<std::uint16_t>::max()) {
            // Leaving after an exception avoids a second message. A voltage outside the 16-bit
            // range never gets here, and leaves accepted false for the error below.
            if (!device_call([&] {
                    accepted = core->set_out_voltage(static_cast<std::uint64_t>(channel_index),
                                                     static_cast<std::uint16_t>(voltage_mv));
                }))
                return;
        }
        if (!accepted) {
            const oci::caps& caps = core->capabilities();
            console.error(
                QStringLiteral("Setting output voltage on channel (") + QString::number(channel_index + 1) +
                    QStringLiteral(") failed. Please note: Voltage should be expressed in millivolts. "
                                   "Allowed range is ") +
                    QString::number(caps.lowest_voltage_mv.load()) + QStringLiteral("mV to ") +
                    QString::number(caps.highest_voltage_mv.load()) + QStringLiteral(" mV."),
                -1);
        }
    });
}

void oci_builder::builder_set_idle_state(qlonglong channel_index, bool val)
{
    api_call([&] {
        if (!in_run() || !check_channel_index(channel_index))
            return;
        const auto channel = static_cast<std::uint8_t>(channel_index);
        mark_touched(channel);
        // The level is remembered only once the core took it, so that a chunk closed later does
        // not use an idle level the device never received.
        if (!device_call([&] { core->set_idle_state(channel, static_cast<std::uint8_t>(val ? 1 : 0)); }))
            return;
        std::lock_guard<std::mutex> lock(api_mutex);
        idle_levels[channel] = val ? 1 : 0;
    });
}

void oci_builder::builder_set_clock_output(qlonglong clkout_index, bool enable, uint freq)
{
    api_call([&] {
        if (!in_run() || !check_channel_index(clkout_index))
            return;
        const oci::caps& caps = core->capabilities();
        // Each bank of 9 channels has its clock output on its last channel.
        if (clkout_index % bank_channels != bank_channels - 1) {
            // The list is built from the device's number of banks: four banks give 8, 17, 26, 35.
            QStringList possible;
            for (unsigned bank = 0; bank < caps.banks; ++bank)
                possible << QString::number(bank * bank_channels + bank_channels - 1);
            raise_after_pause(QStringLiteral("Invalid clock channel. Possible values: ") +
                              possible.join(QStringLiteral(", ")));
            return;
        }
        const double period_s = caps.sample_period_s;
        // One clock cycle takes at least two sample periods, a high one and a low one. A period of
        // 2 ns gives a maximum of about 250 MHz.
        const std::uint32_t maximum = to_u32(1.0 / (2.0 * period_s));
        std::uint32_t frequency = freq;
        if (frequency > maximum) {
            frequency = maximum;
            console.warning(QStringLiteral("Clock out frequency limited to ") + QString::number(frequency) +
                                QStringLiteral("(max) by hardware"),
                            -1);
        }
        const unsigned divider_bits = caps.clock_divider_bits;
        // The slowest clock uses the largest divider: 16 bits give 65535, which at a 2 ns period
        // is about 7629 Hz. A requested frequency of 0 is raised to this minimum too.
        const double divider = std::ldexp(1.0, static_cast<int>(divider_bits)) - 1.0;
        const std::uint32_t minimum = to_u32(1.0 / (period_s * divider));
        if (frequency < minimum) {
            frequency = minimum;
            console.warning(QStringLiteral("Clock out frequency limited to ") + QString::number(frequency) +
                                QStringLiteral("(min) by hardware"),
                            -1);
        }
        mark_touched(static_cast<std::uint8_t>(clkout_index));
        const auto bank = static_cast<std::uint64_t>(clkout_index / bank_channels);
        // The type of the second argument picks the overload: 64 bits for the frequency, 8 bits
        // for the on/off flag, so the casts must stay. The frequency is set first, and if that
        // throws, the flag is not sent.
        device_call([&] {
            core->set_clock_output(bank, static_cast<std::uint64_t>(frequency));
            core->set_clock_output(bank, static_cast<std::uint8_t>(enable ? 1 : 0));
        });
    });
}

qlonglong oci_builder::builder_get_sample_rate()
{
    return api_call([&]() -> qlonglong {
        // Stays 0 when the core throws or the builder is not in a workspace, so a script should
        // not divide by the result unchecked.
        std::uint32_t rate = 0;
        device_call([&] { rate = core->get_sample_rate(); });
        return rate;
    });
}

qlonglong oci_builder::builder_get_maximum_samples_count()
{
    return api_call([&]() -> qlonglong {
        // The base slot is overridden only to point scripts elsewhere; they get a warning and 0,
        // not an error.
        console.warning(
            QStringLiteral("function builder_get_maximum_samples_count() is not available for this "
                           "mode. \nUse builder_get_available_memory() instead."),
            -1);
        return 0;
    });
}

} // namespace script
