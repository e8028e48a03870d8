// What the display part answers about channels: names, number texts, the KT
// differential pairs, the channels usable under a configuration and the
// channels the last capture's configuration makes unusable.

#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/kt/kt_config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"

#include <stdexcept>

namespace {

// A group is two banks of nine channels, so the group size must stay twice the bank size. Channel
// 31 lies in group 31 / 18 = 1 at position 13, which is bank 13 / 9 = 1, place 13 % 9 = 4.
constexpr trs::ich vt7g_group_channels = 18;
constexpr trs::ich vt7g_bank_channels = 9;

// The master group samples on an external clock; a configuration without a
// master has none.
bool vt7g_external_clock(const vt7g::config& config, vt7g::state_clk_source_t* source = nullptr)
{
    try {
        const vt7g::group_t& master = config.group(static_cast<int>(config.master_group_number()));
        // The source is written only once the master has been found. Without a master the caller's
        // variable keeps the value it came with.
        if (source != nullptr) {
            *source = master.state_clk_source;
        }
        return master.state_clk_mode != vt7g::state_clk_mode_t::internal;
    } catch (const std::out_of_range&) {
        return false;
    }
}

// Channels of group k (channels 18k to 18k + 17) under the filter: the second
// mode byte of a channel is its I/O mode (0 input, 1 output, 2 both); while
// the master samples on an external clock, the ninth channel of each bank is
// the clock input.
void append_vt7g_group(const vt7g::config& config, std::size_t k, int filter, trs::ich channels_count,
                       QList<trs::ich>& out)
{
    // Groups are numbered from 100 in the configuration, so k = 1 looks up group 101.
    const vt7g::group_t& group = config.group(static_cast<int>(100 + k));
    const bool external_clock = vt7g_external_clock(config);
    for (trs::ich in_group = 0; in_group < vt7g_group_channels; ++in_group) {
        const trs::ich channel = k * vt7g_group_channels + in_group;
        // The device may have fewer channels than its groups could hold. With a count of 20, group
        // 1 yields channels 18 and 19 at most.
        if (channel >= channels_count) {
            break;
        }
        // Positions 8 and 17 are left out here, before the filter is looked at, so even the filter
        // for all channels does not list them. This holds for each group passed in, not just for
        // the master.
        if (external_clock && in_group % vt7g_bank_channels == vt7g_bank_channels - 1) {
            continue;
        }
        const std::uint8_t mode =
            group.banks.at(in_group / vt7g_bank_channels).mode_b.at(in_group % vt7g_bank_channels);
        // Mode 2 passes both the input and the output filter. A mode above 2 passes only when all
        // channels are asked for.
        const bool wanted = (filter == Workspace_UI::inputs && (mode == 0 || mode == 2)) ||
                            (filter == Workspace_UI::outputs && (mode == 1 || mode == 2)) ||
                            filter == Workspace_UI::all;
        if (wanted) {
            out.append(channel);
        }
    }
}

// Lists 0 to count - 1 in ascending order without left_out. A count of 10 with 8 left out gives 0
// to 7 and 9.
QList<trs::ich> first_channels(trs::ich count, trs::ich left_out = trs::no_channel)
{
    QList<trs::ich> channels;
    for (trs::ich channel = 0; channel < count; ++channel) {
        if (channel != left_out) {
            channels.append(channel);
        }
    }
    return channels;
}

} // namespace

// Channels count from 0 while the texts count from 1. The pairing comes from the capture
// configuration, so the text fits the captured data and not a setting changed since. Without a
// device the text is empty, which get_default_ch_name relies on.
QString Workspace_UI::get_ch_number_text(trs::ich channel) const
{
    const QString plain = QString::number(channel + 1);
    switch (device().get_type()) {
    case hw::device_t::kt: {
        // Both channels of a differential pair get the same text: channels 2 and 3 are pair 1,
        // whose first number is 2 * 1 + 1 = 3, so both read "3/4". The size test has to come
        // before the element is read, since channels past the last pair also arrive here.
        const std::size_t pair = channel / 2;
        const kt::config config = device().get_kt_capture_config();
        if (pair < config.diff_pair.size() && config.diff_pair[pair] != 0) {
            const trs::ich first = 2 * pair + 1;
            return QStringLiteral("%1/%2").arg(first).arg(first + 1);
        }
        return plain;
    }
    case hw::device_t::rm3x:
    case hw::device_t::pa:
    case hw::device_t::rm5x:
    case hw::device_t::pe6:
        return plain;
    case hw::device_t::vt7g:
        // The letter names the bank across all groups and the digit the place in it. Channel 31
        // gives 31 / 9 = 3, the letter D, and 31 % 9 + 1 = 5, so the text is "D5".
        return QString(QChar(static_cast<char16_t>(u'A' + channel / vt7g_bank_channels))) +
               QString::number(channel % vt7g_bank_channels + 1);
    case hw::device_t::none:
        break;
    }
    return {};
}

// Tries the names from special to general: no name for channels the model does not label, then the
// port that feeds the channel in the capture configuration, then "CH" with the number text.
QString Workspace_UI::get_default_ch_name(trs::ich channel) const
{
    const hw::model_t model = device().get_model();
    // Channel 8 still passes this test and becomes "CH 9"; only the indexes above it stay
    // nameless.
    if ((model == hw::model_t::rm3i || model == hw::model_t::rm5i) && channel > 8) {
        return {};
    }
    if (model == hw::model_t::rm3i && channel < 6) {
        // One port flag per channel 1 to 6: the channel is fed by its
        // industrial transceiver instead of the logic input.
        const rm3::config config = device().get_rm3x_capture_config();
        // The flag and the port name share the channel as index, so the order of the names must
        // follow the order of the channels.
        if (config.input_termination.at(channel)) {
            const char* const ports[] = {QT_TR_NOOP("LIN"),       QT_TR_NOOP("RS232 Rx2"),
                                         QT_TR_NOOP("RS232 Rx1"), QT_TR_NOOP("RS485 2"),
                                         QT_TR_NOOP("RS485 1"),   QT_TR_NOOP("CAN")};
            // QT_TR_NOOP only marks the texts for translation, so the lookup happens here, in the
            // language set at the time of the call.
            return tr(ports[channel]);
        }
    }
    if (model == hw::model_t::rm5i && channel < 6) {
        struct port
        {
            unsigned bit;
            const char* name;
        };
        // Bits 3 and 4 are crossed: they feed channels 4 and 3.
        static const port ports[] = {{0, QT_TR_NOOP("CAN")},       {1, QT_TR_NOOP("RS485 1")},
                                     {2, QT_TR_NOOP("RS485 2")},   {4, QT_TR_NOOP("RS232 Rx1")},
                                     {3, QT_TR_NOOP("RS232 Rx2")}, {5, QT_TR_NOOP("LIN")}};
        const rm5::config_t config = device().get_rm5x_capture_config();
        // The table is indexed by channel and yields the bit to test. With inputs = 0x10 only bit
        // 4 is set; channel 3 has bit 4 in its row and becomes "RS232 Rx1", while channel 4 tests
        // bit 3 and falls through to "CH 5".
        if ((config.inputs >> ports[channel].bit) & 1u) {
            return tr(ports[channel].name);
        }
    }
    const QString number = get_ch_number_text(channel);
    return number.isEmpty() ? QString() : tr("CH %1").arg(number);
}

// Returns the first channel of the pair for both of its members, so channel 0 is answered with 0
// and not with 1. A caller tells the two apart by comparing the result with its own channel. Only
// kt3 (first pair) and kt4 (both pairs) can answer anything but no_channel.
trs::ich Workspace_UI::get_paired_channel(trs::ich channel) const
{
    if (device().get_type() != hw::device_t::kt) {
        return trs::no_channel;
    }
    const hw::model_t model = device().get_model();
    const bool first_pair = model == hw::model_t::kt3 || model == hw::model_t::kt4;
    const bool second_pair = model == hw::model_t::kt4;
    const kt::config config = device().get_kt_capture_config();
    if (channel < 2 && first_pair && config.diff_pair[0] != 0) {
        return 0;
    }
    if ((channel == 2 || channel == 3) && second_pair && config.diff_pair[1] != 0) {
        return 2;
    }
    return trs::no_channel;
}

// Answers from the device's configuration, not from that of the last capture, which
// is_unusable_channel uses. The result is in ascending order, and a filter that is none of the
// three known values gives an empty list.
QList<trs::ich> Workspace_UI::get_channels(int filter) const
{
    if (filter != inputs && filter != outputs && filter != all) {
        return {};
    }
    const auto count = static_cast<trs::ich>(device().get_channels_count());
    switch (device().get_type()) {
    case hw::device_t::kt: {
        // The probe modes play no part when all channels are wanted, so a channel with an unknown
        // mode is listed here but under neither of the other filters.
        if (filter == all) {
            return first_channels(count);
        }
        const kt::config config = device().get_kt_config();
        QList<trs::ich> channels;
        // Two limits apply, the device's channel count and the size of the mode array, so the
        // array is never read past its end.
        for (trs::ich channel = 0; channel < count && channel < config.probe_mode.size(); ++channel) {
            const std::uint8_t mode = config.probe_mode[channel];
            if (mode == 2 || (filter == inputs && mode == 0) || (filter == outputs && mode == 1)) {
                channels.append(channel);
            }
        }
        return channels;
    }
    case hw::device_t::rm3x:
    case hw::device_t::rm5x: {
        if (filter == outputs) {
            return {};
        }
        // Channel 8 is the clock input while the store samples on it.
        const bool clock_input = device().get_trs_manager().get_sampling_period() < 0;
        // With the clock input in use and a count of 9, channels 0 to 7 remain.
        return first_channels(count, clock_input ? 8 : trs::no_channel);
    }
    case hw::device_t::vt7g: {
        const vt7g::config config = device().get_vt7g_config();
        QList<trs::ich> channels;
        // Going through the groups in order keeps the list ascending. A group that starts at or
        // past the channel count adds nothing.
        for (std::size_t k = 0; k < config.groups.size(); ++k) {
            append_vt7g_group(config, k, filter, count, channels);
        }
        return channels;
    }
    case hw::device_t::pa:
    case hw::device_t::pe6:
        return filter == outputs ? QList<trs::ich>() : first_channels(count);
    case hw::device_t::none:
        break;
    }
    return {};
}

// Only vt7g has groups. The other devices ignore both the group and the filter and give the full
// list, in which rm3x and rm5x still leave out a channel 8 used as clock.
QList<trs::ich> Workspace_UI::get_group_channels(int group, int filter) const
{
    switch (device().get_type()) {
    case hw::device_t::kt:
    case hw::device_t::rm3x:
    case hw::device_t::pa:
    case hw::device_t::rm5x:
    case hw::device_t::pe6:
        return get_channels(all);
    case hw::device_t::vt7g: {
        const vt7g::config config = device().get_vt7g_config();
        // Group 101 becomes k = 1. A number below 100 turns negative and, like one past the last
        // group, ends in an empty list.
        const int k = group - 100;
        QList<trs::ich> channels;
        if (k >= 0 && static_cast<std::size_t>(k) < config.groups.size() &&
            (filter == inputs || filter == outputs || filter == all)) {
            append_vt7g_group(config, static_cast<std::size_t>(k), filter,
                              static_cast<trs::ich>(device().get_channels_count()), channels);
        }
        return channels;
    }
    case hw::device_t::none:
        break;
    }
    return {};
}

bool Workspace_UI::is_unusable_channel(trs::ich channel) const
{
    switch (device().get_type()) {
    case hw::device_t::kt: {
        // Only the second channel of a pair is unusable. With the first pair on, channel 1 gets 0
        // back and differs from it, while channel 0 gets itself back and stays usable.
        const trs::ich paired = get_paired_channel(channel);
        return paired != trs::no_channel && paired != channel;
    }
    case hw::device_t::rm3x:
    case hw::device_t::rm5x:
        return channel == 8 && device().get_external_clock_mode();
    case hw::device_t::vt7g: {
        // This start value never decides the result: the helper either overwrites it with the
        // master's source or returns false, and then it is not read.
        vt7g::state_clk_source_t source = vt7g::state_clk_source_t::ch9;
        if (!vt7g_external_clock(device().get_vt7g_capture_config(), &source)) {
            return false;
        }
        // The master's source picks the one channel taken by the clock. With ch18 as source,
        // channel 17 is unusable and channel 8 is not.
        return (channel == 8 && source == vt7g::state_clk_source_t::ch9) ||
               (channel == 17 && source == vt7g::state_clk_source_t::ch18);
    }
    case hw::device_t::pa:
    case hw::device_t::pe6:
    case hw::device_t::none:
        break;
    }
    return false;
}

ComboBoxChannels* Workspace_UI::new_channels_combobox(int group, QWidget* parent, int filter)
{
    return new ComboBoxChannels(parent, workspace_, group, filter);
}
