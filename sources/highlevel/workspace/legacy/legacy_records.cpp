/*
 * Decodes the records of version-2.0 workspace files and converts them to the current
 * configuration, trigger and step types. The readers consume fields in exact file order, unused
 * ones included, because the records carry no total length to jump by. A wrong list header is
 * reported as false, while a wrong element version, an impossible count or a short read throws
 * through unknown_stream. The converters work on the decoded structures and replace values outside
 * the known ranges with defaults.
 */
#include "highlevel/workspace/legacy/legacy_records.h"

#include "features/varnet/vnt_core.h"
#include "vel_cpp/utils/stream_operators.h"

#include <QBuffer>
#include <QColor>

#include <stdexcept>

namespace legacy {
namespace records {

[[noreturn]] void unknown_stream()
{
    throw std::runtime_error("unknown stream");
}

// A failed QDataStream read leaves its status set for the reads that follow, so one check after a
// run of fields covers them all.
void expect_ok(const QDataStream& stream)
{
    if (stream.status() != QDataStream::Ok) {
        unknown_stream();
    }
}

// A 32-bit list count, checked against what the stream still holds.
quint32 read_legacy_count(QDataStream& stream, qint64 min_element_bytes)
{
    quint32 count = 0;
    stream >> count;
    expect_ok(stream);
    // Refuses a false count before a loop starts filling a list from it. With 100 bytes left and
    // elements of at least 26, 3 is accepted and 4 throws. The minimum must not exceed the
    // smallest real element, or valid files would be refused.
    if (static_cast<qint64>(count) > vel::stream_bytes_left(stream) / min_element_bytes) {
        unknown_stream();
    }
    return count;
}

QString read_string(QDataStream& stream)
{
    QString text;
    stream >> text;
    return text;
}

void skip_string_list(QDataStream& stream)
{
    // A QString takes at least 4 bytes, its length field, even when it is empty.
    const quint32 count = read_legacy_count(stream, 4);
    for (quint32 k = 0; k < count; ++k) {
        read_string(stream);
    }
}

marker_c read_marker(QDataStream& stream)
{
    quint32 key = 0;
    quint8 version = 0;
    stream >> key >> version;
    if (key != legacy_marker_key || version != 2) {
        unknown_stream();
    }
    marker_c m;
    stream >> m.kind >> m.id;
    read_string(stream);
    stream >> m.sample;
    expect_ok(stream);
    return m;
}

timeblock_c read_timeblock(QDataStream& stream)
{
    quint8 version = 0;
    stream >> version;
    if (version != 2) {
        unknown_stream();
    }
    timeblock_c b;
    stream >> b.value >> b.start_id >> b.end_id;
    // 11 bytes for a measure: version 1, double 8, kind 1, channel 1.
    const quint32 count = read_legacy_count(stream, 11);
    for (quint32 k = 0; k < count; ++k) {
        quint8 measure_version = 0;
        double unused = 0;
        measure_c m;
        stream >> measure_version;
        if (measure_version != 3) {
            unknown_stream();
        }
        stream >> unused >> m.kind >> m.channel;
        b.measures.push_back(m);
    }
    expect_ok(stream);
    return b;
}

bool read_annotations(QDataStream& stream, annotations_c& out)
{
    // The smallest marker takes 26 bytes: key 4, version 1, kind 1, id 8, empty string 4, sample
    // 8.
    const quint32 markers = read_legacy_count(stream, 26);
    for (quint32 k = 0; k < markers; ++k) {
        out.markers.push_back(read_marker(stream));
    }
    quint32 key = 0;
    quint8 version = 0;
    stream >> key >> version;
    // The time block list shares its key with the other lists but has version 2, so
    // read_list_header, which wants version 1, cannot be used here.
    if (key != legacy_list_key || version != 2) {
        return false;
    }
    // 25 bytes for a block without measures: version 1, value 4, two ids of 8, measure count 4.
    const quint32 blocks = read_legacy_count(stream, 25);
    for (quint32 k = 0; k < blocks; ++k) {
        out.timeblocks.push_back(read_timeblock(stream));
    }
    return true;
}

gui_item_c read_gui_item(QDataStream& stream)
{
    quint8 version = 0;
    stream >> version;
    if (version != 3) {
        unknown_stream();
    }
    gui_item_c item;
    quint8 unused = 0;
    read_string(stream);
    skip_string_list(stream);
    stream >> item.id;
    read_string(stream);
    stream >> unused >> item.value;
    for (int k = 0; k < 3; ++k) {
        read_string(stream);
    }
    expect_ok(stream);
    return item;
}

QList<gui_item_c> read_gui_items(QDataStream& stream)
{
    QList<gui_item_c> items;
    // The smallest item takes 34 bytes: two single bytes, seven empty strings of 4 each and an
    // empty string list of 4.
    const quint32 count = read_legacy_count(stream, 34);
    for (quint32 k = 0; k < count; ++k) {
        items.append(read_gui_item(stream));
    }
    return items;
}

bool read_list_header(QDataStream& stream)
{
    quint32 key = 0;
    quint8 version = 0;
    stream >> key >> version;
    // The status is part of the test, so a stream that ends inside the header gives false and does
    // not throw.
    return stream.status() == QDataStream::Ok && key == legacy_list_key && version == 1;
}

bool read_decoders(QDataStream& stream, QList<script_decoder_c>& out)
{
    if (!read_list_header(stream)) {
        return false;
    }
    // 18 bytes at least: version 1, item count 4, flag 1, two empty strings 8, trailing number 4.
    const quint32 count = read_legacy_count(stream, 18);
    for (quint32 k = 0; k < count; ++k) {
        quint8 version = 0;
        stream >> version;
        if (version != 4) {
            unknown_stream();
        }
        script_decoder_c decoder;
        // The items stand before the script name in the stream, so the two reads cannot be
        // swapped.
        decoder.items = read_gui_items(stream);
        bool unused_flag = false;
        qint32 unused = 0;
        stream >> unused_flag;
        read_string(stream);
        stream >> decoder.script_name >> unused;
        expect_ok(stream);
        out.append(decoder);
    }
    return true;
}

bool read_builders(QDataStream& stream, QList<script_trs_builder_c>& out)
{
    if (!read_list_header(stream)) {
        return false;
    }
    // 21 bytes at least: version 1, item count 4, three empty strings 12, number 4.
    const quint32 count = read_legacy_count(stream, 21);
    for (quint32 k = 0; k < count; ++k) {
        quint8 version = 0;
        stream >> version;
        if (version != 1) {
            unknown_stream();
        }
        script_trs_builder_c builder;
        builder.items = read_gui_items(stream);
        qint32 unused = 0;
        read_string(stream);
        stream >> builder.script_name >> unused;
        read_string(stream);
        expect_ok(stream);
        out.append(builder);
    }
    return true;
}

// Nothing is kept, yet each field is decoded, because strings and byte arrays vary in length and
// the end of an entry is found only by reading it.
bool skip_list_record(QDataStream& stream)
{
    if (!read_list_header(stream)) {
        return false;
    }
    const quint32 count = read_legacy_count(stream, 27);
    for (quint32 k = 0; k < count; ++k) {
        quint32 key = 0;
        quint8 version = 0;
        stream >> key >> version;
        if (key != legacy_list_key || version != 1) {
            unknown_stream();
        }
        qint32 value = 0;
        QByteArray bytes;
        quint8 a = 0;
        quint8 b = 0;
        QColor color;
        read_string(stream);
        stream >> value >> bytes >> a >> b >> color;
        expect_ok(stream);
    }
    return true;
}

bool skip_item_list_record(QDataStream& stream)
{
    quint8 version = 0;
    stream >> version;
    if (version != 2) {
        return false;
    }
    // The items are thrown away; the call moves the stream past them and still throws on a damaged
    // one.
    read_gui_items(stream);
    return true;
}

kt_config_c read_kt_config(QDataStream& stream)
{
    kt_config_c c;
    for (int group = 0; group < 4; ++group) {
        bool global = false;
        quint8 unused = 0;
        stream >> c.mode[group] >> c.flag_p[group] >> global >> c.flag_q[group] >> unused;
        // Group 0 sets the first entry and groups 1 to 3 all write the second, so the flag of
        // group 3 is the one that remains there.
        c.global[group == 0 ? 0 : 1] = global;
    }
    quint32 unused = 0;
    double unused_double = 0;
    stream >> c.depth >> c.second_depth >> unused >> c.post_depth >> c.frequency >> c.second_clock;
    stream >> unused_double >> c.voltage;
    expect_ok(stream);
    return c;
}

rmx_config_c read_rmx_config(QDataStream& stream)
{
    rmx_config_c c;
    quint8 version = 0;
    stream >> version;
    if (version != 1) {
        return c;
    }
    stream >> c.a >> c.b >> c.c >> c.d >> c.e;
    // The count comes from the file, the array size from this program. Surplus values are read and
    // dropped to keep the stream in step, and entries the file does not supply keep their initial
    // value. The inputs below follow the same rule.
    const quint32 groups = read_legacy_count(stream, 1);
    for (quint32 k = 0; k < groups; ++k) {
        quint8 value = 0;
        stream >> value;
        if (k < c.groups.size()) {
            c.groups[k] = value;
        }
    }
    qint32 unused = 0;
    stream >> c.f >> c.g >> unused;
    const quint32 inputs = read_legacy_count(stream, 4);
    for (quint32 k = 0; k < inputs; ++k) {
        quint32 value = 0;
        stream >> value;
        if (k < c.inputs.size()) {
            c.inputs[k] = value;
        }
    }
    stream >> c.h;
    expect_ok(stream);
    return c;
}

step_c read_step(QDataStream& stream)
{
    step_c s;
    for (quint8& condition : s.conditions) {
        stream >> condition;
    }
    // Stored third flag first.
    stream >> s.flags[2] >> s.flags[1] >> s.flags[0] >> s.t_min >> s.t_max;
    expect_ok(stream);
    return s;
}

std::vector<step_c> read_steps(QDataStream& stream)
{
    std::vector<step_c> steps;
    const quint32 count = read_legacy_count(stream, legacy_step_bytes);
    for (quint32 k = 0; k < count; ++k) {
        steps.push_back(read_step(stream));
    }
    return steps;
}

trigger_c read_trigger(QDataStream& stream)
{
    quint8 version = 0;
    stream >> version;
    if (version != 2) {
        unknown_stream();
    }
    trigger_c t;
    stream >> t.mode >> t.value64 >> t.value8;
    // A single step comes first, followed by the counted list; both use the same step layout.
    t.step = read_step(stream);
    t.steps = read_steps(stream);
    stream >> t.value32 >> t.text >> t.center >> t.last;
    expect_ok(stream);
    return t;
}

quint8 map_trigger_mode(quint8 legacy_mode)
{
    // Indexed by the legacy mode: 1 stays 1, 2 becomes 0, 3 becomes 2, 11 becomes 10. Mode 0 and
    // everything from 12 up give 99. sizeof equals the number of entries because an entry is one
    // byte.
    static const quint8 modes[] = {99, 1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    return legacy_mode < sizeof(modes) ? modes[legacy_mode] : quint8(99);
}

vnt::step_t convert_step(const step_c& legacy_step)
{
    vnt::step_t step;
    for (int k = 0; k < legacy_step_channels; ++k) {
        const quint8 condition = legacy_step.conditions[static_cast<std::size_t>(k)];
        // Conditions 1 to 7 are kept as they are; any other byte, such as 8, becomes 0.
        step.conditions.at(static_cast<std::size_t>(k)) = condition >= 1 && condition <= 7 ? condition : 0;
    }
    step.t_min = legacy_step.t_min;
    step.t_max = legacy_step.t_max;
    // Index 0 is the flag read last from the stream, as read_step fills the array from the back.
    step.no_min = legacy_step.flags[0];
    step.no_max = legacy_step.flags[1];
    step.is_delay = legacy_step.flags[2];
    return step;
}

TriggerSet convert_trigger(const trigger_c& t)
{
    TriggerSet set;
    set.mode = map_trigger_mode(t.mode);
    set.channel = t.value8;
    set.channel_value = t.value64;
    set.step = convert_step(t.step);
    // Drops whatever steps a new TriggerSet starts with, so that the list holds the file's steps
    // alone, in their order.
    set.steps.clear();
    for (const step_c& s : t.steps) {
        set.steps.push_back(convert_step(s));
    }
    set.bus = t.value32;
    set.bus_value = t.text;
    set.center_on_trigger = t.center != 0;
    set.fit_from_trigger = t.last != 0;
    return set;
}

// The compressed step blob of one trigger, into that trigger's list.
void convert_compressed_steps(const QByteArray& compressed, vnt_core& trigger)
{
    if (compressed.isEmpty()) {
        unknown_stream();
    }
    // qUncompress sizes its buffer by the first four bytes: refuse a claim
    // beyond what legacy steps can need before it allocates.
    if (compressed.size() < 4) {
        unknown_stream();
    }
    const auto* head = reinterpret_cast<const unsigned char*>(compressed.constData());
    // The size is stored with its high byte first: 00 00 01 00 claims 256 bytes. Widening each
    // byte to quint32 before the shift keeps a high bit out of the sign of an int.
    const quint32 claimed =
        (quint32(head[0]) << 24) | (quint32(head[1]) << 16) | (quint32(head[2]) << 8) | head[3];
    if (claimed > legacy_max_step_blob) {
        unknown_stream();
    }
    // Damaged data gives an empty array. The version read below then stays 0 and is refused, so no
    // separate test is needed.
    QByteArray bytes = qUncompress(compressed);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    // Fixes the encoding to the one named here, whatever default the Qt library in use has.
    stream.setVersion(QDataStream::Qt_5_15);
    quint8 version = 0;
    stream >> version;
    if (version != 1) {
        unknown_stream();
    }
    const std::vector<step_c> steps = read_steps(stream);
    quint8 mode = 0;
    qint32 unused = 0;
    stream >> mode;
    read_string(stream);
    read_string(stream);
    stream >> unused;
    // The blob has been read to its last field before the trigger is touched, so a short one
    // throws and leaves mode and steps as they were.
    expect_ok(stream);
    trigger.mode = static_cast<vnt::mode_t>(map_trigger_mode(mode));
    trigger.steps.clear();
    for (const step_c& s : steps) {
        trigger.steps.append(convert_step(s));
    }
}

kt::config convert_kt_config(const kt_config_c& c, quint8 trigger_kind)
{
    kt::config k;
    k.clk = c.frequency;
    k.trig_clk = c.second_clock;
    // Widened before the multiplication: a depth of 2000000000 gives 8000000000, which 32 bits
    // could not hold. The other two depths are scaled the same way.
    k.cap_depth = std::uint64_t{c.depth} * 4;
    k.gen_depth = std::uint64_t{c.second_depth} * 4;
    k.post_trig_depth = std::uint64_t{c.post_depth} * 4;
    k.diff_pair = {c.global[0] ? std::uint8_t{1} : std::uint8_t{0},
                   c.global[1] ? std::uint8_t{1} : std::uint8_t{0}};
    for (std::size_t ch = 0; ch < 4; ++ch) {
        // Modes 1 and 2 pass through; any other value becomes 0.
        k.probe_mode[ch] = c.mode[ch] == 1 || c.mode[ch] == 2 ? c.mode[ch] : 0;
        k.pull_enable[ch] = c.flag_q[ch] ? 1 : 0;
        k.pull_down[ch] = c.flag_p[ch] ? 1 : 0;
    }
    k.target_voltage = c.voltage;
    k.control_bit4 = 0;
    // The kind byte read after the first configuration record picks the operating mode. Zero and
    // values above 3 fall back to plain capture.
    switch (trigger_kind) {
    case 1:
        k.mode = kt::opmode::gen;
        break;
    case 2:
        k.mode = kt::opmode::gen_once;
        break;
    case 3:
        k.mode = kt::opmode::mixed;
        break;
    default:
        k.mode = kt::opmode::capture;
        break;
    }
    return k;
}

rm3::config convert_rmx_config(const rmx_config_c& c)
{
    rm3::config r;
    // The record holds the post-trigger count before the sample count, hence g here and f on the
    // next line.
    r.samples = static_cast<std::uint64_t>(c.g);
    r.post_trig_samples = static_cast<std::uint64_t>(c.f);
    // Fixed for both entries; no field of the legacy record feeds them.
    r.trig_clock = {200000000, 200000000};
    for (std::size_t k = 0; k < 3; ++k) {
        const quint32 mode = c.inputs[k];
        // Accepts 1, 2 and 4; a 3, for instance, becomes 0.
        r.logic_level[k] = mode == 1 || mode == 2 || mode == 4 ? static_cast<std::uint8_t>(mode) : 0;
    }
    r.ext_clock = c.a;
    // 0 and 2 keep their value and all others give 1, so a 3 in the file ends as 1.
    r.ext_clock_edge = c.b == 0 ? 0 : c.b == 2 ? 2 : 1;
    r.control_bit5 = c.c;
    r.ext_trig_enable = {c.d ? std::uint8_t{1} : std::uint8_t{0}, c.e ? std::uint8_t{1} : std::uint8_t{0}};
    r.ext_trig_polarity = {1, 1};
    r.trig_out_level = 1;
    r.trig_sequence = c.h;
    for (std::size_t k = 0; k < 6; ++k) {
        r.input_termination[k] = c.groups[k] != 0;
    }
    r.industrial_port = {false, false, false};
    return r;
}

} // namespace records
} // namespace legacy
