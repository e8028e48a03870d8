/*
 * Carries out the pattern generator's callbacks on the configuration record it shares with the
 * core, holding config_mutex_ for each access. Enables, idle levels, channel modes and voltages
 * are only noted in the record; a clock value or a program load also hands a copy of it to the
 * loader. Loading a program stops the cores, waits until they have left the done state, writes the
 * words and starts them again.
 */
#include "hw/vt7g/oci_configurator.h"

#include "hw/exception.h"
#include "hw/timing_profile.h"
#include "vel_cpp/utils/vel_assert.h"

namespace vt7g {

oci_configurator::oci_configurator(const capabilities& caps, config& cfg, std::mutex& config_mutex,
                                   config_loader& loader, oci_loader_t& program_loader, status_getter& poller)
    : caps_(caps), config_(cfg), config_mutex_(config_mutex), loader_(loader),
      program_loader_(program_loader), poller_(poller)
{
    VEL_ASSERT(caps_.channels < 255);
    // The callbacks capture this, so they act on this very object and must not be called after it
    // is gone.
    set_clock_output_enable = [this](std::uint64_t c, bool on) { clock_output_enable(c, on); };
    set_clock_output_value = [this](std::uint64_t c, std::uint64_t value) { clock_output_value(c, value); };
    set_idle_state = [this](std::uint64_t ch, bool level) { idle_state(ch, level); };
    set_io = [this](std::uint64_t ch, oci::io_t type) { return io(ch, type); };
    set_out_voltage = [this](std::uint64_t ch, std::uint16_t mv) { return out_voltage(ch, mv); };
    get_sample_rate = [] { return sample_rate; };
    load_chunk = [this](std::vector<oci::word>& program) { return load(program); };
    wait_done = [this](std::uint32_t timeout_ms) { return done(timeout_ms); };
}

// Type 1 has a mode pair of its own but is marked unusable, so io() writes the pair and still
// answers false. Types outside 0 to 3 get the pair 0, 0 and are refused as well.
oci_configurator::io_modes oci_configurator::modes_of(oci::io_t io)
{
    switch (io) {
    case 0:
        return {0, 0, true};
    case 1:
        return {0, 1, false};
    case 2:
        return {1, 0, true};
    case 3:
        return {0, 2, true};
    default:
        return {0, 0, false};
    }
}

// Entries stand in reverse core order: with four groups, the channels of core 0 are in entry 3 and
// those of core 3 in entry 0. The reference points into the shared record, so the caller must hold
// config_mutex_ for as long as it uses it.
group_t& oci_configurator::channel_entry(std::uint64_t channel)
{
    VEL_ASSERT(channel < caps_.channels);
    const std::uint64_t natural = channel / capabilities::channels_per_core;
    VEL_ASSERT(natural < caps_.groups_count);
    return config_.groups.at(config_.groups.size() - 1 - static_cast<std::size_t>(natural));
}

// Unlike channels, clock outputs follow the entry order, two to an entry: output 5 is index 1 of
// entry 2. The caller holds config_mutex_ here too.
group_t& oci_configurator::clock_entry(std::uint64_t clock_output)
{
    VEL_ASSERT(clock_output / 2 < caps_.groups_count);
    return config_.groups.at(static_cast<std::size_t>(clock_output / 2));
}

void oci_configurator::clock_output_enable(std::uint64_t clock_output, bool enabled)
{
    std::lock_guard<std::mutex> guard(config_mutex_);
    clock_entry(clock_output).clk_out_enable[clock_output % 2] = enabled;
}

void oci_configurator::clock_output_value(std::uint64_t clock_output, std::uint64_t value)
{
    // The copy is made under the lock and loaded after its release, so the loader call does not
    // keep other users of the record waiting. It also contains whatever the other setters have
    // noted so far.
    config snapshot;
    {
        std::lock_guard<std::mutex> guard(config_mutex_);
        clock_entry(clock_output).clk_out_value[clock_output % 2] = value;
        snapshot = config_;
    }
    loader_.load_config(snapshot);
}

void oci_configurator::idle_state(std::uint64_t channel, bool level)
{
    std::lock_guard<std::mutex> guard(config_mutex_);
    const std::uint32_t bit = std::uint32_t{1} << (channel % capabilities::channels_per_core);
    group_t& entry = channel_entry(channel);
    entry.idle_levels = level ? (entry.idle_levels | bit) : (entry.idle_levels & ~bit);
}

bool oci_configurator::io(std::uint64_t channel, oci::io_t io)
{
    const io_modes modes = modes_of(io);
    std::lock_guard<std::mutex> guard(config_mutex_);
    // Banks hold nine channels each: in-core channel 13 is position 4 of bank 1.
    const std::uint64_t in_core = channel % capabilities::channels_per_core;
    bank_t& bank = channel_entry(channel).banks.at(in_core / 9);
    // Written whatever the answer.
    bank.mode_a.at(in_core % 9) = modes.mode_a;
    bank.mode_b.at(in_core % 9) = modes.mode_b;
    return modes.usable && caps_.io_types.contains(io);
}

bool oci_configurator::out_voltage(std::uint64_t channel, std::uint16_t millivolts)
{
    std::lock_guard<std::mutex> guard(config_mutex_);
    group_t& entry = channel_entry(channel);
    if (millivolts < caps_.vout_min_mv || millivolts > caps_.vout_max_mv)
        return false;
    // The voltage belongs to the whole bank, so setting it for one channel changes it for its
    // eight neighbours, and the last call wins.
    entry.banks.at((channel % capabilities::channels_per_core) / 9).vout_mv = millivolts;
    return true;
}

void oci_configurator::set_loaded(bool loaded)
{
    config snapshot;
    {
        std::lock_guard<std::mutex> guard(config_mutex_);
        for (group_t& entry : config_.groups)
            entry.oci_loaded = loaded;
        snapshot = config_;
    }
    loader_.load_oci_settings(snapshot);
}

bool oci_configurator::load(std::vector<oci::word>& program)
{
    // The stop comes first so that no core is running while its program is replaced.
    loader_.set_oci_run(0);
    set_loaded(true);
    // The cores leave "done" once stopped; one that does not is not
    // listening, and writing the program would go nowhere.
    const auto limit = static_cast<std::uint32_t>(hw::timing().vt7g_oci_stop_wait_ms);
    // True is the failure here, whereas done() passes the same call's result on as its answer.
    if (poller_.wait_oci_done(false, limit))
        throw hw::exception(hw::HW_not_responding);
    // After a failed write the run stays at 0, so an incomplete program is not started.
    if (!program_loader_.write_words(program))
        return false;
    // The flag is true only while the words are written and is cleared before the run starts.
    set_loaded(false);
    loader_.set_oci_run(1);
    return true;
}

bool oci_configurator::done(std::uint32_t timeout_ms)
{
    return poller_.wait_oci_done(true, timeout_ms);
}

} // namespace vt7g
