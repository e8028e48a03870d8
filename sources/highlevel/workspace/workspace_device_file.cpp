// The device section of the workspace file: the bound device, the captured
// transitions, both trigger settings, the annotations, the scripts, the
// trigger mode, both trigger-step lists and the family's two configurations.

#include "highlevel/workspace/workspace_device.h"

#include "features/varnet/vnt_core.h"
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

constexpr qint32 device_section_version = 3;
constexpr qint32 device_section_version_2 = 2;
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
    Index index = 0;
    try {
        read(start, bytes, index);
    } catch (const std::exception& e) {
        qWarning().noquote() << "configuration refused:" << e.what();
        throw std::runtime_error("invalid configuration");
    }
    return start;
}

} // namespace

QDataStream& Workspace_device::export_class(QDataStream& stream) const
{
    stream << device_section_version << device_start_key << static_cast<qint8>(_type)
           << static_cast<qint16>(_model) << static_cast<qint64>(_channels_count);
    stream << _trs_manager;
    {
        QMutexLocker lock(&_mutex);
        stream << _trigger_set_a << _trigger_set_b;
    }
    stream << _annotations;
    stream << *_script_manager;
    stream << static_cast<qint8>(get_trigger_mode() ? 1 : 0);
    for (const vnt_core* slot : _triggers) {
        byte_vector steps;
        slot->serialize(steps);
        stream << steps;
    }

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
    return stream;
}

QDataStream& Workspace_device::import_class(QDataStream& stream)
{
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
    // core, pipeline and editor are sized from it, so the section must name
    // the same device.
    qint8 type = 0;
    qint16 model = 0;
    qint64 channels = 0;
    stream >> type >> model >> channels;
    if (stream.status() != QDataStream::Ok) {
        device_section_error("device section cut short");
    }
    if (static_cast<hw::device_t>(static_cast<std::uint8_t>(type)) != _type ||
        static_cast<hw::model_t>(static_cast<std::uint16_t>(model)) != _model ||
        channels != _channels_count || (version == device_section_version_2 && _type == hw::device_t::pe6)) {
        device_section_error("device section of another device than the serial number's");
    }

    stream >> _trs_manager;
    TriggerSet set_a;
    TriggerSet set_b;
    stream >> set_a >> set_b;
    stream >> _annotations;
    if (stream.status() != QDataStream::Ok) {
        device_section_error("device section cut short");
    }
    {
        QMutexLocker lock(&_mutex);
        _trigger_set_a = set_a;
        _trigger_set_b = set_b;
    }

    try {
        stream >> *_script_manager;
    } catch (const std::exception& e) {
        qWarning().noquote() << "scripts refused:" << e.what();
        const QString text = tr("Error when retreiving scripts.");
        onShowErrorMessageDialog(text);
        throw std::runtime_error(text.toStdString());
    }

    if (version == device_section_version) {
        qint8 mode = 0;
        stream >> mode;
        set_trigger_mode(mode != 0);
    }

    try {
        byte_vector steps_a;
        byte_vector steps_b;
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

    byte_vector current;
    byte_vector capture;
    stream >> current >> capture;
    if (stream.status() != QDataStream::Ok) {
        device_section_error("device section cut short");
    }
    // The capture copy goes in through the family's capture-start copy, so
    // that both records change the way a capture start changes them.
    double capture_period = 0.0;
    switch (_type) {
    case hw::device_t::kt: {
        using index_t = std::uint64_t;
        const auto read = [](kt::config& c, const byte_vector& b, index_t& i) { kt::deserialize(c, b, i); };
        const kt::config now =
            read_family_config<kt::config, index_t>(kt::config(hw::model_t{}), current, read);
        const kt::config taken =
            read_family_config<kt::config, index_t>(kt::config(hw::model_t{}), capture, read);
        set_kt_config(taken);
        _family->take_demo_capture();
        set_kt_config(now);
        capture_period = 1.0 / taken.clk;
        break;
    }
    case hw::device_t::rm3x: {
        using index_t = std::uint64_t;
        const auto read = [](rm3::config& c, const byte_vector& b, index_t& i) { rm3::deserialize(c, b, i); };
        const rm3::config now = read_family_config<rm3::config, index_t>(rm3::config(), current, read);
        const rm3::config taken = read_family_config<rm3::config, index_t>(rm3::config(), capture, read);
        set_rm3x_config(taken);
        _family->take_demo_capture();
        set_rm3x_config(now);
        capture_period = _family->sampling_period();
        break;
    }
    case hw::device_t::vt7g: {
        using index_t = std::size_t;
        const auto read = [](vt7g::config& c, const byte_vector& b, index_t& i) {
            vt7g::deserialize(c, b, i);
        };
        const vt7g::config now = read_family_config<vt7g::config, index_t>(get_vt7g_config(), current, read);
        const vt7g::config taken =
            read_family_config<vt7g::config, index_t>(get_vt7g_capture_config(), capture, read);
        // The views and the capture find the clock through the master group.
        for (const vt7g::config* record : {&now, &taken}) {
            try {
                record->master_group_number();
            } catch (const std::out_of_range&) {
                device_section_error("configuration without a master group");
            }
        }
        set_vt7g_config(taken);
        _family->take_demo_capture();
        set_vt7g_config(now);
        capture_period = 1.0 / taken.sampling_rate;
        break;
    }
    case hw::device_t::pa: {
        using index_t = std::size_t;
        const auto read = [](pa2::config& c, const byte_vector& b, index_t& i) { c.deserialize(b, i); };
        const pa2::config now = read_family_config<pa2::config, index_t>(pa2::config(), current, read);
        const pa2::config taken = read_family_config<pa2::config, index_t>(pa2::config(), capture, read);
        set_pa2_config(taken);
        _family->take_demo_capture();
        set_pa2_config(now);
        capture_period = 1.0 / taken.sampling_rate;
        break;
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
        set_rm5x_config(taken);
        _family->take_demo_capture();
        set_rm5x_config(now);
        capture_period = 1.0 / taken.sample_clock.get_frequency();
        break;
    }
    case hw::device_t::pe6: {
        using index_t = std::size_t;
        const auto read = [](pe6::config_t& c, const byte_vector& b, index_t& i) {
            pe6::deserialize(c, b, i);
        };
        const pe6::config_t now = read_family_config<pe6::config_t, index_t>(get_pe6_config(), current, read);
        const pe6::config_t taken =
            read_family_config<pe6::config_t, index_t>(get_pe6_capture_config(), capture, read);
        set_pe6_config(taken);
        _family->take_demo_capture();
        set_pe6_config(now);
        capture_period = 1.0 / taken.sample_clock.get_frequency();
        break;
    }
    default:
        break;
    }

    // Each trigger list takes the trigger kind of its settings; a kind the
    // trigger model does not know leaves no trigger.
    const auto kind_of = [](quint8 mode) {
        return vnt::is_known_mode(mode) ? static_cast<vnt::mode_t>(mode) : vnt::mode_t::none;
    };
    _triggers[0]->mode = kind_of(set_a.mode);
    if (_family->has_trigger_set_b()) {
        _triggers[1]->mode = kind_of(set_b.mode);
    }

    // A version-2 transitions block carries no trustworthy period: the
    // capture configuration's stands.
    if (version == device_section_version_2 && std::isfinite(capture_period) && capture_period > 0.0) {
        _trs_manager.set_sampling_period(capture_period);
    }

    stream >> key;
    if (stream.status() != QDataStream::Ok) {
        device_section_error("device section cut short");
    }
    if (key != device_end_key) {
        qWarning().noquote() << "wrong key end of data";
    }
    return stream;
}

QDataStream& operator<<(QDataStream& stream, const Workspace_device& device)
{
    return device.export_class(stream);
}

QDataStream& operator>>(QDataStream& stream, Workspace_device& device)
{
    return device.import_class(stream);
}
