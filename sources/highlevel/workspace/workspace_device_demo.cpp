// The demo captures of a workspace bound to a demo serial number: signals
// made up here (random bursts and the demo signals of the decoders' scripts)
// are built in a scratch store, then replayed into the workspace's store in
// time order, as a device would send them.

#include "features/scripting/builder/builder.h"
#include "features/trs/iterator.h"
#include "features/trs/store.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/status.h"
#include "vel_cpp/utils/vel_assert.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

namespace {

// How often the wait for the demo signal builders looks for a stop.
constexpr std::uint32_t demo_builder_poll_ms = 20;

} // namespace

Workspace_device::demo_build::demo_build(std::uint64_t channels) : written(channels, &written_event) {}

void Workspace_device::demo_body(hw::device_t family)
{
    VEL_ASSERT(_type == family);
    set_hw_state(hw::state_t::preparing);
    const workspace_family::demo_capture capture = _family->take_demo_capture();
    const std::uint64_t captured = demo_channels_mask() & ~capture.played_channels;
    if (captured == 0) {
        // A generator plays the signals built for its outputs and captures
        // nothing: the store keeps them.
        set_hw_state(hw::state_t::generating);
        play_demo_pattern(capture);
        remove_demo_only_decoders();
    } else {
        set_hw_state(hw::state_t::streaming);
        capture_demo_signals(capture.period, capture.samples, captured);
        // A demo device meets its trigger by delivering the capture.
        if (!_abort_request) {
            _run_trigger_met = true;
        }
    }
    set_hw_state(hw::state_t::idle);
    emit needUpdateStatusInfo();
}

std::uint64_t Workspace_device::demo_channels_mask() const
{
    return _channels_count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << _channels_count) - 1;
}

void Workspace_device::play_demo_pattern(const workspace_family::demo_capture& capture)
{
    // A loop plays until it is stopped; a single play lasts the pattern's
    // length at the sampling rate.
    const auto length = std::chrono::duration<double>(static_cast<double>(capture.samples) * capture.period);
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(length);
    while (!_abort_request && (capture.plays_in_loop || std::chrono::steady_clock::now() < end)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(demo_builder_poll_ms));
    }
}

void Workspace_device::generate_demo_signals(double sampling_period, qint64 samples_count, double)
{
    capture_demo_signals(sampling_period, samples_count, demo_channels_mask());
}

void Workspace_device::capture_demo_signals(double sampling_period, qint64 samples_count,
                                            std::uint64_t captured)
{
    vel::semaphore scratch_event{1, 0};
    trs::manager scratch(static_cast<std::uint64_t>(_channels_count), &scratch_event);
    scratch.reset(sampling_period, trs::manager::all_channels);
    if (captured == demo_channels_mask()) {
        _trs_manager.reset(sampling_period, trs::manager::all_channels);
    } else {
        // The channels the device plays keep their signals.
        _trs_manager.set_sampling_period(sampling_period);
        for (std::uint64_t channel = 0; channel < static_cast<std::uint64_t>(_channels_count); ++channel) {
            if ((captured >> channel) & 1U) {
                _trs_manager.clear(channel);
            }
        }
    }

    generate_random_demo_transitions(scratch, samples_count);
    if (!_abort_request) {
        build_decoders_demo_signals(scratch, samples_count, sampling_period);
    }
    // An abort before the replay leaves the workspace store empty; the flag
    // stays set for the abort and every later step (only a start clears it).
    if (!_abort_request) {
        replay_demo_signals(scratch, samples_count, captured);
    }
    emit needUpdateStatusInfo();
}

void Workspace_device::replay_demo_signals(trs::manager& scratch, qint64 samples, std::uint64_t captured)
{
    std::vector<trs::channel_store_t> writers = _trs_manager.get_channel_stores();
    std::vector<trs::iterator> readers = scratch.get_iterators();
    const std::size_t channels = readers.size();
    std::vector<trs::tr> heads(channels);
    std::vector<std::size_t> active;
    const auto append = [&writers](std::size_t channel, const trs::tr& t) {
        std::lock_guard<std::mutex> lock(*writers[channel].mutex);
        writers[channel].transitions->add(static_cast<std::uint64_t>(t.sample), t.level);
    };

    const auto replayed_channel = [captured](std::size_t channel) {
        return ((captured >> channel) & 1U) != 0;
    };
    for (std::size_t channel = 0; channel < channels; ++channel) {
        if (!replayed_channel(channel)) {
            continue;
        }
        readers[channel].reset(0, 10.0, 0);
        heads[channel] = readers[channel].next();
        append(channel, heads[channel]);
        active.push_back(channel);
    }
    while (!_abort_request) {
        active.erase(
            std::remove_if(active.begin(), active.end(), [&heads](std::size_t c) { return heads[c].last; }),
            active.end());
        if (active.empty()) {
            break;
        }
        // The earliest head goes next; the first in list order on a tie.
        std::size_t pick = active.front();
        for (std::size_t channel : active) {
            if (heads[channel].sample < heads[pick].sample) {
                pick = channel;
            }
        }
        heads[pick] = readers[pick].next();
        append(pick, heads[pick]);
    }
    // A stop keeps what was replayed: a channel still being replayed ends
    // at its last transition, so that the store holds the time every channel
    // was replayed to, not the depth asked for.
    for (std::size_t channel = 0; channel < channels; ++channel) {
        if (!replayed_channel(channel)) {
            continue;
        }
        const bool replayed =
            heads[channel].last || std::find(active.begin(), active.end(), channel) == active.end();
        std::lock_guard<std::mutex> lock(*writers[channel].mutex);
        writers[channel].transitions->set_end(replayed ? samples : heads[channel].sample,
                                              heads[channel].level);
    }
}

void Workspace_device::generate_random_demo_transitions(trs::manager& store, qint64 samples)
{
    const qint64 step = samples / 250000 + 100;
    const qint64 burst_limit = 100 * step;
    const qint64 reset_limit = 2000 * step;
    // Not seeded: every demo capture of a length shows the same signals.
    std::minstd_rand generator;
    const auto draw = [&generator](qint64 modulus) { return static_cast<qint64>(generator() % modulus); };

    std::vector<trs::channel_store_t> channels = store.get_channel_stores();
    std::vector<std::uint8_t> levels(channels.size(), 0);
    std::vector<std::uint32_t> counters(channels.size(), 0);
    for (trs::channel_store_t& channel : channels) {
        channel.transitions->add(0, 0);
    }
    qint64 t = 0;
    while (t < samples) {
        for (std::size_t channel = 0; channel < channels.size(); ++channel) {
            if (_abort_request) {
                return;
            }
            counters[channel] += static_cast<std::uint32_t>(draw(step));
            if (counters[channel] < burst_limit) {
                const auto level = static_cast<std::uint8_t>(draw(200) / 100);
                // Sample 0 already holds the channel's first transition.
                if (level != levels[channel] && t > 0) {
                    channels[channel].transitions->add(static_cast<std::uint64_t>(t), level);
                    levels[channel] = level;
                }
            } else {
                channels[channel].transitions->set_end(t, levels[channel]);
            }
            if (counters[channel] > reset_limit) {
                counters[channel] = 0;
            }
        }
        if (_abort_request) {
            return;
        }
        t += draw(step) + step;
    }
    for (std::size_t channel = 0; channel < channels.size(); ++channel) {
        levels[channel] = static_cast<std::uint8_t>(levels[channel] ^ 1U);
        channels[channel].transitions->add(static_cast<std::uint64_t>(samples), levels[channel]);
    }
}

void Workspace_device::build_decoders_demo_signals(trs::manager& store, qint64 samples, double period)
{
    const script::console::append_callback console = [this](const QString& source, const QString& text,
                                                            std::int64_t sample, int type) {
        _console_msg_fn(source, text, sample, static_cast<QtMsgType>(type));
    };
    // Each builder writes channels of its own: two scripts that build the
    // same channel (decoders set on one channel) never write it at once.
    std::vector<std::unique_ptr<demo_build>> builds;
    for (const demo_decoder& decoder : _demo_decoders) {
        if (!decoder.builds_demo) {
            continue;
        }
        auto build = std::make_unique<demo_build>(store.channels_count());
        build->builder = std::make_unique<script::builder>(script::builder::variant_t::demo, decoder.path,
                                                           console, get_model_name(), &build->written,
                                                           build->written.get_channel_stores(), &_trs_event);
        build->builder->get_gui().set_items(decoder.values, -1);
        build->builder->start(samples, period);
        builds.push_back(std::move(build));
    }
    // A stop ends the builders between their steps: all are asked before
    // any is waited for.
    bool stopping = false;
    for (const auto& build : builds) {
        while (!build->builder->wait_for_completion(vel::timeout{demo_builder_poll_ms, false})) {
            if (_abort_request && !stopping) {
                stopping = true;
                for (const auto& each : builds) {
                    each->builder->stop_in_background();
                }
            }
        }
    }
    take_demo_channels(store, builds, script::console(script::kind::builder, console));
    remove_demo_only_decoders();
}

void Workspace_device::take_demo_channels(trs::manager& store,
                                          const std::vector<std::unique_ptr<demo_build>>& builds,
                                          const script::console& demo_log)
{
    // In the decoders' order: a channel that two scripts built holds the
    // later one's signal whole, and the script log says so.
    std::vector<QString> built_by(static_cast<std::size_t>(store.channels_count()));
    for (const auto& build : builds) {
        const QString name = build->builder->get_script_instance_name();
        for (const std::uint8_t channel : build->builder->get_touched_channels()) {
            QString& previous = built_by[channel];
            if (!previous.isEmpty()) {
                demo_log.warning(QStringLiteral("Channel ") + QString::number(channel + 1) +
                                 QStringLiteral(" is built by the demo signals of ") + previous +
                                 QStringLiteral(" and of ") + name + QStringLiteral(": it holds those of ") +
                                 name + QStringLiteral(", the later decoder"));
            }
            previous = name;
            store.get_channel_store(channel).transitions->swap_contents(
                *build->written.get_channel_store(channel).transitions);
        }
    }
}

void Workspace_device::remove_demo_only_decoders()
{
    // The manager belongs to the GUI thread: the decoders that only build
    // demo signals are removed there, last first.
    std::vector<script::id> removals;
    for (auto it = _demo_decoders.rbegin(); it != _demo_decoders.rend(); ++it) {
        if (!it->decodes) {
            removals.push_back(it->id);
        }
    }
    if (!removals.empty()) {
        QMetaObject::invokeMethod(
            this,
            [this, removals] {
                for (script::id id : removals) {
                    _script_manager->remove_decoder(id);
                }
            },
            Qt::QueuedConnection);
    }
}
