/*
 * Converts a capture configuration to and from its stored form, and builds the frame that loads it
 * into the device. The stored form opens with a version byte and closes with a magic word;
 * serialize and read_form must walk the fields in the same order. frame runs its checks, with
 * clock_divider and limit_breach among them, before it appends a byte, so a refused configuration
 * leaves the output as it was. A new field needs its place in operator== as well.
 */
#include "hw/rm3/rm3_config.h"

#include "hw/exception.h"
#include "vel_cpp/utils/serdes.h"

#include <algorithm>
#include <stdexcept>

namespace rm3 {

namespace {

constexpr std::uint8_t form_version = 0;
constexpr std::uint32_t form_magic = 0xAABBCCDD;
constexpr std::uint32_t base_clock_hz = 200000000;
// The frame gives each list's step count one byte.
constexpr std::size_t max_steps = 255;

void put_flag(std::vector<std::uint8_t>& out, bool flag)
{
    out.push_back(flag ? 1 : 0);
}

// Reads the form into a fresh record; the caller keeps it only when whole.
config read_form(const std::vector<std::uint8_t>& in, std::size_t& i)
{
    auto byte = [&] {
        std::uint8_t b = 0;
        serdes::deserialize(in, i, b);
        return b;
    };
    // Checked first, because the layout of everything after it depends on the version.
    if (byte() != form_version)
        throw std::runtime_error("invalid stream");
    config cfg;
    serdes::deserialize(in, i, cfg.samples);
    serdes::deserialize(in, i, cfg.post_trig_samples);
    for (std::uint32_t& hz : cfg.trig_clock)
        serdes::deserialize(in, i, hz);
    for (std::uint8_t& level : cfg.logic_level)
        level = byte();
    cfg.ext_clock = byte() != 0;
    cfg.ext_clock_edge = byte();
    cfg.control_bit5 = byte() != 0;
    for (std::uint8_t& enable : cfg.ext_trig_enable)
        enable = byte();
    for (std::uint8_t& polarity : cfg.ext_trig_polarity)
        polarity = byte();
    cfg.trig_out_level = byte();
    cfg.trig_sequence = byte();
    for (bool& termination : cfg.input_termination)
        termination = byte() != 0;
    for (bool& port : cfg.industrial_port)
        port = byte() != 0;
    std::uint32_t magic = 0;
    serdes::deserialize(in, i, magic);
    // The magic word sits at the end, so a wrong value also reveals fields read at shifted
    // positions. Field values are not judged here; limit_breach does that.
    if (magic != form_magic)
        throw std::runtime_error("invalid stream");
    return cfg;
}

} // namespace

bool config::operator==(const config& other) const
{
    return samples == other.samples && post_trig_samples == other.post_trig_samples &&
           trig_clock == other.trig_clock && logic_level == other.logic_level &&
           ext_clock == other.ext_clock && ext_clock_edge == other.ext_clock_edge &&
           control_bit5 == other.control_bit5 && ext_trig_enable == other.ext_trig_enable &&
           ext_trig_polarity == other.ext_trig_polarity && trig_out_level == other.trig_out_level &&
           trig_sequence == other.trig_sequence && input_termination == other.input_termination &&
           industrial_port == other.industrial_port;
}

void serialize(const config& cfg, std::vector<std::uint8_t>& out)
{
    serdes::serialize(out, form_version);
    serdes::serialize(out, cfg.samples);
    serdes::serialize(out, cfg.post_trig_samples);
    for (std::uint32_t hz : cfg.trig_clock)
        serdes::serialize(out, hz);
    out.insert(out.end(), cfg.logic_level.begin(), cfg.logic_level.end());
    put_flag(out, cfg.ext_clock);
    out.push_back(cfg.ext_clock_edge);
    put_flag(out, cfg.control_bit5);
    out.insert(out.end(), cfg.ext_trig_enable.begin(), cfg.ext_trig_enable.end());
    out.insert(out.end(), cfg.ext_trig_polarity.begin(), cfg.ext_trig_polarity.end());
    out.push_back(cfg.trig_out_level);
    out.push_back(cfg.trig_sequence);
    for (bool termination : cfg.input_termination)
        put_flag(out, termination);
    for (bool port : cfg.industrial_port)
        put_flag(out, port);
    serdes::serialize(out, form_magic);
}

void deserialize(config& cfg, const std::vector<std::uint8_t>& in, std::uint64_t& index)
{
    if (index > in.size())
        throw std::runtime_error("invalid stream");
    std::size_t i = static_cast<std::size_t>(index);
    try {
        // read_form works on its own record and on the local i, so a throw leaves both cfg and
        // index untouched. Input that ends early surfaces as std::out_of_range and is turned into
        // the one error callers expect.
        cfg = read_form(in, i);
    } catch (const std::out_of_range&) {
        throw std::runtime_error("invalid stream");
    }
    index = i;
}

const char* limit_breach(const config& cfg)
{
    if (cfg.samples == 0 || cfg.samples > limits::max_samples)
        return "samples";
    // Equal counts are allowed and mean no pre-trigger samples. More would wrap the unsigned
    // subtraction in pre_trigger_samples.
    if (cfg.post_trig_samples > cfg.samples)
        return "post_trig_samples";
    // Replaced by the engines' clocks at every capture: only their range.
    for (std::uint32_t hz : cfg.trig_clock) {
        if (hz == 0 || hz > base_clock_hz)
            return "trig_clock";
    }
    // Looked up in the list rather than compared with a maximum, because 3 lies inside the range
    // but is no level.
    for (std::uint8_t level : cfg.logic_level) {
        if (std::find(limits::logic_levels.begin(), limits::logic_levels.end(), level) ==
            limits::logic_levels.end())
            return "logic_level";
    }
    if (cfg.ext_clock_edge > limits::max_clock_edge)
        return "ext_clock_edge";
    for (std::size_t engine = 0; engine < cfg.ext_trig_enable.size(); ++engine) {
        if (cfg.ext_trig_enable[engine] > 1)
            return "ext_trig_enable";
        if (cfg.ext_trig_polarity[engine] > 1)
            return "ext_trig_polarity";
    }
    if (cfg.trig_out_level > 1)
        return "trig_out_level";
    if (cfg.trig_sequence > limits::max_trig_sequence)
        return "trig_sequence";
    return nullptr;
}

std::uint32_t clock_divider(std::uint32_t hz)
{
    // Handled on its own, as the next check would refuse it.
    if (hz == base_clock_hz)
        return 0;
    // Between 100 and 200 MHz the division would give 1 and the divider 0, the same as for 200
    // MHz. Zero must be caught before it divides.
    if (hz > base_clock_hz / 2 || hz == 0)
        throw std::runtime_error("Invalid clock value");
    // The division drops the remainder: 100 MHz gives 1, and both 30 and 33 MHz give 6 - 1 = 5. At
    // the slow end 3052 Hz gives 65529, which fits, and 3051 Hz gives 65551, which does not.
    const std::uint32_t divider = base_clock_hz / hz - 1;
    // The frame has 16 bits for it: a slower clock would run the engine on a
    // wrong time base.
    if (divider > 0xFFFF)
        throw hw::exception(hw::HW_invalid_configration);
    return divider;
}

std::vector<std::uint8_t> frame(const config& cfg, const std::vector<std::uint64_t>& steps_a,
                                const std::vector<std::uint64_t>& steps_b)
{
    std::vector<std::uint8_t> out;
    frame(cfg, steps_a, steps_b, out);
    return out;
}

void frame(const config& cfg, const std::vector<std::uint64_t>& steps_a,
           const std::vector<std::uint64_t>& steps_b, std::vector<std::uint8_t>& out)
{
    if (steps_a.size() > max_steps || steps_b.size() > max_steps || cfg.ext_trig_polarity[0] == 2 ||
        cfg.ext_trig_polarity[1] == 2 || cfg.trig_out_level == 2 || cfg.samples == 0 ||
        cfg.post_trig_samples > cfg.samples)
        throw hw::exception(hw::HW_invalid_configration);
    // Runs before limit_breach, so a clock of 0 Hz ends in clock_divider's std::runtime_error and
    // not in HW_invalid_configration.
    const std::uint32_t divider_a = clock_divider(cfg.trig_clock[0]);
    const std::uint32_t divider_b = clock_divider(cfg.trig_clock[1]);
    if (limit_breach(cfg) != nullptr)
        throw hw::exception(hw::HW_invalid_configration);

    // The user's sequence counts only when both engines have steps; with either list empty the
    // mode is 3.
    const std::uint8_t mode = (steps_a.empty() || steps_b.empty()) ? 3 : cfg.trig_sequence;
    // The default configuration with steps in both lists gives 0x01 + 0x02 + 0x80 = 0x83. With one
    // list empty, mode 3 adds 0x18 and makes it 0x9B.
    std::uint8_t flags = 0;
    flags |= cfg.trig_out_level & 1;
    flags |= (cfg.ext_trig_polarity[0] & 1) << 1;
    flags |= (cfg.ext_trig_enable[0] & 1) << 2;
    flags |= (mode & 3) << 3;
    flags |= (cfg.control_bit5 ? 1 : 0) << 5;
    flags |= (cfg.ext_trig_enable[1] & 1) << 6;
    flags |= (cfg.ext_trig_polarity[1] & 1) << 7;

    // Channel 1 is bit 0: the option set on channels 1 and 3 gives 0x05.
    std::uint8_t inputs = 0;
    for (std::size_t i = 0; i < cfg.input_termination.size(); ++i)
        inputs |= (cfg.input_termination[i] ? 1 : 0) << i;

    // The pre-trigger part of the record on a scale of 0 to 230, which fits the single byte it is
    // sent in. The defaults give 2000000 / 20000000 * 230 = 23. The checks above rule out a
    // division by zero and a negative part.
    const float share =
        static_cast<float>(cfg.samples - cfg.post_trig_samples) / static_cast<float>(cfg.samples) * 230.0f;

    // The fixed part is 16 bytes long. Each list that has steps adds a marker byte and 8 bytes per
    // step, so two steps for A and none for B make 16 + 17 = 33 bytes.
    out.push_back(0xF1);
    out.insert(out.end(), {0x00, 0x00, 0x00});
    // The cast loses nothing: clock_divider refuses what needs more than 16 bits.
    serdes::serialize(out, static_cast<std::uint16_t>(divider_a));
    out.push_back(static_cast<std::uint8_t>(steps_a.size()));
    out.push_back(static_cast<std::uint8_t>(steps_b.size()));
    out.push_back(flags);
    out.push_back(inputs);
    out.push_back(static_cast<std::uint8_t>(share));
    out.insert(out.end(), cfg.logic_level.begin(), cfg.logic_level.end());
    serdes::serialize(out, static_cast<std::uint16_t>(divider_b));
    // An empty list leaves out its marker too; its count of 0 was already sent above.
    if (!steps_a.empty()) {
        out.push_back(0xF4);
        for (std::uint64_t step : steps_a)
            serdes::serialize(out, step);
    }
    if (!steps_b.empty()) {
        out.push_back(0xF5);
        for (std::uint64_t step : steps_b)
            serdes::serialize(out, step);
    }
}

} // namespace rm3
