/*
 * Holds the VT7G record's byte form, group numbering, range checks and capture rules. serialize
 * writes nested blocks; deserialize reads them back through form_reader into a copy, which
 * replaces the caller's record only once the closing value matches. Writing uses the newest block
 * versions, while reading also takes older ones. Range checks are a separate step: deserialize
 * accepts field values that limit_breach would report, and apply_capture_rules does not call
 * limit_breach either.
 */
#include "hw/drivers/driver-rmxg/vt7g_config.h"

#include "hw/exception.h"
#include "vel_cpp/utils/serdes.h"

#include <stdexcept>

namespace vt7g {

namespace {

constexpr std::uint8_t form_version = 2;
constexpr std::uint8_t block_marker = 1;
constexpr std::uint8_t trigger_block_version = 2;
constexpr std::uint8_t oci_block_version = 2;
constexpr std::uint32_t closing_value = 0xAABBCCDD;

using byte_vector = std::vector<std::uint8_t>;

template <typename T>
void put(byte_vector& out, T value)
{
    serdes::serialize(out, value);
}

void put_flag(byte_vector& out, bool value)
{
    put<std::uint8_t>(out, value ? 1 : 0);
}

[[noreturn]] void refuse_stream()
{
    throw std::runtime_error("invalid stream");
}

// Reads the byte form; every shortfall or unexpected value refuses the whole
// stream.
class form_reader
{
public:
    // Keeps a reference to data, which must outlive the reader, but its own copy of index, so a
    // refusal leaves the caller's index alone.
    form_reader(const byte_vector& data, std::size_t index) : data_(data), index_(index) {}

    template <typename T>
    T next()
    {
        T value{};
        // The first test keeps the unsigned subtraction from wrapping when the index lies beyond
        // the end. With 3 bytes left, a 4-byte read is refused before anything is decoded.
        if (index_ > data_.size() || data_.size() - index_ < sizeof(T))
            refuse_stream();
        serdes::deserialize(data_, index_, value);
        return value;
    }
    bool flag() { return next<std::uint8_t>() != 0; }
    void expect(std::uint8_t wanted)
    {
        if (next<std::uint8_t>() != wanted)
            refuse_stream();
    }
    std::size_t index() const { return index_; }

private:
    const byte_vector& data_;
    std::size_t index_;
};

void read_bank(form_reader& in, bank_t& bank)
{
    in.expect(block_marker);
    bank.threshold_mv = in.next<std::uint16_t>();
    bank.vout_mv = in.next<std::uint16_t>();
    for (std::uint8_t& mode : bank.mode_a)
        mode = in.next<std::uint8_t>();
    for (std::uint8_t& mode : bank.mode_b)
        mode = in.next<std::uint8_t>();
}

// This block has its own version, apart from the form's. Version 1 is one byte longer, 44 against
// 43, and that last byte must be consumed or the pattern-generator block after it would be read
// from the wrong place.
void read_trigger(form_reader& in, group_trigger_t& trigger)
{
    const std::uint8_t version = in.next<std::uint8_t>();
    if (version < 1 || version > trigger_block_version)
        refuse_stream();
    for (engine_t& engine : trigger.engines) {
        in.expect(block_marker);
        engine.clock = in.next<std::uint32_t>();
        engine.steps = in.next<std::uint8_t>();
    }
    for (fast_input_t& fast : trigger.fast) {
        in.expect(block_marker);
        fast.ext_enable = in.flag();
        fast.ext_in_pol = in.flag();
        fast.ext_aux_a = in.flag();
        fast.ext_aux_b = in.flag();
        fast.ext_value_a = in.next<std::uint32_t>();
        fast.ext_value_b = in.next<std::uint32_t>();
    }
    trigger.select_fast[0] = in.flag();
    trigger.select_fast[1] = in.flag();
    trigger.sequence = in.next<std::uint8_t>();
    trigger.aux = in.flag();
    if (version == 1)
        in.next<std::uint8_t>(); // a setting the current form no longer carries
}

// Version 1 stores the 2-byte oci_legacy where version 2 stores the 1-byte oci_loaded, and
// whichever is absent keeps the value the group had. The block is therefore 27 bytes long in
// version 1 and 26 in version 2.
void read_oci(form_reader& in, group_t& group)
{
    const std::uint8_t version = in.next<std::uint8_t>();
    if (version != 1 && version != oci_block_version)
        refuse_stream();
    group.oci_aux_a = in.next<std::uint8_t>();
    group.oci_start_on_trigger = in.flag();
    if (version == 1)
        group.oci_legacy = in.next<std::uint16_t>();
    else
        group.oci_loaded = in.flag();
    group.idle_levels = in.next<std::uint32_t>();
    group.clk_out_enable[0] = in.flag();
    group.clk_out_enable[1] = in.flag();
    group.clk_out_value[0] = in.next<std::uint64_t>();
    group.clk_out_value[1] = in.next<std::uint64_t>();
}

void read_group(form_reader& in, group_t& group)
{
    in.expect(block_marker);
    for (bank_t& bank : group.banks)
        read_bank(in, bank);
    group.state_clk_source = static_cast<state_clk_source_t>(in.next<std::uint8_t>());
    group.state_clk_mode = static_cast<state_clk_mode_t>(in.next<std::uint8_t>());
    group.master = in.flag();
    read_trigger(in, group.trigger);
    read_oci(in, group);
}

void append_trigger_block(const group_trigger_t& trigger, byte_vector& out)
{
    put(out, trigger_block_version);
    for (const engine_t& engine : trigger.engines) {
        put(out, block_marker);
        put(out, engine.clock);
        put(out, engine.steps);
    }
    for (const fast_input_t& fast : trigger.fast) {
        put(out, block_marker);
        put_flag(out, fast.ext_enable);
        put_flag(out, fast.ext_in_pol);
        put_flag(out, fast.ext_aux_a);
        put_flag(out, fast.ext_aux_b);
        put(out, fast.ext_value_a);
        put(out, fast.ext_value_b);
    }
    put_flag(out, trigger.select_fast[0]);
    put_flag(out, trigger.select_fast[1]);
    put(out, trigger.sequence);
    put_flag(out, trigger.aux);
}

// Numbers run backwards: with 3 entries, 100 gives 3 - 1 - 0 = position 2 and 102 gives position
// 0, while 103 gives -1 and 99 gives 3, both refused. Signed arithmetic is what lets the negative
// case be seen.
std::size_t position_of(std::size_t count, int number)
{
    const long long position = static_cast<long long>(count) - 1 - (number - 100);
    if (position < 0 || position >= static_cast<long long>(count))
        throw std::out_of_range("no VT7G group number " + std::to_string(number));
    return static_cast<std::size_t>(position);
}

} // namespace

// With a count of 0 no master is set, and master_group_number then throws.
config::config(std::size_t groups_count) : groups(groups_count)
{
    if (!groups.empty())
        groups.back().master = true;
}

std::uint32_t config::master_group_number() const
{
    const std::size_t n = groups.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Inverse of position_of: with 3 entries, a master at position 2 gives 3 - 2 + 99 = 100.
        // If several entries are flagged, the lowest position wins, as in apply_capture_rules.
        if (groups[i].master)
            return static_cast<std::uint32_t>(n - i + 99);
    }
    throw std::out_of_range("VT7G configuration without a master group");
}

group_t& config::group(int number)
{
    return groups.at(position_of(groups.size(), number));
}

const group_t& config::group(int number) const
{
    return groups.at(position_of(groups.size(), number));
}

group_t& config::master_group()
{
    return group(static_cast<int>(master_group_number()));
}

void append_bank_block(const bank_t& bank, byte_vector& out)
{
    put(out, block_marker);
    put(out, bank.threshold_mv);
    put(out, bank.vout_mv);
    out.insert(out.end(), bank.mode_a.begin(), bank.mode_a.end());
    out.insert(out.end(), bank.mode_b.begin(), bank.mode_b.end());
}

// oci_legacy is left out, so a value read from a version 1 block is lost once the record is
// written again.
void append_oci_block(const group_t& group, byte_vector& out)
{
    put(out, oci_block_version);
    put(out, group.oci_aux_a);
    put_flag(out, group.oci_start_on_trigger);
    put_flag(out, group.oci_loaded);
    put(out, group.idle_levels);
    put_flag(out, group.clk_out_enable[0]);
    put_flag(out, group.clk_out_enable[1]);
    put(out, group.clk_out_value[0]);
    put(out, group.clk_out_value[1]);
}

void serialize(const config& cfg, byte_vector& out)
{
    put(out, form_version);
    for (const group_t& group : cfg.groups) {
        put(out, block_marker);
        for (const bank_t& bank : group.banks)
            append_bank_block(bank, out);
        put(out, static_cast<std::uint8_t>(group.state_clk_source));
        put(out, static_cast<std::uint8_t>(group.state_clk_mode));
        put_flag(out, group.master);
        append_trigger_block(group.trigger, out);
        append_oci_block(group, out);
    }
    put(out, cfg.global_aux);
    put(out, cfg.sampling_rate);
    put(out, cfg.total_samples);
    put(out, cfg.post_trig_samples);
    put(out, cfg.run_flag_a);
    put(out, cfg.oci_builder_active);
    put(out, block_marker);
    put_flag(out, cfg.global_trigger.aux);
    put_flag(out, cfg.global_trigger.trig_out_polarity);
    put(out, static_cast<std::uint8_t>(cfg.global_trigger.engine_source & 0xFF));
    put(out, cfg.global_trigger.param);
    put_flag(out, cfg.v2_flag);
    put(out, closing_value);
}

void deserialize(config& cfg, const byte_vector& data, std::size_t& index)
{
    form_reader in(data, index);
    // Starting from a copy supplies the fields that the form lacks or that are skipped below, and
    // the number of groups: the form carries no count, so cfg must already have as many entries as
    // the record that was written.
    config read = cfg;
    const std::uint8_t version = in.next<std::uint8_t>();
    if (version != 1 && version != 2)
        refuse_stream();
    for (group_t& group : read.groups)
        read_group(in, group);
    read.global_aux = in.next<std::uint8_t>();
    read.sampling_rate = in.next<std::uint32_t>();
    read.total_samples = in.next<std::uint64_t>();
    read.post_trig_samples = in.next<std::uint64_t>();
    in.next<std::uint8_t>(); // run_flag_a stays as it is
    in.next<std::uint8_t>(); // so does oci_builder_active
    in.expect(block_marker);
    read.global_trigger.aux = in.flag();
    read.global_trigger.trig_out_polarity = in.flag();
    read.global_trigger.engine_source = in.next<std::uint8_t>();
    read.global_trigger.param = in.next<std::uint16_t>();
    // Version 1 has no byte here, so v2_flag keeps the caller's value.
    if (version == 2)
        read.v2_flag = in.flag();
    if (in.next<std::uint32_t>() != closing_value)
        refuse_stream();
    cfg = std::move(read);
    index = in.index();
}

namespace {

const char* bank_breach(const bank_t& bank)
{
    if (bank.threshold_mv < limits::threshold_min_mv || bank.threshold_mv > limits::threshold_max_mv)
        return "threshold_mv";
    if (bank.vout_mv < limits::vout_min_mv || bank.vout_mv > limits::vout_max_mv)
        return "vout_mv";
    for (std::uint8_t mode : bank.mode_a) {
        if (mode > limits::max_mode_a)
            return "mode_a";
    }
    for (std::uint8_t mode : bank.mode_b) {
        if (mode > limits::max_mode_b)
            return "mode_b";
    }
    return nullptr;
}

} // namespace

const char* limit_breach(const group_t& group)
{
    for (const bank_t& bank : group.banks) {
        if (const char* field = bank_breach(bank))
            return field;
    }
    if (static_cast<std::uint8_t>(group.state_clk_source) >
        static_cast<std::uint8_t>(state_clk_source_t::ch18))
        return "state_clk_source";
    if (static_cast<std::uint8_t>(group.state_clk_mode) > limits::max_state_clk_mode)
        return "state_clk_mode";
    // Only bits 0 to 17 may be set; 0x40000, bit 18, is reported.
    if ((group.idle_levels & ~limits::idle_level_bits) != 0)
        return "idle_levels";
    if (group.trigger.sequence > limits::max_sequence)
        return "sequence";
    return nullptr;
}

const char* limit_breach(const config& cfg)
{
    for (const group_t& group : cfg.groups) {
        if (const char* field = limit_breach(group))
            return field;
    }
    // The lookup is run only for its exception; the number it returns is dropped.
    try {
        cfg.master_group_number();
    } catch (const std::out_of_range&) {
        return "master";
    }
    // The rate times 255 must reach 1 GHz: 3921569 gives 1000000095 and passes, 3921568 gives
    // 999999840 and is reported. The product is formed in 64 bits because 1 GHz times 255
    // overflows 32.
    if (cfg.sampling_rate == 0 || cfg.sampling_rate > limits::clock_hz ||
        std::uint64_t{cfg.sampling_rate} * limits::max_clock_divider < limits::clock_hz)
        return "sampling_rate";
    if (cfg.total_samples == 0 || cfg.total_samples > limits::max_samples)
        return "total_samples";
    if (cfg.post_trig_samples > cfg.total_samples)
        return "post_trig_samples";
    return nullptr;
}

config apply_capture_rules(const config& cfg)
{
    config ruled = cfg;
    const bool polarity = ruled.global_trigger.trig_out_polarity;
    group_t* master = nullptr;
    for (group_t& group : ruled.groups) {
        if (group.master) {
            // The first flagged entry is the master. A further flagged one is passed over: it gets
            // neither the slave settings below nor the checks made on the first.
            if (!master)
                master = &group;
            continue;
        }
        // Whatever a slave held in these fields is overwritten. Its fast input 0 has to watch for
        // the edge of the master's trigger output, so it takes its polarity from
        // trig_out_polarity.
        group.trigger.fast[0].ext_enable = true;
        group.trigger.fast[0].ext_in_pol = polarity;
        group.trigger.select_fast[0] = true;
        group.trigger.select_fast[1] = false;
        group.trigger.sequence = 3;
    }
    if (!master)
        throw hw::exception(hw::HW_invalid_configration);

    ruled.run_flag_a = 0;
    ruled.oci_builder_active = 0;
    const group_trigger_t& trigger = master->trigger;
    // Engine A runs from fast input 0 only if the input is both selected and enabled. Otherwise
    // engine_source becomes 1 and the function returns before the checks on fast input 1, so a
    // master using only that input is accepted.
    if (!trigger.select_fast[0] || !trigger.fast[0].ext_enable) {
        ruled.global_trigger.engine_source = 1;
        return ruled;
    }
    // With trig_out_polarity true, a master whose fast input 0 has ext_in_pol false is refused.
    // Fast input 1 counts as in use when it is either selected or enabled.
    if (trigger.select_fast[1] || trigger.fast[1].ext_enable || trigger.fast[0].ext_in_pol != polarity)
        throw hw::exception(hw::HW_invalid_configration);
    ruled.global_trigger.engine_source = 0;
    return ruled;
}

} // namespace vt7g
