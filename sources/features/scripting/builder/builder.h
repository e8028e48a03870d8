#pragma once

#include "features/scripting/base.h"
#include "features/trs/channel_store.h"
#include "vel_cpp/utils/vel_semaphore.h"
#include "vel_cpp/utils/vel_timeout.h"

#include <QScriptContext>
#include <QScriptable>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace script {

// Runs one signal-builder script: its builder calls synthesise signals,
// channel by channel, into the channel stores it was given. A script may run
// further builder scripts of the library on nested engines bound to this same
// builder (launch_builder); their calls continue the same channels. A channel
// has one builder run writing it at a time (channel_writers): another run's
// writes to it are left out. Only a run writes: the same calls made while the
// script's configuration page is drawn or judged are refused.
//
// Slots raise their errors into the interpreter that called them, which is a
// nested one while a launched script runs. (QScriptable::engine() shadows the
// instance's engine member, so code here names it base::engine.)
class builder : public base, protected QScriptable
{
    Q_OBJECT

public:
    enum class variant_t : std::uint8_t {
        demo = 0,    // "on_build_demo_signals"
        signal = 1,  // "on_build_signals"
        pattern = 2, // "on_pattern_generate", see oci_builder
    };

    // channel_stores: one per channel of transitions, index = channel; not owned.
    builder(variant_t v, const QString& file_name, console::append_callback cb_append,
            const QString& device_name, trs::manager* transitions,
            std::vector<trs::channel_store_t> channel_stores, vel::semaphore* progress_notifier);
    ~builder() override;

    void set_sampling(qint64 samples_count, double sampling_period_s);
    // Stops a run in progress, then runs the script once on a worker thread.
    void start(qint64 samples_count, double sampling_period_s);
    // Takes the configuration values of another page model, then starts.
    void start_with_gui(qint64 samples_count, double sampling_period_s, const script::gui& values);
    // True when a run has ended within the limit; each ended run is reported once.
    bool wait_for_completion(vel::timeout limit);

    std::vector<std::uint8_t> get_touched_channels() const;
    variant_t get_variant() const { return variant; }
    // The program of the current run, builder objects resolved.
    QString get_script_text() const;

    // Launches in progress at once; a self-launching script stops here.
    static constexpr std::uint8_t max_launch_depth = 16;

public slots:
    void load_builder_object(const QString& script_file_name);
    // Channel and level arrive unnarrowed so that 256 is refused, not read as 0.
    virtual bool builder_add_samples(qlonglong channel_index, qlonglong logic_level, qlonglong samples_count);
    virtual void builder_add_cycle(qlonglong channel_index, float duty_cycle, qlonglong samples_count);
    virtual void builder_add_cycles(qlonglong channel_index, float duty_cycle, qlonglong samples_per_cycle,
                                    qlonglong cycles_count);
    qlonglong builder_get_samples_acc(qlonglong channel_index);
    virtual qlonglong builder_get_sample_rate();
    virtual qlonglong builder_get_maximum_samples_count();
    bool launch_builder(const QString& script_name, int timeout_ms);
    bool launch_builder(const QString& script_name);

protected:
    // Runs a launched script on a nested engine; limit in ms, 0 for none.
    virtual void sub_worker(script::engine& nested, const QString& script_name, std::uint32_t limit_ms);

    // Fails the calling script's current call.
    void raise(const QString& text, QScriptContext::Error error = QScriptContext::UnknownError);
    // The same after the engine's error pause.
    void raise_after_pause(const QString& text);
    // True, after ending the calling script's evaluation with "Aborted",
    // when a stop was asked: a script that builds long signals ends at its
    // next step instead of when the engine's supervisor gives up on it.
    bool end_script_if_stopped();
    // Raises "Invalid channel number" for a channel outside the stores.
    bool check_channel_index(qlonglong channel);
    std::size_t channel_count() const { return channel_stores.size(); }
    // True when the channel is this run's to write: at the run's first write
    // of it, when no other builder run writes it. A refused channel is named
    // in the script log once and stays refused for the rest of the run.
    // Called under api_mutex, within a run.
    bool take_channel(std::uint8_t channel);
    // The start of a run's channel state: nothing touched, refused or
    // written, and the builder slots may write until close_run_channels.
    void open_run_channels();
    // The end of a run's writes: from now on the slots write nothing, and
    // the channels the run took are given back.
    void close_run_channels();
    // True within a run (between open_run_channels and close_run_channels);
    // otherwise, as for a page drawn or judged, false after raising the
    // refusal into the calling script. Called under api_mutex.
    bool run_may_write();
    // True when the channel was not touched before.
    bool mark_touched(std::uint8_t channel);
    bool is_touched(std::uint8_t channel) const;
    QString resolve_script();

    QString callback_name;
    QString script_text;
    const variant_t variant;
    mutable std::mutex api_mutex;
    mutable std::mutex touched_mutex;
    // The channels the last run wrote; read after it by its owner.
    std::vector<std::uint8_t> touched_channels;
    // Channels of the run that another builder run writes (under api_mutex).
    std::vector<std::uint8_t> refused_channels;
    // A run is between open_run_channels and close_run_channels: the only
    // time the slots write, so that a page draw leaves every channel (and
    // every other builder's hold) alone. Under api_mutex.
    bool run_writes = false;
    const std::vector<trs::channel_store_t> channel_stores;
    std::vector<std::uint8_t> levels;
    std::vector<std::int64_t> samples_acc;
    std::atomic<std::int64_t> max_samples_count{0};
    vel::semaphore completion{1, 0};
    std::vector<std::unique_ptr<script::engine>> nested_engines;
    std::atomic<std::uint8_t> launch_depth{0};
    std::atomic<double> sampling_period{0.0};

private:
    void worker_body();
    void build();
    bool launch(const QString& script_name, int timeout_ms);
    void end_channels();
    bool add_samples(std::uint8_t channel, std::uint8_t level, qlonglong samples_count);
};

} // namespace script
