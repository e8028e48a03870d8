#pragma once

// The records of version-2.0 workspace files that the importer reads: their
// readers (damaged records throw std::runtime_error "unknown stream"; counts
// are checked against what the stream still holds) and their conversions
// into current records.

#include "global/workspace_settings/trigger_set.h"
#include "highlevel/workspace/legacy/legacy_import.h"
#include "hw/kt/kt_config.h"
#include "hw/rm3/rm3_config.h"

#include <QByteArray>
#include <QDataStream>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class vnt_core;

namespace legacy {
namespace records {

inline constexpr qint64 legacy_device_start_key = 0x44455649434501;
inline constexpr qint64 legacy_device_end_key = 0x44455649434510;
inline constexpr quint32 legacy_list_key = 0x12345678;
inline constexpr quint32 legacy_marker_key = 0x11223344;
inline constexpr quint32 legacy_kt_key_start = 0xAABBCCD0;
inline constexpr quint32 legacy_kt_key_end = 0xAABBCCD1;
inline constexpr qint64 legacy_ui_start_key = 0x55490001;
inline constexpr qint64 legacy_ui_end_key = 0x55490010;
inline constexpr int legacy_step_channels = 64;
// Bytes of one legacy step: conditions, three flags, two doubles.
inline constexpr qint64 legacy_step_bytes = legacy_step_channels + 3 + 16;
// The uncompressed step blob: version, the list of at most
// legacy_max_steps steps, the mode, two short texts and a 32-bit value.
inline constexpr int legacy_max_steps = 256;
inline constexpr qint64 legacy_max_step_blob =
    1 + 4 + legacy_max_steps * legacy_step_bytes + 1 + 2 * (4 + 2048) + 4;
inline constexpr quint32 legacy_last_measure_kind = 11;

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

[[noreturn]] void unknown_stream();
// Throws unknown_stream when the stream has failed.
void expect_ok(const QDataStream& stream);
// A 32-bit list count, checked against what the stream still holds.
quint32 read_legacy_count(QDataStream& stream, qint64 min_element_bytes);
QString read_string(QDataStream& stream);

// Each false: a record whose key or version the importer does not accept.
bool read_annotations(QDataStream& stream, annotations_c& out);
bool read_decoders(QDataStream& stream, QList<script_decoder_c>& out);
bool read_builders(QDataStream& stream, QList<script_trs_builder_c>& out);
bool skip_list_record(QDataStream& stream);
bool skip_item_list_record(QDataStream& stream);
kt_config_c read_kt_config(QDataStream& stream);
rmx_config_c read_rmx_config(QDataStream& stream);
trigger_c read_trigger(QDataStream& stream);

TriggerSet convert_trigger(const trigger_c& t);
// The compressed step blob of one trigger, into that trigger's list.
void convert_compressed_steps(const QByteArray& compressed, vnt_core& trigger);
kt::config convert_kt_config(const kt_config_c& c, quint8 trigger_kind);
rm3::config convert_rmx_config(const rmx_config_c& c);

} // namespace records
} // namespace legacy
