/*
 * Answers queries about a workspace's device and keeps its trigger settings. Sampling figures,
 * progress and extra info lines are forwarded to the object in _family, while the is_hw_ query
 * methods compare the state in _hw_status with fixed lists. The serial number and both trigger
 * sets are read and written here under _mutex, whereas the trigger mode is an atomic store that
 * takes no lock. The type, channel count and serial number getters assert that _type is set, so a
 * device must be assigned before they are called.
 */
#include "highlevel/workspace/workspace_device.h"

#include "features/varnet/vnt_mode.h"
#include "hw/drivers/driver-rmxg/vt7g_capabilities.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/kt/kt_capabilities.h"
#include "hw/kt/kt_config.h"
#include "hw/status.h"
#include "vel_cpp/utils/vel_assert.h"

#include <QMutexLocker>

#include <algorithm>
#include <stdexcept>
#include <string_view>

// Compares the start of the serial with each prefix in table order. A serial shorter than a prefix
// simply fails to match, and one that matches no row, the empty string included, gives 0, so
// callers must be ready for a zero channel count.
std::int64_t Workspace_device::channels_from_serial(const std::string& serial)
{
    struct row
    {
        std::string_view prefix;
        std::int64_t channels;
    };
    // First match wins; the KT family code also covers the PE6 part number.
    static constexpr row rows[] = {
        {hw::part_number::rm5_prefix, 9}, {hw::part_number::rm3_prefix, 9}, {hw::part_number::kt_family, 4},
        {hw::part_number::vt7l, 18},      {hw::part_number::vt7m, 36},      {hw::part_number::vt7h, 54},
        {hw::part_number::pa2, 4},        {hw::part_number::pe6, 4},
    };
    for (const row& r : rows) {
        if (serial.compare(0, r.prefix.size(), r.prefix) == 0) {
            return r.channels;
        }
    }
    return 0;
}

// There is no default case: a value without a case of its own falls out of the switch and gives a
// null QString.
QString Workspace_device::model_name(hw::model_t model)
{
    switch (model) {
    case hw::model_t::kt1:
        return QStringLiteral("KT1");
    case hw::model_t::kt2:
        return QStringLiteral("KT2");
    case hw::model_t::kt3:
        return QStringLiteral("KT3");
    case hw::model_t::kt4:
        return QStringLiteral("KT4");
    case hw::model_t::pa2:
        return QStringLiteral("PA2");
    case hw::model_t::pe6:
        return QStringLiteral("PE6");
    case hw::model_t::mirrow:
        return QStringLiteral("MirRow");
    case hw::model_t::rm3:
        return QStringLiteral("RM3");
    case hw::model_t::rm3i:
        return QStringLiteral("RM3i");
    case hw::model_t::rm5:
        return QStringLiteral("RM5");
    case hw::model_t::rm5i:
        return QStringLiteral("RM5i");
    case hw::model_t::vt7l:
        return QStringLiteral("VT7L");
    case hw::model_t::vt7m:
        return QStringLiteral("VT7M");
    case hw::model_t::vt7h:
        return QStringLiteral("VT7H");
    }
    return {};
}

hw::device_t Workspace_device::get_type() const
{
    VEL_ASSERT(_type != hw::device_t::none);
    return _type;
}

std::int64_t Workspace_device::get_channels_count() const
{
    VEL_ASSERT(_type != hw::device_t::none);
    return _channels_count;
}

std::string Workspace_device::get_serial_number() const
{
    VEL_ASSERT(_type != hw::device_t::none);
    // A start may switch the workspace to another device while the status
    // thread reads it.
    QMutexLocker lock(&_mutex);
    return _serial_number;
}

// Looks for the marker anywhere in the serial, not just at its start. The search runs on the copy
// that get_serial_number() returns, so _mutex is already released by then.
bool Workspace_device::is_demo() const
{
    return get_serial_number().find("DEMO") != std::string::npos;
}

// The model and serial lines come first, then whatever the family adds. Joining puts newlines only
// between lines, so the text has no trailing one.
QString Workspace_device::get_device_info_text() const
{
    QStringList lines{tr("Device model: %1").arg(get_model_name()),
                      tr("Device Serial Number: %1").arg(QString::fromStdString(get_serial_number()))};
    lines += _family->info_lines();
    return lines.join(QLatin1Char('\n'));
}

double Workspace_device::get_sampling_period() const
{
    return _family->sampling_period();
}

qint64 Workspace_device::get_samples_count() const
{
    return _family->samples_count();
}

bool Workspace_device::get_external_clock_mode() const
{
    return _family->external_clock_mode();
}

std::uint8_t Workspace_device::get_progress() const
{
    return _family->progress();
}

namespace {

bool state_in(const hw::status& status, std::initializer_list<hw::state_t> states)
{
    // The state is read once and that one value is tested against the whole list, so a change on
    // another thread cannot give a mixed answer. Two separate is_hw_ calls may still see different
    // states.
    const auto state = static_cast<hw::state_t>(status.get().state);
    return std::find(states.begin(), states.end(), state) != states.end();
}

} // namespace

bool Workspace_device::is_hw_ready() const
{
    return state_in(*_hw_status, {hw::state_t::idle});
}

bool Workspace_device::is_hw_waiting_trigger() const
{
    return state_in(*_hw_status, {hw::state_t::waiting_trigger});
}

bool Workspace_device::is_hw_triggered() const
{
    return state_in(*_hw_status, {hw::state_t::triggered});
}

bool Workspace_device::is_hw_downloading() const
{
    return state_in(*_hw_status, {hw::state_t::downloading});
}

// The idle, waiting, triggered and downloading states are left out because the methods above
// report them. A state added to the enumeration must be put in one of these lists, or every query
// answers false for it.
bool Workspace_device::is_hw_other_state() const
{
    using s = hw::state_t;
    return state_in(*_hw_status, {s::unknown_error, s::preparing, s::aborting, s::uploading, s::streaming,
                                  s::generating, s::updating_firmware});
}

// Any slot other than 1, negative ones included, falls back to the first trigger, so the index is
// 0 or 1 whatever the caller passes.
vnt_core& Workspace_device::get_trigger(int slot)
{
    return *_triggers[slot == 1 ? 1 : 0];
}

// Gives the channel at which the master core's triggers begin. Group numbers start at 100, so
// master group 100 gives 0 and 102 gives twice channels_per_core. Other device types always start
// at 0.
int Workspace_device::trigger_first_channel() const
{
    if (_type != hw::device_t::vt7g) {
        return 0;
    }
    constexpr std::uint32_t first_group = 100;
    try {
        const std::uint32_t group = get_vt7g_config().master_group_number();
        return static_cast<int>((group - first_group) * vt7g::capabilities::channels_per_core);
    } catch (const std::out_of_range&) {
        return 0; // no master entry: the first group stands in
    }
}

// Turns a device channel into one relative to the trigger's first channel. On a KT, the odd
// channel of an active differential pair has no trigger of its own and gives -1: channel 3 belongs
// to pair 1, so it is refused when diff_pair[1] is set and the model offers that pair, while
// channel 2 stays 2.
int Workspace_device::trigger_channel(int channel) const
{
    if (_type == hw::device_t::kt && channel >= 0 && channel % 2 == 1) {
        const auto pair = static_cast<std::size_t>(channel / 2);
        const kt::config config = get_kt_config();
        // The size test has to stay first, as it keeps a pair beyond the array from being used as
        // an index.
        if (pair < config.diff_pair.size() && config.diff_pair[pair] != 0 &&
            kt::caps_factory(_model).diff_pair_available[pair]) {
            return -1;
        }
    }
    return channel - trigger_first_channel();
}

// Slot 1 is stored only if the family has a second trigger set; otherwise, and for any other slot,
// the call is silently dropped. get_trigger_set() applies the same test and returns a default set
// in those cases.
void Workspace_device::set_trigger_set(const TriggerSet& set, int slot)
{
    QMutexLocker lock(&_mutex);
    if (slot == 0) {
        _trigger_set_a = set;
    } else if (slot == 1 && _family->has_trigger_set_b()) {
        _trigger_set_b = set;
    }
}

TriggerSet Workspace_device::get_trigger_set(int slot) const
{
    QMutexLocker lock(&_mutex);
    if (slot == 0) {
        return _trigger_set_a;
    }
    if (slot == 1 && _family->has_trigger_set_b()) {
        return _trigger_set_b;
    }
    return TriggerSet();
}

void Workspace_device::set_trigger_mode(bool normal_mode)
{
    _trigger_mode.store(normal_mode ? hw::trigger_mode_t::normal : hw::trigger_mode_t::single,
                        std::memory_order_seq_cst);
}

void Workspace_device::set_first_stage(bool first)
{
    _first_stage = first;
}

// Places nothing when both trigger sets have mode none. The inner block releases _mutex before the
// markers are touched, so the lock is never held during that call.
void Workspace_device::add_trigger_marker(qint64 sample)
{
    constexpr auto no_trigger = static_cast<quint8>(vnt::mode_t::none);
    {
        QMutexLocker lock(&_mutex);
        if (_trigger_set_a.mode == no_trigger && _trigger_set_b.mode == no_trigger) {
            return;
        }
    }
    // A trigger marker may lie beyond the samples captured so far, never
    // before the first one.
    _annotations.get_markers().place_trigger_marker(std::max<qint64>(sample, 0));
}
