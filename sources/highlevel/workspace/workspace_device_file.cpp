// The device section of the workspace file: the bound device, the captured
// transitions, both trigger settings, the annotations, the scripts, the
// trigger mode, both trigger-step lists and the family's two configurations.

#include "highlevel/workspace/workspace_device.h"

#include "features/varnet/vnt_core.h"
#include "highlevel/workspace/workspace_file.h"
#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/kt/kt_config.h"
#include "hw/pe6/config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"
#include "vel_cpp/utils/stream_operators.h"

#include <QDebug>
#include <QMutexLocker>

#include <cmath>
#include <stdexcept>

namespace {

// The version written. Version 3 has a trigger-mode byte before the trigger steps, which version 2
// lacks; import_class accepts both and refuses any other number.
constexpr qint32 device_section_version = 3;
constexpr qint32 device_section_version_2 = 2;
// The keys bracket the section. A mismatch on reading is only logged, while a bad version, another
// device or a short stream throws.
constexpr qint64 device_start_key = 0x44657601;
constexpr qint64 device_end_key = 0x44657610;

using byte_vector = std::vector<std::uint8_t>;

[[noreturn]] void device_section_error(const char* text)
{
    qWarning().noquote() << text;
    throw std::runtime_error(text);
}

// Runs a family's configuration reader over the whole byte vector; its own
// refusals (short record, wrong version) become the section's error.
template <typename Config, typename Index, typename Read>
Config read_family_config(Config start, const byte_vector& bytes, Read read)
{
    // start is this function's own copy: a reader that throws halfway leaves the part's record as
    // it was. Each vector holds one record, so reading begins at 0.
    Index index = 0;
    try {
        read(start, bytes, index);
    } catch (const std::exception& e) {
        qWarning().noquote() << "configuration refused:" << e.what();
        throw std::runtime_error("invalid configuration");
    }
    return start;
}

// Stores the two records read from a file the way a capture start leaves
// them: the capture copy through the family's capture-start copy, then the
// current record. A record beyond what the device allows (limit_breach) is
// not taken: the part keeps its own, and the refusal is named in `refused`.
template <typename Config, typename Breach, typename Get, typename Set>
void take_records(const Config& now, const Config& taken, Breach breach, Get get, Set set,
                  workspace_family::part& family, QStringList& refused)
{
    const auto refuse = [&refused](bool capture_record, const char* field) {
        qWarning().noquote() << "configuration beyond the device's limits:" << field;
        refused << Workspace_device::refused_settings_text(capture_record, field);
    };
    // Read before anything is set, because set(taken) overwrites the current record. If taken
    // passes and now is refused, set(kept) brings back the device's own current settings while the
    // capture copy keeps taken.
    const Config kept = get();
    if (const char* field = breach(taken)) {
        refuse(true, field);
    } else {
        set(taken);
        family.take_demo_capture();
    }
    if (const char* field = breach(now)) {
        refuse(false, field);
        set(kept);
    } else {
        set(now);
    }
}

// The parts of the device section in file order: a read that stops in one
// loses it and every later one.
enum class device_part {
    // The numbers carry the file order: import_class counts from the part reached up to end_key,
    // so a part added to the section needs its place here too.
    transitions = 1,
    trigger_settings,
    annotations,
    scripts,
    trigger_steps,
    configurations,
    end_key,
};

} // namespace

QDataStream& Workspace_device::export_class(QDataStream& stream) const
{
    // import_class reads these fields back with the same widths: 8 bits for the type, 16 for the
    // model, 64 for the channel count. Changing a width here makes the files already written
    // unreadable.
    stream << device_section_version << device_start_key << static_cast<qint8>(_type)
           << static_cast<qint16>(_model) << static_cast<qint64>(_channels_count);
    // The transitions write themselves in slices; what follows is small and
    // read under the locks of its parts, which are not held while the
    // stream waits.
    stream << _trs_manager;
    workspace_file::write_through_memory(stream, [this](QDataStream& out) { export_settings(out); });
    return stream;
}

// Writes what follows the transitions, in the order import_class reads it. There are no tags
// between the parts, so moving one shifts everything behind it.
void Workspace_device::export_settings(QDataStream& stream) const
{
    TriggerSet set_a;
    TriggerSet set_b;
    {
        QMutexLocker lock(&_mutex);
        set_a = _trigger_set_a;
        set_b = _trigger_set_b;
    }
    stream << set_a << set_b;
    stream << _annotations;
    stream << *_script_manager;
    stream << static_cast<qint8>(get_trigger_mode() ? 1 : 0);
    // One byte vector per trigger list; import_class reads exactly two, for _triggers[0] and
    // _triggers[1].
    for (const vnt_core* slot : _triggers) {
        byte_vector steps;
        slot->serialize(steps);
        stream << steps;
    }

    // A type without a case leaves both vectors empty, and they are still written, so the end key
    // keeps its place.
    byte_vector current;
    byte_vector capture;
    switch (_type) {
    case hw::device_t::kt:
        kt::serialize(get_kt_config(), current);
        kt::serialize(get_kt_capture_config(), capture);
        break;
    case hw::device_t::rm3x:
        rm3::serialize(get_rm3x_config(), current);
        rm3::serialize(get_rm3x_capture_config(), capture);
        break;
    case hw::device_t::vt7g:
        vt7g::serialize(get_vt7g_config(), current);
        vt7g::serialize(get_vt7g_capture_config(), capture);
        break;
    case hw::device_t::pa:
        get_pa2_config().serialize(current);
        get_pa2_capture_config().serialize(capture);
        break;
    case hw::device_t::rm5x:
        rm5::serialize(get_rm5x_config(), current);
        rm5::serialize(get_rm5x_capture_config(), capture);
        break;
    case hw::device_t::pe6:
        pe6::serialize(get_pe6_config(), current);
        pe6::serialize(get_pe6_capture_config(), capture);
        break;
    default:
        break;
    }
    stream << current << capture;
    stream << device_end_key;
}

QString Workspace_device::refused_settings_text(bool capture_record, const char* field)
{
    return (capture_record ? tr("Settings of the last capture (%1 out of the device's range)")
                           : tr("Device settings (%1 out of the device's range)"))
        .arg(QLatin1String(field));
}

QString Workspace_device::over_cap_text(const QString& what, std::size_t count, std::size_t cap)
{
    return tr("%1: %2 in the file, more than a workspace holds (%3)").arg(what).arg(count).arg(cap);
}

// Turns the load report into one line of text per kind of loss; a count of zero adds none, so an
// empty list means that none of these losses occurred. Left-out markers and time blocks are the
// last ones in the file: with 12 in the file and 2 left out, the text says the last 2 of the 12.
QStringList Workspace_device::annotation_losses(const annotations::load_report& report)
{
    QStringList losses;
    if (report.markers_left_out != 0) {
        losses << tr("Markers: the last %1 of the %2 in the file, past the %3 a workspace holds besides the "
                     "trigger and log markers")
                      .arg(report.markers_left_out)
                      .arg(report.markers_in_stream)
                      .arg(annotations::manager::max_ordinary_markers);
    }
    if (report.timeblocks_left_out != 0) {
        losses << tr("Time blocks: the last %1 of the %2 in the file, past the %3 a workspace holds")
                      .arg(report.timeblocks_left_out)
                      .arg(report.timeblocks_in_stream)
                      .arg(annotations::manager::max_timeblocks);
    }
    if (report.timeblocks_on_left_out_markers != 0) {
        losses << tr("Time blocks: %1 bound to markers left out").arg(report.timeblocks_on_left_out_markers);
    }
    if (report.timeblocks_on_shared_marker_ids != 0) {
        losses << tr("Time blocks: %1 bound to a marker id that several markers of the file share")
                      .arg(report.timeblocks_on_shared_marker_ids);
    }
    if (report.unknown_measures != 0) {
        losses << tr("Measures: %1 of a kind this version does not compute").arg(report.unknown_measures);
    }
    if (report.repeated_measures != 0) {
        losses << tr("Measures: %1 of a kind their time block lists twice").arg(report.repeated_measures);
    }
    if (report.measures_past_limit != 0) {
        losses << tr("Measures: %1 past the %2 a time block lists")
                      .arg(report.measures_past_limit)
                      .arg(annotations::tb_manager::max_stored_measures);
    }
    return losses;
}

// Reads the section in the order export_class wrote it and moves reached forward as parts are
// taken. Each part is applied as it is read, so an exception leaves the earlier parts in place;
// the parts from reached on are added to _import_losses and the exception goes on to the caller.
QDataStream& Workspace_device::import_class(QDataStream& stream)
{
    _import_losses.clear();
    device_part reached = device_part::transitions;
    std::size_t whole_channels = 0;
    // Names what a read that stopped in `reached` has lost, for the user.
    const auto note_lost_parts = [&] {
        // A read that stops in trigger_steps, for example, names the trigger steps and the device
        // settings. The walk ends before end_key, since no data is lost with it.
        for (int part = static_cast<int>(reached); part < static_cast<int>(device_part::end_key); ++part) {
            switch (static_cast<device_part>(part)) {
            case device_part::transitions:
                // With 3 channels read whole on an 8-channel device, the text names channels 4 to
                // 8, counted from 1.
                _import_losses << (whole_channels == 0 ? tr("Captured signals")
                                                       : tr("Captured signals of channels %1 to %2")
                                                             .arg(whole_channels + 1)
                                                             .arg(_channels_count));
                break;
            case device_part::trigger_settings:
                _import_losses << tr("Trigger settings");
                break;
            case device_part::annotations:
                _import_losses << tr("Markers and time blocks");
                break;
            case device_part::scripts:
                // The manager's lists tell whether some scripts had been read before the stop; if
                // all three are empty, all the scripts count as lost.
                _import_losses << (_script_manager->get_decoders().empty() &&
                                           _script_manager->get_builders().empty() &&
                                           _script_manager->get_oci_builders().empty()
                                       ? tr("Scripts")
                                       : tr("The remaining scripts"));
                break;
            case device_part::trigger_steps:
                _import_losses << tr("Trigger steps");
                break;
            case device_part::configurations:
                _import_losses << tr("Device settings");
                break;
            case device_part::end_key:
                break;
            }
        }
    };
    try {
        qint32 version = 0;
        stream >> version;
        if (version != device_section_version && version != device_section_version_2) {
            // What follows cannot be read as this section: the load reports it.
            device_section_error("error version while importing workspace_device");
        }
        qint64 key = 0;
        stream >> key;
        if (key != device_start_key) {
            qWarning().noquote() << "wrong key start of data";
        }

        // The part was built for the serial number of the file header: its
        // core, pipeline and editor are sized from it, so the section must
        // name the same device.
        qint8 type = 0;
        qint16 model = 0;
        qint64 channels = 0;
        stream >> type >> model >> channels;
        // QDataStream keeps its first error status, so this one check covers every read since the
        // version. Without it, a short file would be compared by the zeroes left in the fields and
        // reported as another device.
        if (stream.status() != QDataStream::Ok) {
            device_section_error("device section cut short");
        }
        // The cast through the unsigned type undoes the narrowing on export: a type value of 200
        // is written as -56 and must come back as 200, not as a negative enum value. A version-2
        // section is refused for pe6 whatever its other fields say.
        if (static_cast<hw::device_t>(static_cast<std::uint8_t>(type)) != _type ||
            static_cast<hw::model_t>(static_cast<std::uint16_t>(model)) != _model ||
            channels != _channels_count ||
            (version == device_section_version_2 && _type == hw::device_t::pe6)) {
            device_section_error("device section of another device than the serial number's");
        }

        // A file cut short inside the transitions keeps the channels read whole.
        _trs_manager.load_whole_channels(stream, whole_channels);
        // Moved on only after the load has returned: a throw inside it must still count the
        // transitions as lost.
        reached = device_part::trigger_settings;
        TriggerSet set_a;
        TriggerSet set_b;
        // Read into locals first, so a short stream leaves the part's own trigger settings
        // untouched. Both are needed again below for the trigger kinds.
        stream >> set_a >> set_b;
        if (stream.status() != QDataStream::Ok) {
            device_section_error("device section cut short");
        }
        {
            QMutexLocker lock(&_mutex);
            _trigger_set_a = set_a;
            _trigger_set_b = set_b;
        }
        reached = device_part::annotations;
        // What is left out is named; what follows is still in its place.
        const QStringList annotations_lost = annotation_losses(_annotations.load(stream));
        if (!annotations_lost.isEmpty()) {
            qWarning().noquote() << "annotations left out:" << annotations_lost.join(QStringLiteral("; "));
            _import_losses << annotations_lost;
        }
        if (stream.status() != QDataStream::Ok) {
            device_section_error("device section cut short");
        }

        reached = device_part::scripts;
        // A refusal is shown in a dialog at once and thrown on as a runtime_error with the same
        // text; the outer catch then adds the lost parts.
        try {
            stream >> *_script_manager;
        } catch (const std::exception& e) {
            qWarning().noquote() << "scripts refused:" << e.what();
            const QString text = tr("Error when retreiving scripts.");
            onShowErrorMessageDialog(text);
            throw std::runtime_error(text.toStdString());
        }
        _import_losses << _script_manager->skipped_on_import();

        reached = device_part::trigger_steps;
        // A version-2 section goes straight from the scripts to the trigger steps; reading a byte
        // here would shift all that follows. The trigger mode then stays as it is.
        if (version == device_section_version) {
            qint8 mode = 0;
            stream >> mode;
            set_trigger_mode(mode != 0);
        }
        try {
            byte_vector steps_a;
            byte_vector steps_b;
            // Both vectors are read before either list is changed, so a stream cut short here
            // leaves both trigger lists as they were. Each vector is then decoded from its own
            // index 0.
            stream >> steps_a >> steps_b;
            if (stream.status() != QDataStream::Ok) {
                throw std::runtime_error("trigger steps cut short");
            }
            std::size_t index = 0;
            _triggers[0]->deserialize(steps_a, index);
            index = 0;
            _triggers[1]->deserialize(steps_b, index);
        } catch (const std::exception& e) {
            qWarning().noquote() << "trigger steps refused:" << e.what();
            const QString text = tr("Error when retreiving triggers info.");
            onShowErrorMessageDialog(text);
            throw std::runtime_error(text.toStdString());
        }

        reached = device_part::configurations;
        const double capture_period = import_configurations(stream);

        // Each trigger list takes the trigger kind of its settings; a kind the
        // trigger model does not know leaves no trigger.
        const auto kind_of = [](quint8 mode) {
            return vnt::is_known_mode(mode) ? static_cast<vnt::mode_t>(mode) : vnt::mode_t::none;
        };
        _triggers[0]->mode = kind_of(set_a.mode);
        // The second list takes its kind only in a family with a second trigger set; in others its
        // mode is left as deserialize made it.
        if (_family->has_trigger_set_b()) {
            _triggers[1]->mode = kind_of(set_b.mode);
        }

        // A version-2 transitions block carries no trustworthy period: the
        // capture configuration's stands.
        if (version == device_section_version_2 && std::isfinite(capture_period) && capture_period > 0.0) {
            // The period can be a quotient: a rate of 0 gives 1.0 / 0, which is infinite, and a
            // type without a case returns 0.0. The condition stops both, and the loaded period
            // stays as it is.
            _trs_manager.set_sampling_period(capture_period);
        }

        // From here on there is nothing left to lose: a failure at the end key still throws, but
        // note_lost_parts adds no line.
        reached = device_part::end_key;
        stream >> key;
        if (stream.status() != QDataStream::Ok) {
            device_section_error("device section cut short");
        }
        if (key != device_end_key) {
            qWarning().noquote() << "wrong key end of data";
        }
    } catch (...) {
        note_lost_parts();
        throw;
    }
    return stream;
}

// Reads and decodes both records before it applies either, so a short stream or a record its
// reader refuses changes no settings. A record that decodes but breaks a device limit is another
// case: take_records skips it, notes it in _import_losses and goes on. Returns the sampling period
// of the capture copy then in force, or 0.0 for a type without a case.
double Workspace_device::import_configurations(QDataStream& stream)
{
    byte_vector current;
    byte_vector capture;
    stream >> current >> capture;
    if (stream.status() != QDataStream::Ok) {
        device_section_error("device section cut short");
    }
    // The capture copy goes in through the family's capture-start copy, so
    // that both records change the way a capture start changes them.
    QStringList& refused = _import_losses;
    switch (_type) {
    case hw::device_t::kt: {
        using index_t = std::uint64_t;
        // index_t must match the Index argument of read_family_config: the index is passed by
        // reference, and another integer type would not bind to it. It is std::uint64_t for kt and
        // rm3x and std::size_t for the other families.
        const auto read = [](kt::config& c, const byte_vector& b, index_t& i) { kt::deserialize(c, b, i); };
        const kt::config now =
            read_family_config<kt::config, index_t>(kt::config(hw::model_t{}), current, read);
        const kt::config taken =
            read_family_config<kt::config, index_t>(kt::config(hw::model_t{}), capture, read);
        take_records(
            now, taken, [this](const kt::config& c) { return kt::limit_breach(c, _model); },
            [this] { return get_kt_config(); }, [this](const kt::config& c) { set_kt_config(c); }, *_family,
            refused);
        // Read after take_records: if the file's capture record was refused, this is the rate of
        // the copy the part kept. A clk of 200000000 gives a period of 5e-9.
        return 1.0 / get_kt_capture_config().clk;
    }
    case hw::device_t::rm3x: {
        using index_t = std::uint64_t;
        const auto read = [](rm3::config& c, const byte_vector& b, index_t& i) { rm3::deserialize(c, b, i); };
        const rm3::config now = read_family_config<rm3::config, index_t>(rm3::config(), current, read);
        const rm3::config taken = read_family_config<rm3::config, index_t>(rm3::config(), capture, read);
        take_records(
            now, taken, [](const rm3::config& c) { return rm3::limit_breach(c); },
            [this] { return get_rm3x_config(); }, [this](const rm3::config& c) { set_rm3x_config(c); },
            *_family, refused);
        return _family->sampling_period();
    }
    case hw::device_t::vt7g: {
        using index_t = std::size_t;
        const auto read = [](vt7g::config& c, const byte_vector& b, index_t& i) {
            vt7g::deserialize(c, b, i);
        };
        // The reader starts from the part's own record instead of a new one, so a field it does
        // not set keeps the device's value.
        const vt7g::config now = read_family_config<vt7g::config, index_t>(get_vt7g_config(), current, read);
        const vt7g::config taken =
            read_family_config<vt7g::config, index_t>(get_vt7g_capture_config(), capture, read);
        // The views and the capture find the clock through the master group,
        // which limit_breach asks for.
        take_records(
            now, taken, [](const vt7g::config& c) { return vt7g::limit_breach(c); },
            [this] { return get_vt7g_config(); }, [this](const vt7g::config& c) { set_vt7g_config(c); },
            *_family, refused);
        return 1.0 / get_vt7g_capture_config().sampling_rate;
    }
    case hw::device_t::pa: {
        using index_t = std::size_t;
        const auto read = [](pa2::config& c, const byte_vector& b, index_t& i) { c.deserialize(b, i); };
        const pa2::config now = read_family_config<pa2::config, index_t>(pa2::config(), current, read);
        const pa2::config taken = read_family_config<pa2::config, index_t>(pa2::config(), capture, read);
        take_records(
            now, taken, [](const pa2::config& c) { return pa2::limit_breach(c); },
            [this] { return get_pa2_config(); }, [this](const pa2::config& c) { set_pa2_config(c); },
            *_family, refused);
        return 1.0 / get_pa2_capture_config().sampling_rate;
    }
    case hw::device_t::rm5x: {
        using index_t = std::size_t;
        const auto read = [](rm5::config_t& c, const byte_vector& b, index_t& i) {
            rm5::deserialize(c, b, i);
        };
        const rm5::config_t now =
            read_family_config<rm5::config_t, index_t>(get_rm5x_config(), current, read);
        const rm5::config_t taken =
            read_family_config<rm5::config_t, index_t>(get_rm5x_capture_config(), capture, read);
        take_records(
            now, taken, [](const rm5::config_t& c) { return rm5::limit_breach(c); },
            [this] { return get_rm5x_config(); }, [this](const rm5::config_t& c) { set_rm5x_config(c); },
            *_family, refused);
        return 1.0 / get_rm5x_capture_config().sample_clock.get_frequency();
    }
    case hw::device_t::pe6: {
        using index_t = std::size_t;
        const auto read = [](pe6::config_t& c, const byte_vector& b, index_t& i) {
            pe6::deserialize(c, b, i);
        };
        const pe6::config_t now = read_family_config<pe6::config_t, index_t>(get_pe6_config(), current, read);
        const pe6::config_t taken =
            read_family_config<pe6::config_t, index_t>(get_pe6_capture_config(), capture, read);
        // now goes in after taken, since taken passes through the current record on its way to the
        // capture copy; the other way round, the last capture's settings would end up as the
        // current ones.
        take_records(
            now, taken, [](const pe6::config_t& c) { return pe6::limit_breach(c); },
            [this] { return get_pe6_config(); }, [this](const pe6::config_t& c) { set_pe6_config(c); },
            *_family, refused);
        return 1.0 / get_pe6_capture_config().sample_clock.get_frequency();
    }
    default:
        // There is no configuration to take: both vectors have still been read from the stream,
        // and 0.0 makes import_class keep its period.
        return 0.0;
    }
}

QDataStream& operator<<(QDataStream& stream, const Workspace_device& device)
{
    return device.export_class(stream);
}

// Throws on a section it cannot read, where stream operators often only set the stream's status;
// the caller has to be ready to catch.
QDataStream& operator>>(QDataStream& stream, Workspace_device& device)
{
    return device.import_class(stream);
}
