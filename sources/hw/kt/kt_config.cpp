/*
 * Converts a KT configuration into the frame the device takes and into a stored byte form and
 * back. frame() first checks depths, clocks and field limits, then packs the values with the code
 * and mask helpers, so a refused configuration yields no partial frame. The limit_breach()
 * functions name the first field that fails; the one with a model adds that model's capabilities.
 * serialize() and deserialize() must handle the fields in the same order.
 */
#include "hw/kt/kt_config.h"

#include "hw/exception.h"
#include "hw/kt/kt_capabilities.h"
#include "vel_cpp/utils/serdes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kt {

namespace {

// The version opens the stored form and the magic closes it; deserialize() refuses a form in which
// either differs.
constexpr std::uint8_t kt_form_version = 0;
constexpr std::uint32_t kt_form_magic = 0xAABBCCDD;
constexpr std::uint32_t kt_undivided_hz = 200000000;
constexpr std::uint32_t kt_divided_base_hz = 100000000;

template <std::size_t N>
void put_block(std::vector<std::uint8_t>& out, const std::array<std::uint8_t, N>& block)
{
    out.insert(out.end(), block.begin(), block.end());
}

template <std::size_t N>
void take_block(const std::vector<std::uint8_t>& in, std::size_t& index, std::array<std::uint8_t, N>& block)
{
    for (std::uint8_t& b : block)
        serdes::deserialize(in, index, b);
}

// Bit n of the mask is set for channel n + 1 when the test holds.
template <typename Test>
std::uint8_t channel_mask(Test test)
{
    std::uint8_t mask = 0;
    for (unsigned ch = 0; ch < 4; ++ch) {
        if (test(ch))
            mask = static_cast<std::uint8_t>(mask | (1u << ch));
    }
    return mask;
}

void put_le(std::vector<std::uint8_t>& out, std::uint64_t value, unsigned bytes)
{
    // Lowest byte first. Higher bytes are dropped without notice: 0x012345 in two bytes gives 45
    // 23, so the range must be checked beforehand.
    for (unsigned k = 0; k < bytes; ++k)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

} // namespace

config::config(hw::model_t model)
{
    // Nine tenths of the capture depth lie after the trigger. Other models keep the default member
    // values.
    switch (model) {
    case hw::model_t::kt2:
        cap_depth = 1000000;
        post_trig_depth = 900000;
        break;
    case hw::model_t::kt3:
        cap_depth = 2000000;
        post_trig_depth = 1800000;
        break;
    case hw::model_t::kt4:
        cap_depth = 4000000;
        post_trig_depth = 3600000;
        break;
    default:
        break;
    }
}

std::uint64_t config::pre_trig_depth() const
{
    // post_trig_depth must not exceed cap_depth, or the unsigned result wraps. The KT2 defaults
    // give 100004; frame() adds the same four samples to the post-trigger depth.
    return cap_depth - post_trig_depth + 4;
}

std::int64_t config::pre_trig_words() const
{
    // A word holds four samples, so 100004 samples are 25001 words.
    return static_cast<std::int64_t>(pre_trig_depth()) / 4;
}

std::int64_t config::depth_words() const
{
    return static_cast<std::int64_t>(cap_depth / 4);
}

std::uint32_t config::clock_code(std::uint32_t hz)
{
    if (hz == kt_undivided_hz)
        return 0;
    if (hz > kt_divided_base_hz || hz == 0)
        throw std::runtime_error("Invalid clock value");
    // The divisor sits in the upper half and bit 0 selects the divided clock: 25 MHz gives
    // 0x00040001. The division drops the remainder, so 30 MHz gets divisor 3, the same as 33 MHz.
    return ((kt_divided_base_hz / hz) << 16) | 1u;
}

std::uint8_t config::threshold_code(double volts)
{
    // Half the voltage on a scale of 255 steps for 3.24 V: 3.3 V gives 129.86, cut to 129.
    const double code = std::trunc(0.5 * volts * 255 / 3.24);
    // A voltage read from a file may be anything; the byte stays in range.
    if (!(code > 0))
        return 0;
    return static_cast<std::uint8_t>(std::min(code, 255.0));
}

std::uint8_t config::level_code(double volts)
{
    struct level_row
    {
        float volts;
        std::uint8_t code;
    };
    static constexpr level_row rows[] = {{1.8f, 30}, {2.8f, 44}, {3.3f, 70}, {3.6f, 79}, {5.0f, 114}};
    const float v = static_cast<float>(volts);
    for (const level_row& row : rows) {
        // The tolerance absorbs rounding in the conversion to float. A voltage that matches no row
        // gets 70, the code of 3.3 V.
        if (std::fabs(v - row.volts) < 0.001f)
            return row.code;
    }
    return 70;
}

namespace {

bool is_clock(std::uint32_t hz)
{
    // Rates between the divided maximum and the undivided clock are refused, as no divisor
    // produces them.
    return hz == limits::undivided_hz || (hz >= limits::min_rate_hz && hz <= limits::divided_max_hz);
}

bool is_flag(std::uint8_t value)
{
    return value <= 1;
}

template <std::size_t N>
bool all_flags(const std::array<std::uint8_t, N>& values)
{
    return std::all_of(values.begin(), values.end(), is_flag);
}

} // namespace

// Returns the name of the first field out of range, or nullptr when the checks pass; the order of
// the tests decides which name is given.
const char* limit_breach(const config& c)
{
    if (!is_clock(c.clk))
        return "clk";
    // Replaced by the trigger engine's clock at every capture: only its range.
    if (c.trig_clk == 0 || c.trig_clk > limits::undivided_hz)
        return "trig_clk";
    if (c.post_trig_depth > c.cap_depth)
        return "post_trig_depth";
    if (!all_flags(c.diff_pair))
        return "diff_pair";
    if (std::any_of(c.probe_mode.begin(), c.probe_mode.end(),
                    [](std::uint8_t mode) { return mode > limits::max_probe_mode; }))
        return "probe_mode";
    if (!all_flags(c.pull_enable))
        return "pull_enable";
    if (!all_flags(c.pull_down))
        return "pull_down";
    // Written as a negated range test so that NaN is refused too.
    if (!(c.target_voltage >= limits::min_voltage && c.target_voltage <= limits::max_voltage))
        return "target_voltage";
    if (!is_flag(c.control_bit4))
        return "control_bit4";
    if (c.mode != opmode::capture && c.mode != opmode::gen && c.mode != opmode::mixed &&
        c.mode != opmode::gen_once)
        return "mode";
    if (!is_flag(c.cap_side) || !is_flag(c.gen_side))
        return "cap_side";
    return nullptr;
}

const char* limit_breach(const config& c, hw::model_t model)
{
    // The general limits come first, so the code below can rely on a known mode and flags of 0 or
    // 1.
    if (const char* field = limit_breach(c))
        return field;
    const capabilities caps = caps_factory(model);
    if (c.clk > caps.max_rate_hz)
        return "clk";
    // Capture and generator share the memory. The first test keeps the subtraction from wrapping;
    // on a KT1, 200000 capture samples leave 56000 for the generator.
    if (c.cap_depth > caps.memory_samples || c.gen_depth > caps.memory_samples - c.cap_depth)
        return "cap_depth";
    for (std::size_t pair = 0; pair < c.diff_pair.size(); ++pair) {
        if (c.diff_pair[pair] != 0 && !caps.diff_pair_available[pair])
            return "diff_pair";
    }
    for (std::size_t ch = 0; ch < c.probe_mode.size(); ++ch) {
        if (c.probe_mode[ch] == 2 && !caps.open_drain)
            return "probe_mode";
        if (c.pull_enable[ch] != 0 && !caps.pull_resistors)
            return "pull_enable";
    }
    // A model without the setting works at 3.3 V.
    if (!caps.adjustable_voltage && std::fabs(c.target_voltage - 3.3) > 0.001)
        return "target_voltage";
    return nullptr;
}

std::vector<std::uint8_t> config::frame(const config& c, const std::vector<std::uint32_t>& trigger_words)
{
    const std::uint64_t words = c.cap_depth / 4;
    // The number of trigger words is sent in one byte, and depths are sent in words of four
    // samples, so a remainder would be lost.
    if (trigger_words.size() > 255 || c.cap_depth % 4 != 0 || c.gen_depth % 4 != 0 ||
        c.post_trig_depth % 4 != 0) {
        throw hw::exception(hw::HW_invalid_configration);
    }
    // The device needs at least a tenth of the capture words after the trigger.
    if (c.post_trig_depth * 10 < words)
        throw hw::exception(hw::HW_invalid_configration);
    const std::uint32_t c0 = clock_code(c.clk);
    const std::uint32_t c1 = clock_code(c.trig_clk);
    if (limit_breach(c) != nullptr)
        throw hw::exception(hw::HW_invalid_configration);

    // Probe modes 0, 1, 2, 0 without pulls give inputs 1001, open_drain 0100 and drive 0110 in
    // binary, with CH1 as the lowest bit.
    const std::uint8_t inputs = channel_mask([&](unsigned ch) { return c.probe_mode[ch] == 0; });
    const std::uint8_t open_drain = channel_mask([&](unsigned ch) { return c.probe_mode[ch] == 2; });
    const std::uint8_t drive = channel_mask([&](unsigned ch) {
        // An enabled pull counts as driving, so an input with a pull is set in both masks.
        return c.probe_mode[ch] == 1 || c.probe_mode[ch] == 2 || c.pull_enable[ch] != 0;
    });
    const std::uint8_t no_pull = channel_mask([&](unsigned ch) { return c.pull_enable[ch] == 0; });
    const std::uint8_t pull_up = channel_mask([&](unsigned ch) { return c.pull_down[ch] == 0; });

    // The generator's words are counted on from the end of the capture words.
    const std::uint64_t end_of_pattern = words + c.gen_depth / 4;
    const std::uint64_t post = c.post_trig_depth + 4;
    // A depth its frame field cannot hold would reach the device cut short.
    if (end_of_pattern > max_frame_words || (post >> 2) > max_frame_words)
        throw hw::exception(hw::HW_invalid_configration);

    std::vector<std::uint8_t> f;
    // The fixed part is 25 bytes. Trigger words add a marker byte and four bytes each, so ten
    // words make 66 bytes.
    f.reserve(25 + (trigger_words.empty() ? 0 : 1 + 4 * trigger_words.size()));
    f.push_back(0xF1);
    // Bits 0 and 3 tell whether the capture and trigger clocks are divided; bits 6 and 7 are the
    // differential pairs.
    f.push_back(static_cast<std::uint8_t>((c0 & 1u) | ((c1 & 1u) << 3) | ((c.diff_pair[0] & 1u) << 6) |
                                          ((c.diff_pair[1] & 1u) << 7)));
    put_le(f, c0 >> 16, 2);
    put_le(f, c1 >> 16, 2);
    put_le(f, words, 3);
    // The value takes 20 bits: two bytes here and the top four bits in the next byte, below the
    // open-drain mask. 1000000 words, 0xF4240, go out as 40 42 and a low nibble of F.
    put_le(f, end_of_pattern, 2);
    f.push_back(static_cast<std::uint8_t>(((end_of_pattern >> 16) & 0x0F) | (open_drain << 4)));
    // The shifts start at 2 to turn samples into words. A depth of 900000 becomes 225001 words,
    // 0x36EE9, sent as E9, 6E and a low nibble of 3.
    f.push_back(static_cast<std::uint8_t>(post >> 2));
    f.push_back(static_cast<std::uint8_t>(post >> 10));
    f.push_back(static_cast<std::uint8_t>(((post >> 18) & 0x0F) | (inputs << 4)));
    f.push_back(static_cast<std::uint8_t>((c.control_bit4 & 1u) << 4));
    f.push_back(static_cast<std::uint8_t>(trigger_words.size()));
    f.push_back(static_cast<std::uint8_t>(no_pull << 4));
    f.push_back(pull_up);
    f.push_back(static_cast<std::uint8_t>(pull_up | (drive << 4)));
    f.push_back(threshold_code(c.target_voltage));
    f.push_back(level_code(c.target_voltage));
    f.push_back(0x20);
    f.push_back(c.cap_side);
    f.push_back(c.gen_side);
    if (!trigger_words.empty()) {
        f.push_back(0xF4);
        for (std::uint32_t word : trigger_words)
            put_le(f, word, 4);
    }
    return f;
}

void serialize(const config& c, std::vector<std::uint8_t>& out)
{
    // A change to the fields or their order needs the same change in deserialize(), and a new
    // version so that older forms are refused.
    serdes::serialize(out, kt_form_version);
    serdes::serialize(out, c.clk);
    serdes::serialize(out, c.trig_clk);
    serdes::serialize(out, c.cap_depth);
    serdes::serialize(out, c.gen_depth);
    serdes::serialize(out, c.post_trig_depth);
    put_block(out, c.diff_pair);
    put_block(out, c.probe_mode);
    put_block(out, c.pull_enable);
    put_block(out, c.pull_down);
    serdes::serialize(out, c.target_voltage);
    serdes::serialize(out, c.control_bit4);
    serdes::serialize(out, static_cast<std::uint8_t>(c.mode));
    serdes::serialize(out, c.cap_side);
    serdes::serialize(out, c.gen_side);
    serdes::serialize(out, kt_form_magic);
}

void deserialize(config& c, const std::vector<std::uint8_t>& in, std::uint64_t& index)
{
    // Read into a copy: a refused form leaves the caller's record whole.
    config read = c;
    // The position is advanced in a copy as well, so a refused form leaves the caller's index in
    // place.
    std::size_t at = index;
    try {
        std::uint8_t version = 0;
        serdes::deserialize(in, at, version);
        if (version != kt_form_version)
            throw std::runtime_error("invalid stream");
        serdes::deserialize(in, at, read.clk);
        serdes::deserialize(in, at, read.trig_clk);
        serdes::deserialize(in, at, read.cap_depth);
        serdes::deserialize(in, at, read.gen_depth);
        serdes::deserialize(in, at, read.post_trig_depth);
        take_block(in, at, read.diff_pair);
        take_block(in, at, read.probe_mode);
        take_block(in, at, read.pull_enable);
        take_block(in, at, read.pull_down);
        serdes::deserialize(in, at, read.target_voltage);
        std::uint8_t byte = 0;
        serdes::deserialize(in, at, byte);
        // The single flags are normalised to 0 or 1, whereas the channel blocks above are taken as
        // stored.
        read.control_bit4 = byte != 0 ? 1 : 0;
        serdes::deserialize(in, at, byte);
        // An unknown mode is not refused here; limit_breach() does that, and frame() calls it.
        read.mode = static_cast<opmode>(byte);
        serdes::deserialize(in, at, byte);
        read.cap_side = byte != 0 ? 1 : 0;
        serdes::deserialize(in, at, byte);
        read.gen_side = byte != 0 ? 1 : 0;
        std::uint32_t magic = 0;
        serdes::deserialize(in, at, magic);
        // The magic comes after the last field, so a form whose fields are out of step is unlikely
        // to match it.
        if (magic != kt_form_magic)
            throw std::runtime_error("invalid stream");
    } catch (const std::out_of_range&) {
        // Gives input that ends too early the same error as a wrong version or magic.
        throw std::runtime_error("invalid stream");
    }
    c = read;
    index = at;
}

} // namespace kt
