/*
 * Saves a TriggerSet as a version 3 record and loads versions 3 and 2. Each step travels as a
 * block of its own, a 64-bit byte count followed by the bytes, and the reader checks that count
 * before using it. Failures take two ways: a stream that ends early is reported by its status
 * alone, while content that cannot be right throws through record_stream::refuse.
 */
#include "global/workspace_settings/trigger_set.h"

#include "features/varnet/vnt_mode.h"
#include "global/workspace_settings/record_stream.h"

#include <QtGlobal>

namespace {

// A step is 151 bytes; anything much longer is not a step.
constexpr qint64 largest_step_block = 4096;

void write_step(QDataStream& out, const vnt::step_t& step)
{
    std::vector<std::uint8_t> bytes;
    step.serialize(bytes);
    out << qint64(bytes.size());
    for (std::uint8_t b : bytes) {
        out << qint8(b);
    }
}

// False when the stream ended inside the block (the stream says why).
bool read_step(QDataStream& in, vnt::step_t& step)
{
    qint64 size = 0;
    in >> size;
    if (!record_stream::ok(in)) {
        return false;
    }
    // The bound is checked before the buffer is allocated, so a damaged count cannot ask for a
    // huge amount of memory.
    if (size < 0 || size > largest_step_block) {
        record_stream::refuse(in, QStringLiteral("trigger step block of %1 bytes").arg(size));
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size), 0);
    for (std::uint8_t& b : bytes) {
        qint8 value = 0;
        in >> value;
        // The bytes travel as signed values; the cast restores them, so 255 is written as -1 and
        // read back as 255.
        b = static_cast<std::uint8_t>(value);
    }
    if (!record_stream::ok(in)) {
        return false;
    }
    std::size_t index = 0;
    try {
        step = vnt::step_t::deserialize(bytes.data(), bytes.size(), index);
    } catch (const std::exception& e) {
        // An exception from the step's own decoder is passed on as a refusal, so that the stream
        // is marked corrupt as well.
        record_stream::refuse(in,
                              QStringLiteral("trigger step block: %1").arg(QString::fromStdString(e.what())));
    }
    return true;
}

// Version 2 numbered the modes from 1.
quint8 mode_from_version_2(quint8 mode)
{
    // Subtracting one is not enough for the first two modes, which also swap: 1 stays 1 and 2
    // becomes 0. Modes 3 to 11 move to 2 to 10, and anything else, 0 included, becomes none.
    if (mode == 1) {
        return 1;
    }
    if (mode == 2) {
        return 0;
    }
    if (mode >= 3 && mode <= 11) {
        return static_cast<quint8>(mode - 1);
    }
    return static_cast<quint8>(vnt::mode_t::none);
}

} // namespace

// The constructor relies on this function to give the plain members their first values, so a new
// member must be set here too.
void TriggerSet::setDefaults()
{
    mode = static_cast<quint8>(vnt::mode_t::none);
    channel = 0;
    channel_value = 0;
    step = vnt::step_t();
    step.t_max = 0.001;
    step.t_min = 0;
    step.no_min = false;
    step.no_max = false;
    step.is_delay = false;
    steps.clear();
    bus = -1;
    bus_value.clear();
    center_on_trigger = true;
    fit_from_trigger = false;
}

QDataStream& operator<<(QDataStream& out, const TriggerSet& set)
{
    // The reader takes the fields in exactly this order, with channel_value between mode and
    // channel. A changed layout needs a new version number.
    out << qint8(3) << qint8(set.mode) << set.channel_value << qint8(set.channel);
    write_step(out, set.step);
    out << qint32(set.steps.size());
    for (const vnt::step_t& step : set.steps) {
        write_step(out, step);
    }
    out << set.bus << set.bus_value << set.center_on_trigger << set.fit_from_trigger;
    return out;
}

QDataStream& operator>>(QDataStream& in, TriggerSet& set)
{
    qint8 version = 0;
    in >> version;
    if (!record_stream::ok(in)) {
        return in;
    }
    if (version != 3 && version != 2) {
        qWarning("error version while importing TriggerSet");
        record_stream::refuse(in, QStringLiteral("error version while importing TriggerSet"));
    }
    qint8 mode = 0;
    qint8 channel = 0;
    in >> mode >> set.channel_value >> channel;
    if (version == 3 && !vnt::is_known_mode(quint8(mode))) {
        record_stream::refuse(in, QStringLiteral("unknown trigger mode %1 in TriggerSet").arg(quint8(mode)));
    }
    set.mode = version == 2 ? mode_from_version_2(quint8(mode)) : quint8(mode);
    set.channel = quint8(channel);
    // On an early end the fields read so far have already replaced those in set, so the caller
    // must check the stream's status before using it.
    if (!read_step(in, set.step)) {
        return in;
    }
    qint32 count = 0;
    in >> count;
    if (count < 0) {
        record_stream::refuse(in, QStringLiteral("trigger step list of %1 steps").arg(count));
    }
    set.steps.clear();
    // No memory is reserved for count, and the loop ends at the first step that cannot be read, so
    // an inflated count stops where the data does.
    for (qint32 k = 0; k < count; ++k) {
        vnt::step_t step;
        if (!read_step(in, step)) {
            return in;
        }
        set.steps.push_back(step);
    }
    in >> set.bus >> set.bus_value >> set.center_on_trigger >> set.fit_from_trigger;
    return in;
}
