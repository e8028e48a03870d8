/*
 * Builds a complete old-format workspace file in memory from one fixture value, so that a test can
 * change a field and get the matching file. write_file sets the order of header, device block, UI
 * block, views and name, and the other write_ functions append their records to the stream they
 * are given. Fields stand bare one after another, so order and width are the format: a field
 * added, dropped or cast to another width shifts what follows. Signals first pass through encode,
 * whose chunks write_store then streams. Values are not checked, which lets a fixture describe
 * damaged files as well.
 */
#pragma once

// Writes workspace files of the older container (version 2.0) for the
// tests: no such files are kept, so fixtures are built from the record
// layouts the reader takes. Every record has a knob for the cases the tests
// need (format numbers, keys, versions, counts).

#include "global/workspace_settings/view_sets.h"
#include "global/workspace_settings/waveforms_set_stream.h"
#include "global/workspace_settings/workspace_layout_set.h"
#include "highlevel/workspace/element.h"
#include "highlevel/workspace/workspace_file.h"
#include "highlevel/workspace/workspace_ui_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDataStream>
#include <QList>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace legacy_writer {

struct point
{
    qint64 time;
    int level;
};

// The bytes count from base, a sample number. encode stops at 500 bytes, but write_store takes any
// size, so a test can hand it a chunk that is too long.
struct chunk
{
    qint64 base;
    std::vector<std::uint8_t> bytes;
};

// The store's encoding: each transition as 6-bit groups from the base of the
// chunk its first byte lands in; a full chunk opens the next at the sample
// of the transition being written.
inline std::vector<chunk> encode(const std::vector<point>& points)
{
    // One chunk with base 0 exists from the start, so back() is valid and an empty list of points
    // still gives one chunk without bytes.
    std::vector<chunk> chunks{{0, {}}};
    for (const point& p : points) {
        if (chunks.back().bytes.size() == 500) {
            chunks.push_back({p.time, {}});
        }
        // The distance runs from the chunk's base, not from the previous transition: below 64 it
        // takes one byte, below 4096 two, below 262144 three. A time before the base would wrap to
        // a huge distance, so points must come in time order.
        std::uint64_t d = static_cast<std::uint64_t>(p.time - chunks.back().base);
        const auto level_bit = static_cast<std::uint8_t>((p.level & 1) << 1);
        do {
            const auto group = static_cast<std::uint8_t>(d & 63);
            d >>= 6;
            // True only with a transition half written. The new chunk's base is this transition's
            // time, yet d still holds the rest of the distance from the old base, so a reader must
            // finish with the base it began with.
            if (chunks.back().bytes.size() == 500) {
                chunks.push_back({p.time, {}});
            }
            // Bits 2 to 7 hold the group, bit 1 the level, and bit 0 says that another byte
            // follows. Sample 100 at level 1 from base 0: 100 & 63 is 36, giving 0x93, and the
            // remaining 1 gives 0x06.
            chunks.back().bytes.push_back(
                static_cast<std::uint8_t>((group << 2) | level_bit | (d != 0 ? 1 : 0)));
        } while (d != 0);
    }
    return chunks;
}

inline void write_store(QDataStream& s, const std::vector<chunk>& chunks, qint64 end, quint8 version = 2)
{
    s << version;
    // Any other version is written as the bare version byte, with no body after it.
    if (version != 1 && version != 2) {
        return;
    }
    s << quint32(chunks.size());
    for (const chunk& c : chunks) {
        s << c.base << quint32(c.bytes.size());
        for (std::uint8_t b : c.bytes) {
            s << qint8(b);
        }
    }
    s << end;
    // Version 1 has no such flag; a reader that took one there would eat the first byte of the
    // next record.
    if (version == 2) {
        s << false;
    }
}

struct marker
{
    quint8 kind;
    qint64 id;
    QString label;
    qint64 sample;
};

struct measure
{
    quint8 kind;
    quint8 channel;
};

struct timeblock
{
    qint32 value;
    qint64 start_id;
    qint64 end_id;
    std::vector<measure> measures;
};

struct gui_item
{
    QString id;
    QString value;
};

struct script
{
    QString name;
    std::vector<gui_item> items;
};

struct step
{
    std::uint8_t first_condition = 1;
    bool flags[3] = {true, false, true}; // first, second, third
    double t_min = 1e-6;
    double t_max = 2e-6;
};

// Everything a fixture holds; the defaults make a sound KT file.
struct fixture
{
    qint32 container = workspace_file::container_version_2_0;
    qint32 file_version = workspace_file::version_2_0;
    qint32 device_block_version = 0;
    // 3 writes the KT body and 4 the RMX body; any other value ends the device block after the
    // type.
    qint32 device_type = 3;
    quint8 kt_format = 16;
    quint8 rmx_format = 4;
    qint64 device_end_key = 0x44455649434510;
    QString serial = QStringLiteral("6403124A0001");
    int channels = 4;
    // Indexed by channel. Channels past its size get a single low transition at sample 0.
    std::vector<std::vector<point>> channel_points;
    qint64 end = 2000;
    qint64 trimming = 0;
    std::vector<marker> markers;
    std::vector<timeblock> timeblocks;
    std::vector<script> decoders;
    std::vector<script> builders;
    quint8 kt_trigger_kind = 0;
    quint32 kt_frequency = 50000000;
    quint8 trigger_mode = 2;
    std::vector<step> steps{step{}};
    quint8 marker_version = 2;
    quint32 step_list_count_override = 0; // 0: the real count
    qint64 ui_end_key = 0x55490010;
    QString name = QStringLiteral("old workspace");
};

// Only id and value come from the caller. The empty and zero fields must still be there, or the
// next item would be read out of step.
inline void write_gui_item(QDataStream& s, const gui_item& item)
{
    s << quint8(3) << QString() << quint32(0) << item.id << QString() << quint8(0) << item.value << QString()
      << QString() << QString();
}

inline void write_scripts(QDataStream& s, const std::vector<script>& scripts, bool decoders)
{
    s << quint32(0x12345678) << quint8(1) << quint32(scripts.size());
    for (const script& sc : scripts) {
        s << quint8(decoders ? 4 : 1) << quint32(sc.items.size());
        for (const gui_item& item : sc.items) {
            write_gui_item(s, item);
        }
        if (decoders) {
            s << true << QString() << sc.name << qint32(0);
        } else {
            s << QString() << sc.name << qint32(0) << QString();
        }
    }
}

inline void write_step(QDataStream& s, const step& st)
{
    for (int ch = 0; ch < 64; ++ch) {
        // There are 64 conditions whatever the fixture's channel count is.
        s << quint8(ch == 0 ? st.first_condition : (ch == 1 ? 9 : 0));
    }
    // The flags go out last to first: {true, false, false} is written as false, false, true.
    s << st.flags[2] << st.flags[1] << st.flags[0] << st.t_min << st.t_max;
}

inline void write_steps(QDataStream& s, const fixture& f)
{
    // The override changes the count alone, so a list can claim 0xFFFFFFFF steps with one behind
    // it. It reaches both the compressed list and the trigger record.
    s << quint32(f.step_list_count_override != 0 ? f.step_list_count_override : quint32(f.steps.size()));
    for (const step& st : f.steps) {
        write_step(s, st);
    }
}

// Needs a stream of its own, because the packed list enters the file as one QByteArray, with its
// length in front.
inline QByteArray compressed_steps(const fixture& f)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s << quint8(1);
    write_steps(s, f);
    s << f.trigger_mode << QString() << QString() << qint32(0);
    return qCompress(bytes);
}

inline void write_trigger(QDataStream& s, const fixture& f)
{
    s << quint8(2) << f.trigger_mode << qint64(5) << quint8(1);
    write_step(s, step{});
    write_steps(s, f);
    s << qint32(3) << QStringLiteral("0x55") << quint8(1) << quint8(0);
}

// Each marker repeats the key and version, while the time blocks share one key. Blocks name
// markers by id, and an id without a marker is written all the same.
inline void write_annotations(QDataStream& s, const fixture& f)
{
    s << quint32(f.markers.size());
    for (const marker& m : f.markers) {
        s << quint32(0x11223344) << f.marker_version << m.kind << m.id << m.label << m.sample;
    }
    s << quint32(0x12345678) << quint8(2) << quint32(f.timeblocks.size());
    for (const timeblock& b : f.timeblocks) {
        s << quint8(2) << b.value << b.start_id << b.end_id << quint32(b.measures.size());
        for (const measure& m : b.measures) {
            s << quint8(3) << 0.5 << m.kind << m.channel;
        }
    }
}

inline void write_transitions(QDataStream& s, const fixture& f)
{
    s << quint8(2) << quint32(f.channels);
    for (int ch = 0; ch < f.channels; ++ch) {
        std::vector<point> points{{0, 0}};
        if (static_cast<std::size_t>(ch) < f.channel_points.size()) {
            points = f.channel_points[static_cast<std::size_t>(ch)];
        }
        write_store(s, encode(points), f.end);
    }
    // 1e-8 differs from the default KT period, 1 / 50000000 = 2e-8, so a test can tell which of
    // the two an import took.
    s << quint32(f.channels) << 1e-8 << f.trimming;
}

inline void write_kt_config(QDataStream& s, quint32 frequency)
{
    for (int group = 0; group < 4; ++group) {
        s << quint8(group == 1 ? 2 : 0) << (group == 2) << (group == 3) << (group == 0) << quint8(0);
    }
    // The KT import test expects these depths four times as large: 4000 from 1000 and 3600 from
    // 900.
    s << quint32(1000) << quint32(0) << quint32(0) << quint32(900) << frequency << quint32(100000000);
    s << 0.0 << 2.5;
}

inline void write_rmx_config(QDataStream& s)
{
    s << quint8(1) << true << quint8(2) << true << false << true;
    s << quint32(6);
    for (int k = 0; k < 6; ++k) {
        s << quint8(k % 2);
    }
    s << qint64(450000) << qint64(500000) << qint32(0);
    // The RMX import test expects the levels 1, 4 and 0, so the 7 does not come through.
    s << quint32(3) << quint32(1) << quint32(4) << quint32(7);
    s << quint8(2);
}

inline void write_skipped_list(QDataStream& s)
{
    s << quint32(0x12345678) << quint8(1) << quint32(1);
    s << quint32(0x12345678) << quint8(1) << QStringLiteral("x") << qint32(1) << QByteArray("ab") << quint8(1)
      << quint8(2) << QColor(Qt::red);
}

inline void write_skipped_items(QDataStream& s)
{
    s << quint8(2) << quint32(1);
    write_gui_item(s, {QStringLiteral("id"), QStringLiteral("v")});
}

inline void write_device_block(QDataStream& s, const fixture& f)
{
    s << f.device_block_version << qint64(0x44455649434501) << f.device_type;
    if (f.device_type == 3) {
        s << f.kt_format;
        // The block stops here without body or end key, and the UI block follows at once.
        if (f.kt_format != 16) {
            return;
        }
        s << quint32(0xAABBCCD0);
        write_annotations(s, f);
        write_transitions(s, f);
        // The first of two configurations gets frequency 1, so an import that takes its clock from
        // here instead of the second is noticed.
        write_kt_config(s, 1);
        s << f.kt_trigger_kind;
        write_scripts(s, f.decoders, true);
        write_scripts(s, f.builders, false);
        s << compressed_steps(f);
        write_skipped_list(s);
        s << f.serial;
        write_skipped_items(s);
        write_kt_config(s, f.kt_frequency);
        s << quint32(0xAABBCCD1);
        write_trigger(s, f);
    } else if (f.device_type == 4) {
        s << f.rmx_format;
        if (f.rmx_format != 4) {
            return;
        }
        s << QStringLiteral("RMXDEVICE-START");
        write_annotations(s, f);
        write_transitions(s, f);
        write_rmx_config(s);
        write_rmx_config(s);
        write_scripts(s, f.decoders, true);
        write_scripts(s, f.builders, false);
        s << compressed_steps(f) << compressed_steps(f);
        write_skipped_list(s);
        s << f.serial;
        write_skipped_items(s);
        write_skipped_items(s);
        s << QStringLiteral("RMXDEVICE-END");
        write_trigger(s, f);
        write_trigger(s, f);
    } else {
        return;
    }
    s << f.device_end_key;
}

inline void write_ui_block(QDataStream& s, const fixture& f)
{
    QList<Element> shown;
    for (int ch = 0; ch < f.channels; ++ch) {
        Element e(static_cast<quint64>(ch), Element::channel);
        e.set_label(QStringLiteral("old %1").arg(ch));
        shown.append(e);
    }
    statusbar_info_str_t status{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    WaveformsSet waveforms;
    waveforms.view_scale = 4.0;
    WorkspaceLayoutSet layout;
    layout.log_visible = true;
    s << qint32(1) << qint64(0x55490001) << qint32(0);
    s << quint32(shown.size());
    for (const Element& e : shown) {
        s << e;
    }
    s << quint32(0) << qint32(0) << status << ws_menu_state_t() << waveforms << layout;
    s << quint32(1) << qint64(1) << true;
    s << false << f.ui_end_key;
}

inline QByteArray write_file(const fixture& f)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream s(&buffer);
    workspace_file::prepare(s);
    s << workspace_file::magic << f.container << workspace_file::highlevel_key << f.file_version;
    write_device_block(s, f);
    write_ui_block(s, f);
    s << qint32(0) << RawViewSet() << PacketViewSet() << HexViewSet();
    s << f.name;
    return bytes;
}

} // namespace legacy_writer
