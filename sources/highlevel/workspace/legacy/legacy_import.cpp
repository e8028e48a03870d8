/*
 * Rebuilds a device and its UI from the blocks of an old workspace file. The device entry point
 * checks the outer keys and hands over to the KT or RMx body reader, which parses its records in
 * file order and creates the device part only after its inner end key has matched. Configuration,
 * triggers, transitions and annotations then go into that part; the trigger records are still read
 * from the stream at this stage. Refused blocks return false, damaged data throws, and what could
 * not be carried over is named in the losses list.
 */
#include "highlevel/workspace/legacy/legacy_import.h"

#include "highlevel/workspace/legacy/legacy_records.h"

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
#include <set>
#include <stdexcept>

namespace legacy {
namespace {

using namespace records;

// Builds the device part of the family the block names; false (logged)
// for a serial number of no family or of another one.
bool create_device(const QString& serial, hw::device_t expected, Workspace_device** device,
                   Workspace& workspace)
{
    const std::string bytes = serial.toUtf8().toStdString();
    // Both the type lookup and the constructor sit in the try block, so a hw::exception from
    // either ends as a logged refusal and *device keeps its earlier value.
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
        // Checked before the store is fetched. The channels before this one are already filled
        // when it throws.
        if (channel >= transitions.channels_count()) {
            throw std::out_of_range("legacy channel without a counterpart");
        }
        trs::store& target = *transitions.get_channel_store(channel).transitions;
        // Starting at 0 also refuses a negative first time, which the unsigned cast below would
        // turn into a huge one. Equal times pass: 0, 5, 5, 9 is accepted, 5 followed by 4 throws.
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

// The markers and time blocks past what a workspace holds are left out, with
// the blocks bound to a marker left out, each named in `losses`. Measures of
// the version-2.0 kinds this version does not carry are dropped.
void add_annotations(const annotations_c& legacy_annotations, Workspace_device& device, QStringList& losses)
{
    annotations::load_report report;
    annotations::markers& markers = device.get_annotations().get_markers();
    const qint64 available = device.get_trs_manager().get_available_samples();
    // Time blocks find their markers by the legacy id: samples can be equal
    // or clamped to the same place.
    std::map<qint64, qint64> new_ids;
    // Ids of the markers dropped for the limit. They let the block loop tell a block lost to that
    // limit from one whose marker was never in the file.
    std::set<qint64> left_out_ids;
    for (const marker_c& m : legacy_annotations.markers) {
        // Markers of another kind are skipped before the count, so they neither use up the limit
        // nor appear in the report. Their ids enter neither new_ids nor left_out_ids.
        if (m.kind != 0) {
            continue;
        }
        // The count goes up before the comparison, so the marker that exactly reaches the maximum
        // is still taken and the next one is the first left out.
        if (++report.markers_in_stream > annotations::manager::max_ordinary_markers) {
            ++report.markers_left_out;
            left_out_ids.insert(m.id);
            continue;
        }
        const qint64 id = markers.add_marker(annotations::marker_ordinary);
        // The inner max keeps the upper bound from falling below 0, since std::clamp needs ordered
        // bounds. With 1000 samples available, 1500 becomes 1000 and -3 becomes 0.
        const qint64 sample = std::clamp<qint64>(m.sample, 0, std::max<qint64>(0, available));
        markers.move_marker(id, sample, annotations::markers::no_channel, 1.0, false, true, 0, available);
        // emplace keeps the first entry, so when two legacy markers share an id, the time blocks
        // bind to the earlier one.
        new_ids.emplace(m.id, id);
    }
    annotations::tb_manager& blocks = device.get_annotations().get_timeblocks();
    report.timeblocks_in_stream = legacy_annotations.timeblocks.size();
    // The comparison comes first because the counts are unsigned: subtracting a larger limit would
    // wrap round instead of giving zero.
    if (report.timeblocks_in_stream > annotations::manager::max_timeblocks) {
        report.timeblocks_left_out = report.timeblocks_in_stream - annotations::manager::max_timeblocks;
    }
    // Runs over the blocks within the limit: the subtraction gives the full count when nothing was
    // left out, and the maximum otherwise. Blocks are taken in file order, so those at the end are
    // the ones dropped.
    for (std::size_t i = 0; i < report.timeblocks_in_stream - report.timeblocks_left_out; ++i) {
        const timeblock_c& b = legacy_annotations.timeblocks[i];
        const auto start = new_ids.find(b.start_id);
        const auto end = new_ids.find(b.end_id);
        if (start == new_ids.end() || end == new_ids.end()) {
            // Counted as a loss only when the marker limit took one of the ends. A block that
            // names an unknown id is dropped without being counted.
            if (left_out_ids.count(b.start_id) != 0 || left_out_ids.count(b.end_id) != 0) {
                ++report.timeblocks_on_left_out_markers;
            }
            continue;
        }
        // The step through quint32 keeps the upper 32 bits zero: -1 arrives as 0xFFFFFFFF and not
        // as 64 set bits.
        const qint64 id = blocks.add_timeblock(start->second, end->second,
                                               static_cast<std::uint64_t>(static_cast<quint32>(b.value)));
        std::vector<std::pair<std::uint32_t, std::uint8_t>> measures;
        for (const measure_c& m : b.measures) {
            if (m.kind <= legacy_last_measure_kind) {
                measures.emplace_back(m.kind, m.channel);
            }
        }
        // One computation per block, however many measures it lists.
        blocks.get_timeblock(id)->add_measures(measures);
    }
    losses << Workspace_device::annotation_losses(report);
}

// Reads the KT body up to its end key before a device exists, so a refusal up to there leaves
// *device untouched. The trigger record lies behind that key and is read when the device is
// already in place.
bool import_kt_body(QDataStream& stream, Workspace_device** device, Workspace& workspace,
                    QList<script_decoder_c>& decoders, QList<script_trs_builder_c>& builders,
                    QStringList& losses)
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
    // This first configuration record is read only to move past it; the one after the serial
    // number is used.
    read_kt_config(stream);
    quint8 trigger_kind = 0;
    stream >> trigger_kind;
    if (!read_decoders(stream, decoders) || !read_builders(stream, builders)) {
        return false;
    }
    // Kept compressed until the device, and with it the trigger that receives the steps, has been
    // created.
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
    // QDataStream does not throw on a short read, so the status is checked here, before anything
    // is built from the values.
    expect_ok(stream);
    kt::config config = convert_kt_config(used, trigger_kind);
    // The clock is the divisor of the sampling period handed to reset below, so zero is refused
    // before a device is created.
    if (config.clk == 0) {
        unknown_stream();
    }
    if (!create_device(serial, hw::device_t::kt, device, workspace)) {
        return false;
    }
    // limit_breach yields the name of the offending field, or null when the configuration fits. On
    // a breach config becomes the device's own record, so that the period given to reset matches
    // the configuration the device really holds.
    if (const char* field = kt::limit_breach(config, (*device)->get_model())) {
        losses << Workspace_device::refused_settings_text(false, field);
        config = (*device)->get_kt_config();
    }
    (*device)->set_kt_config(config);
    (*device)->get_trs_manager().reset(1.0 / config.clk, trs::manager::all_channels);
    (*device)->set_trigger_set(convert_trigger(read_trigger(stream)), 0);
    // Replaces the mode and step list of the device's first trigger with those of the blob.
    convert_compressed_steps(steps_a, (*device)->get_trigger(0));
    copy_transitions(legacy_store, (*device)->get_trs_manager());
    // Comes after the transitions, because marker positions are clamped to the samples the manager
    // reports at that point.
    add_annotations(notes, **device, losses);
    return true;
}

// Follows the same plan as the KT body, with text marks in place of numeric keys and with two
// triggers, each having its own compressed steps and trigger record.
bool import_rmx_body(QDataStream& stream, Workspace_device** device, Workspace& workspace,
                     QList<script_decoder_c>& decoders, QList<script_trs_builder_c>& builders,
                     QStringList& losses)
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
    // Here the first of the two configuration records is the one used, and the second is read only
    // to move past it. The KT body does it the other way round.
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
    // Two item lists stand here, against one in the KT body. The || reads them in turn and stops
    // at the first that is refused.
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
    const rm3::config config = convert_rmx_config(used);
    // On a breach the setter is not called, so the part keeps its configuration and the field is
    // named in the losses.
    if (const char* field = rm3::limit_breach(config)) {
        losses << Workspace_device::refused_settings_text(false, field);
    } else {
        (*device)->set_rm3x_config(config);
    }
    // Both records are read into locals, one statement each, so the stream order is fixed: first
    // trigger, then second.
    const trigger_c a = read_trigger(stream);
    const trigger_c b = read_trigger(stream);
    (*device)->set_trigger_set(convert_trigger(a), 0);
    (*device)->set_trigger_set(convert_trigger(b), 1);
    convert_compressed_steps(steps_a, (*device)->get_trigger(0));
    convert_compressed_steps(steps_b, (*device)->get_trigger(1));
    copy_transitions(legacy_store, (*device)->get_trs_manager());
    add_annotations(notes, **device, losses);
    return true;
}

} // namespace

// Checks the frame around a body: version 0, start key, family type, body, end key. The trigger
// records belong to the body and so come before the end key.
bool import_workspace_device(QDataStream& stream, Workspace_device** device, Workspace& workspace,
                             QList<script_decoder_c>& decoders, QList<script_trs_builder_c>& builders,
                             QStringList& losses)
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
        body = import_kt_body(stream, device, workspace, decoders, builders, losses);
        break;
    case 4:
        body = import_rmx_body(stream, device, workspace, decoders, builders, losses);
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
    // The device was created and filled by the body reader, so a mismatch here returns false with
    // *device already set. A caller cannot take false to mean that no device exists.
    if (key != legacy_device_end_key) {
        qDebug() << "wrong key end of data";
        return false;
    }
    return true;
}

// Reads the whole record into locals first and hands it to the UI after the status check, so a
// damaged record throws with the UI unchanged.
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
    // The limit goes along with both lists, since their counts come from the file.
    vel::read_list(stream, shown, Workspace_UI::max_elements);
    vel::read_list(stream, not_used, Workspace_UI::max_elements);
    stream >> unused >> status >> menu >> waveforms >> layout;
    // An entry takes 9 bytes, 8 for the id and 1 for the flag. The values are dropped, but must be
    // read to reach the field behind them.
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
    ui.refresh_stored_status_info(status);
    ui.set_waveforms_set(waveforms);
    ui.set_layout_set(layout);
    ui.set_annotation_mode(annotations_shown);
    stream >> key;
    // By now the UI has taken the new state, so a wrong end key is logged and the result stays
    // true.
    if (key != legacy_ui_end_key) {
        qDebug() << "wrong key end of data";
    }
    return true;
}

} // namespace legacy
