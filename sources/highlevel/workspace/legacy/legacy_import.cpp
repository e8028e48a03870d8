#include "highlevel/workspace/legacy/legacy_import.h"

#include "features/annotations/manager.h"
#include "features/trs/store.h"
#include "features/varnet/vnt_core.h"
#include "global/workspace_settings/waveforms_set_stream.h"
#include "global/workspace_settings/workspace_layout_set.h"
#include "highlevel/workspace/legacy/legacy_trs.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "highlevel/workspace/workspace_ui_file.h"
#include "hw/exception.h"
#include "hw/kt/kt_config.h"
#include "hw/rm3/rm3_config.h"
#include "vel_cpp/utils/list_stream.h"
#include "vel_cpp/utils/stream_operators.h"

#include <QBuffer>
#include <QColor>
#include <QDebug>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

namespace legacy {
namespace {

constexpr qint64 legacy_device_start_key = 0x44455649434501;
constexpr qint64 legacy_device_end_key = 0x44455649434510;
constexpr quint32 legacy_list_key = 0x12345678;
constexpr quint32 legacy_marker_key = 0x11223344;
constexpr quint32 legacy_kt_key_start = 0xAABBCCD0;
constexpr quint32 legacy_kt_key_end = 0xAABBCCD1;
constexpr qint64 legacy_ui_start_key = 0x55490001;
constexpr qint64 legacy_ui_end_key = 0x55490010;
constexpr int legacy_step_channels = 64;
// Bytes of one legacy step: conditions, three flags, two doubles.
constexpr qint64 legacy_step_bytes = legacy_step_channels + 3 + 16;
// The uncompressed step blob: version, the list of at most
// legacy_max_steps steps, the mode, two short texts and a 32-bit value.
constexpr int legacy_max_steps = 256;
constexpr qint64 legacy_max_step_blob = 1 + 4 + legacy_max_steps * legacy_step_bytes + 1 + 2 * (4 + 2048) + 4;
constexpr quint32 legacy_last_measure_kind = 11;

[[noreturn]] void unknown_stream()
{
    throw std::runtime_error("unknown stream");
}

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
    const quint32 count = read_legacy_count(stream, 4);
    for (quint32 k = 0; k < count; ++k) {
        read_string(stream);
    }
}

// Legacy marker, time block and measure.
struct marker_c
{
    quint8 kind = 0;
    qint64 id = 0;
    qint64 sample = 0;
};

struct measure_c
{
    quint8 kind = 0;
    quint8 channel = 0;
};

struct timeblock_c
{
    qint32 value = 0;
    qint64 start_id = 0;
    qint64 end_id = 0;
    std::vector<measure_c> measures;
};

struct annotations_c
{
    std::vector<marker_c> markers;
    std::vector<timeblock_c> timeblocks;
};

struct step_c
{
    std::array<quint8, legacy_step_channels> conditions{};
    bool flags[3] = {false, false, false}; // the step's first, second, third flag
    double t_min = 0;
    double t_max = 0;
};

struct trigger_c
{
    quint8 mode = 0;
    qint64 value64 = 0;
    quint8 value8 = 0;
    step_c step;
    std::vector<step_c> steps;
    qint32 value32 = 0;
    QString text;
    quint8 center = 0;
    quint8 last = 0;
};

struct kt_config_c
{
    quint8 mode[4] = {0, 0, 0, 0};
    bool flag_p[4] = {false, false, false, false};
    bool flag_q[4] = {false, false, false, false};
    bool global[2] = {false, false};
    quint32 depth = 0;
    quint32 second_depth = 0;
    quint32 post_depth = 0;
    quint32 frequency = 0;
    quint32 second_clock = 0;
    double voltage = 0;
};

struct rmx_config_c
{
    bool a = false;
    quint8 b = 0;
    bool c = false;
    bool d = false;
    bool e = false;
    std::array<quint8, 6> groups{};
    qint64 f = 0;
    qint64 g = 0;
    std::array<quint32, 3> inputs{};
    quint8 h = 0;
};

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
    const quint32 markers = read_legacy_count(stream, 26);
    for (quint32 k = 0; k < markers; ++k) {
        out.markers.push_back(read_marker(stream));
    }
    quint32 key = 0;
    quint8 version = 0;
    stream >> key >> version;
    if (key != legacy_list_key || version != 2) {
        return false;
    }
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
    return stream.status() == QDataStream::Ok && key == legacy_list_key && version == 1;
}

bool read_decoders(QDataStream& stream, QList<script_decoder_c>& out)
{
    if (!read_list_header(stream)) {
        return false;
    }
    const quint32 count = read_legacy_count(stream, 18);
    for (quint32 k = 0; k < count; ++k) {
        quint8 version = 0;
        stream >> version;
        if (version != 4) {
            unknown_stream();
        }
        script_decoder_c decoder;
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
    t.step = read_step(stream);
    t.steps = read_steps(stream);
    stream >> t.value32 >> t.text >> t.center >> t.last;
    expect_ok(stream);
    return t;
}

quint8 map_trigger_mode(quint8 legacy_mode)
{
    static const quint8 modes[] = {99, 1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    return legacy_mode < sizeof(modes) ? modes[legacy_mode] : quint8(99);
}

vnt::step_t convert_step(const step_c& legacy_step)
{
    vnt::step_t step;
    for (int k = 0; k < legacy_step_channels; ++k) {
        const quint8 condition = legacy_step.conditions[static_cast<std::size_t>(k)];
        step.conditions.at(static_cast<std::size_t>(k)) = condition >= 1 && condition <= 7 ? condition : 0;
    }
    step.t_min = legacy_step.t_min;
    step.t_max = legacy_step.t_max;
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
    const quint32 claimed =
        (quint32(head[0]) << 24) | (quint32(head[1]) << 16) | (quint32(head[2]) << 8) | head[3];
    if (claimed > legacy_max_step_blob) {
        unknown_stream();
    }
    QByteArray bytes = qUncompress(compressed);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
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
    k.cap_depth = std::uint64_t{c.depth} * 4;
    k.gen_depth = std::uint64_t{c.second_depth} * 4;
    k.post_trig_depth = std::uint64_t{c.post_depth} * 4;
    k.diff_pair = {c.global[0] ? std::uint8_t{1} : std::uint8_t{0},
                   c.global[1] ? std::uint8_t{1} : std::uint8_t{0}};
    for (std::size_t ch = 0; ch < 4; ++ch) {
        k.probe_mode[ch] = c.mode[ch] == 1 || c.mode[ch] == 2 ? c.mode[ch] : 0;
        k.pull_enable[ch] = c.flag_q[ch] ? 1 : 0;
        k.pull_down[ch] = c.flag_p[ch] ? 1 : 0;
    }
    k.target_voltage = c.voltage;
    k.control_bit4 = 0;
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
    r.samples = static_cast<std::uint64_t>(c.g);
    r.post_trig_samples = static_cast<std::uint64_t>(c.f);
    r.trig_clock = {200000000, 200000000};
    for (std::size_t k = 0; k < 3; ++k) {
        const quint32 mode = c.inputs[k];
        r.logic_level[k] = mode == 1 || mode == 2 || mode == 4 ? static_cast<std::uint8_t>(mode) : 0;
    }
    r.ext_clock = c.a;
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

// Builds the device part of the family the block names; false (logged)
// for a serial number of no family or of another one.
bool create_device(const QString& serial, hw::device_t expected, Workspace_device** device,
                   Workspace& workspace)
{
    const std::string bytes = serial.toUtf8().toStdString();
    try {
        // No part of another family is built only to be refused.
        if (hw::get_device_type(bytes) != expected) {
            qDebug() << "device unknown";
            return false;
        }
        *device = new Workspace_device(bytes, workspace);
    } catch (const hw::exception&) {
        qDebug() << "device unknown";
        return false;
    }
    return true;
}

// Appends every legacy channel to the same channel of the device, start
// point first. Points never go back in time.
void copy_transitions(const trs_man_t& legacy_store, trs::manager& transitions)
{
    const qint64 trimming = legacy_store.trimming_offset();
    for (std::size_t channel = 0; channel < legacy_store.store_count(); ++channel) {
        if (channel >= transitions.channels_count()) {
            throw std::out_of_range("legacy channel without a counterpart");
        }
        trs::store& target = *transitions.get_channel_store(channel).transitions;
        qint64 previous = 0;
        walk_channel(legacy_store.store(channel), trimming, [&](trs_point point) {
            if (point.time < previous) {
                unknown_stream();
            }
            previous = point.time;
            target.add(static_cast<std::uint64_t>(point.time), point.level ? 1 : 0);
        });
    }
}

void add_annotations(const annotations_c& legacy_annotations, Workspace_device& device)
{
    annotations::markers& markers = device.get_annotations().get_markers();
    const qint64 available = device.get_trs_manager().get_available_samples();
    // Time blocks find their markers by the legacy id: samples can be equal
    // or clamped to the same place.
    std::map<qint64, qint64> new_ids;
    for (const marker_c& m : legacy_annotations.markers) {
        if (m.kind != 0) {
            continue;
        }
        const qint64 id = markers.add_marker(annotations::marker_ordinary);
        const qint64 sample = std::clamp<qint64>(m.sample, 0, std::max<qint64>(0, available));
        markers.move_marker(id, sample, annotations::markers::no_channel, 1.0, false, true, 0, available);
        new_ids.emplace(m.id, id);
    }
    annotations::tb_manager& blocks = device.get_annotations().get_timeblocks();
    for (const timeblock_c& b : legacy_annotations.timeblocks) {
        const auto start = new_ids.find(b.start_id);
        const auto end = new_ids.find(b.end_id);
        if (start == new_ids.end() || end == new_ids.end()) {
            continue;
        }
        const qint64 id = blocks.add_timeblock(start->second, end->second,
                                               static_cast<std::uint64_t>(static_cast<quint32>(b.value)));
        const auto block = blocks.get_timeblock(id);
        for (const measure_c& m : b.measures) {
            if (m.kind <= legacy_last_measure_kind) {
                block->add_measure(m.kind, m.channel);
            }
        }
    }
}

bool import_kt_body(QDataStream& stream, Workspace_device** device, Workspace& workspace,
                    QList<script_decoder_c>& decoders, QList<script_trs_builder_c>& builders)
{
    trs_man_t legacy_store(4, nullptr);
    quint8 format = 0;
    quint32 key = 0;
    stream >> format;
    if (format != 16) {
        qDebug() << "Too old workspace KT";
        return false;
    }
    stream >> key;
    if (key != legacy_kt_key_start) {
        return false;
    }
    annotations_c notes;
    if (!read_annotations(stream, notes)) {
        return false;
    }
    stream >> legacy_store;
    read_kt_config(stream);
    quint8 trigger_kind = 0;
    stream >> trigger_kind;
    if (!read_decoders(stream, decoders) || !read_builders(stream, builders)) {
        return false;
    }
    QByteArray steps_a;
    stream >> steps_a;
    if (!skip_list_record(stream)) {
        return false;
    }
    const QString serial = read_string(stream);
    if (!skip_item_list_record(stream)) {
        return false;
    }
    const kt_config_c used = read_kt_config(stream);
    stream >> key;
    if (key != legacy_kt_key_end) {
        return false;
    }
    expect_ok(stream);
    const kt::config config = convert_kt_config(used, trigger_kind);
    if (config.clk == 0) {
        unknown_stream();
    }
    if (!create_device(serial, hw::device_t::kt, device, workspace)) {
        return false;
    }
    (*device)->set_kt_config(config);
    (*device)->get_trs_manager().reset(1.0 / config.clk, trs::manager::all_channels);
    (*device)->set_trigger_set(convert_trigger(read_trigger(stream)), 0);
    convert_compressed_steps(steps_a, (*device)->get_trigger(0));
    copy_transitions(legacy_store, (*device)->get_trs_manager());
    add_annotations(notes, **device);
    return true;
}

bool import_rmx_body(QDataStream& stream, Workspace_device** device, Workspace& workspace,
                     QList<script_decoder_c>& decoders, QList<script_trs_builder_c>& builders)
{
    trs_man_t legacy_store(9, nullptr);
    quint8 format = 0;
    stream >> format;
    if (format != 4) {
        qDebug() << "Too old workspace RMx";
        return false;
    }
    if (read_string(stream) != QLatin1String("RMXDEVICE-START")) {
        return false;
    }
    annotations_c notes;
    if (!read_annotations(stream, notes)) {
        return false;
    }
    stream >> legacy_store;
    const rmx_config_c used = read_rmx_config(stream);
    read_rmx_config(stream);
    if (!read_decoders(stream, decoders) || !read_builders(stream, builders)) {
        return false;
    }
    QByteArray steps_a;
    QByteArray steps_b;
    stream >> steps_a >> steps_b;
    if (!skip_list_record(stream)) {
        return false;
    }
    const QString serial = read_string(stream);
    if (!skip_item_list_record(stream) || !skip_item_list_record(stream)) {
        return false;
    }
    if (read_string(stream) != QLatin1String("RMXDEVICE-END")) {
        return false;
    }
    expect_ok(stream);
    if (!create_device(serial, hw::device_t::rm3x, device, workspace)) {
        return false;
    }
    (*device)->set_rm3x_config(convert_rmx_config(used));
    const trigger_c a = read_trigger(stream);
    const trigger_c b = read_trigger(stream);
    (*device)->set_trigger_set(convert_trigger(a), 0);
    (*device)->set_trigger_set(convert_trigger(b), 1);
    convert_compressed_steps(steps_a, (*device)->get_trigger(0));
    convert_compressed_steps(steps_b, (*device)->get_trigger(1));
    copy_transitions(legacy_store, (*device)->get_trs_manager());
    add_annotations(notes, **device);
    return true;
}

} // namespace

bool import_workspace_device(QDataStream& stream, Workspace_device** device, Workspace& workspace,
                             QList<script_decoder_c>& decoders, QList<script_trs_builder_c>& builders)
{
    qint32 version = -1;
    qint64 key = 0;
    qint32 type = 0;
    stream >> version;
    if (version != 0) {
        return false;
    }
    stream >> key;
    if (key != legacy_device_start_key) {
        qDebug() << "wrong key start of data";
        return false;
    }
    stream >> type;
    bool body = false;
    switch (type) {
    case 2:
        qDebug() << "Too old device Mirrow";
        return false;
    case 3:
        body = import_kt_body(stream, device, workspace, decoders, builders);
        break;
    case 4:
        body = import_rmx_body(stream, device, workspace, decoders, builders);
        break;
    default:
        // No family of that generation but KT and RMx can be read.
        qDebug() << "device unknown";
        return false;
    }
    if (!body) {
        return false;
    }
    stream >> key;
    if (key != legacy_device_end_key) {
        qDebug() << "wrong key end of data";
        return false;
    }
    return true;
}

bool import_workspace_ui(QDataStream& stream, Workspace_UI& ui)
{
    qint32 version = 0;
    qint64 key = 0;
    stream >> version;
    if (version != 1) {
        return false;
    }
    stream >> key;
    if (key != legacy_ui_start_key) {
        qDebug() << "wrong key start of data";
        return false;
    }
    qint32 unused = 0;
    QList<Element> shown;
    QList<Element> not_used;
    statusbar_info_str_t status;
    ws_menu_state_t menu;
    WaveformsSet waveforms;
    WorkspaceLayoutSet layout;
    bool annotations_shown = true;
    stream >> unused;
    vel::read_list(stream, shown);
    vel::read_list(stream, not_used);
    stream >> unused >> status >> menu >> waveforms >> layout;
    const quint32 entries = read_legacy_count(stream, 9);
    for (quint32 k = 0; k < entries; ++k) {
        qint64 id = 0;
        bool flag = false;
        stream >> id >> flag;
    }
    stream >> annotations_shown;
    expect_ok(stream);
    ui.set_elements(shown);
    ui.update_elements();
    ui.set_status_info(status);
    ui.set_waveforms_set(waveforms);
    ui.set_layout_set(layout);
    ui.set_annotation_mode(annotations_shown);
    stream >> key;
    if (key != legacy_ui_end_key) {
        qDebug() << "wrong key end of data";
    }
    return true;
}

} // namespace legacy
