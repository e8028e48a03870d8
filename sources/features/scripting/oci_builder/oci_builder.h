#pragma once

#include "features/oci/oci_loop.h"
#include "features/oci/oci_mode.h"
#include "features/scripting/builder/builder.h"

#include <QScriptValue>
#include <QString>
#include <QVector>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace oci {
class core;
}

namespace script {

// Runs the pattern-generator script of a workspace ("on_pattern_generate").
// The script configures the device's outputs at once through the core and
// builds the program in chunks, either as per-channel samples (the builder
// slots) or as steps with pauses and nested loops; builder_start_chunk hands
// each chunk to the device. As a signal builder's channels, the device and
// the program are driven by a run only: the same calls made while the
// script's configuration page is drawn or judged are refused.
class oci_builder : public builder
{
    Q_OBJECT

public:
    // core stays valid as long as the builder; its program store's channels
    // are the ones the samples slots write.
    oci_builder(const QString& file_name, console::append_callback cb_append, const QString& device_name,
                trs::manager* transitions, oci::core* core, vel::semaphore* progress_notifier);
    ~oci_builder() override;

    // Stops a run in progress and joins its worker, then runs the script once.
    void start();
    // Takes one chunk handed to the device, waiting up to the limit.
    bool wait_for_chunk(vel::timeout limit);
    bool last_run_ok() const;

    // Loops the builder can keep open at once.
    static constexpr std::uint8_t loop_slots = 3;
    static constexpr std::uint8_t no_loop = 3;
    static constexpr std::uint32_t wait_step_ms = 50;

public slots:
    // Channel numbers arrive unnarrowed so that 256 is refused, not read as 0.
    void builder_set_clock_output(qlonglong clkout_index, bool enable, uint freq);
    void builder_set_repeat_count(uint repeat_cycles);
    void builder_set_io(qlonglong channel_index, int io_type);
    void builder_set_out_voltage(qlonglong channel_index, int voltage_mv);
    void builder_set_idle_state(qlonglong channel_index, bool val);
    void builder_start_chunk();
    int builder_get_remaining_trs();
    int builder_get_max_chunk_size();
    void builder_add_step(const QVector<int>& channels_data, qulonglong hold);
    void builder_add_pause();
    int builder_get_loop_level();
    void builder_loop_start(uint loop_count);
    void builder_loop_end();
    bool builder_wait_done(uint timeout_ms);
    bool builder_wait_done();

public:
    // The builder's slots, in samples mode; scripts reach them under the
    // builder's slot names.
    bool builder_add_samples(qlonglong channel_index, qlonglong logic_level,
                             qlonglong samples_count) override;
    void builder_add_cycle(qlonglong channel_index, float duty_cycle, qlonglong samples_count) override;
    void builder_add_cycles(qlonglong channel_index, float duty_cycle, qlonglong samples_per_cycle,
                            qlonglong cycles_count) override;
    qlonglong builder_get_sample_rate() override;
    qlonglong builder_get_maximum_samples_count() override;

protected:
    void sub_worker(script::engine& nested, const QString& script_name, std::uint32_t limit_ms) override;

private:
    void worker_body();
    void generate();
    void publish_io_types(script::engine& target);
    // Sets the mode on the first call; a call of the other mode is refused
    // and clears it.
    bool enter_mode(oci::mode_t wanted);
    void note_chunk_channel(qlonglong channel);
    void close_channels_for_chunk();
    bool is_output(std::uint8_t channel) const;
    // The device and the program are a run's to drive: a page drawn or
    // judged gets the builder's refusal and reaches neither. False then.
    bool in_run();
    // The device callbacks may throw; the script gets the text as its error.
    template <typename Call>
    bool device_call(Call&& call);

    const QString generate_callback;
    oci::core* const core;
    vel::semaphore chunk_ready{1, 0};
    std::vector<std::uint8_t> idle_levels;
    mutable std::mutex chunk_mutex;
    std::vector<std::uint8_t> chunk_channels;
    mutable std::mutex output_mutex;
    std::vector<std::uint8_t> output_channels;
    // Used on the script's thread only (and by the worker before the script runs).
    std::uint8_t loop_level = no_loop;
    std::uint64_t steps_count = 0;
    oci::mode_t mode = oci::mode_t::unknown;
    std::array<std::unique_ptr<oci::loop>, loop_slots> loops;
};

} // namespace script
