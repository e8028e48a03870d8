/*
 * Turns a device family's configuration, and for most families a channel number, into the short
 * header texts of a channel. Each family function fills a fresh channel_header and returns it by
 * value, with the layout left at none when there is nothing to say; no state is kept, so the calls
 * need no order. rm3x, rm5x, pa2 and pe6 go through header_centred for a single text, while vt7g
 * and kt set a left and a right one. font_fitting knows nothing of the families and just measures
 * the two texts it is given.
 */
#include "highlevel/mainwindow/signalarea/channel_header.h"

#include "global/textformat/engineering_notation.h"
#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/kt/kt_config.h"
#include "hw/pe6/config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"

#include <QFontMetrics>

#include <array>
#include <exception>

namespace {

// An empty text leaves the layout at none, so callers may pass on a text that could not be made
// without testing it first.
channel_header header_centred(const QString& text)
{
    channel_header header;
    if (!text.isEmpty()) {
        header.layout = channel_header::centred;
        header.left = text;
    }
    return header;
}

QString pull_text(bool up)
{
    return up ? QStringLiteral("Pu 10k") : QStringLiteral("Pd 10k");
}

QString voltage_text(double volts)
{
    // Six significant digits without trailing zeros: 3.3 gives "3.3V" and 5.0 gives "5V".
    return QString::number(volts, 'g', 6) + QLatin1Char('V');
}

} // namespace

QString channel_header::threshold_text(quint16 millivolts)
{
    try {
        // The value is scaled to volts first, so 1650 goes in as 1.65. A std::exception ends as an
        // empty text, which leaves pe6 without a header and vt7g with an empty left side.
        return QStringLiteral("Th ") +
               QString::fromStdString(engineering_notation(millivolts / 1000.0, 4).text) + QLatin1Char('V');
    } catch (const std::exception&) {
        return QString();
    }
}

QFont channel_header::font_fitting(const QFont& font, const QString& left, const QString& right, int width,
                                   int gap)
{
    const auto fits = [&](const QFont& candidate) {
        const QFontMetrics metrics(candidate);
        return metrics.horizontalAdvance(left) + gap + metrics.horizontalAdvance(right) <= width;
    };
    if (fits(font)) {
        return font;
    }
    // Narrowed in steps: the text engine scales the glyphs' widths.
    QFont narrowed = font;
    // Ten tries at most, from 95 down to 50; if none fits, the loop ends with the stretch at 50
    // and that font is returned.
    for (int stretch = 95; stretch >= 50; stretch -= 5) {
        narrowed.setStretch(stretch);
        if (fits(narrowed)) {
            break;
        }
    }
    return narrowed;
}

channel_header channel_header::rm3x(const rm3::config& config, bool industrial_model, quint64 channel)
{
    // A channel fed by its industrial transceiver has no logic level.
    if (industrial_model && channel < 6 && config.input_termination.at(channel)) {
        return {};
    }
    // Three neighbouring channels share one level: channel 7 reads entry 2.
    const quint64 group = channel / 3;
    if (group >= config.logic_level.size()) {
        return {};
    }
    switch (config.logic_level[group]) {
    case 0:
        return header_centred(QStringLiteral("1.8 V"));
    case 1:
        return header_centred(QStringLiteral("2.5 V"));
    case 2:
        return header_centred(QStringLiteral("3.3 V"));
    case 4:
        return header_centred(QStringLiteral("5 V"));
    // A code without a case, such as 3, gives no header rather than a guessed voltage.
    default:
        return {};
    }
}

channel_header channel_header::rm5x(const rm5::config_t& config, bool industrial_model, quint64 channel)
{
    if (industrial_model && channel < 6) {
        // Port flags in the low byte, terminations of the first three ports in
        // bits 1 to 3 of the high byte. The device feeds channel 4 from the
        // port of bit 4 (RS232 Rx1) and channel 5 from that of bit 3 (RS232
        // Rx2): each channel reads its own port's bit and is headed with that
        // port, as the inputs popup and the channel names have it.
        struct port
        {
            int bit;
            const char* header;
        };
        static const std::array<port, 6> ports = {
            {{0, "CAN"}, {1, "RS485-1"}, {2, "RS485-2"}, {4, "RS252-1"}, {3, "RS252-2"}, {5, "LIN"}}};
        // With inputs at 0x0402, channel 1 finds its port bit 1 set, then bit 8 + 1 + 1 = 10, and
        // is headed "RS485-1 term". A clear port bit falls through to the logic level of the
        // channel's group.
        if ((config.inputs >> ports[channel].bit) & 1u) {
            QString text = QString::fromLatin1(ports[channel].header);
            if (channel < 3 && ((config.inputs >> (8 + channel + 1)) & 1u)) {
                text += QStringLiteral(" term");
            }
            return header_centred(text);
        }
    }
    const quint64 group = channel / 3;
    if (group >= config.logic_level_mv.size()) {
        return {};
    }
    switch (config.logic_level_mv[group]) {
    case 1200:
        return header_centred(QStringLiteral("1.2 V"));
    case 1500:
        return header_centred(QStringLiteral("1.5 V"));
    case 1800:
        return header_centred(QStringLiteral("1.8 V"));
    case 2500:
        return header_centred(QStringLiteral("2.5 V"));
    case 3300:
        return header_centred(QStringLiteral("3.3 V"));
    case 5000:
        return header_centred(QStringLiteral("5.0 V"));
    default:
        return {};
    }
}

channel_header channel_header::pa2(const pa2::config& config)
{
    switch (config.target_voltage) {
    case 1800:
        return header_centred(QStringLiteral("1.8 V"));
    case 2500:
        return header_centred(QStringLiteral("2.5 V"));
    // Any other value reads as 3.3 V, so here the header is never empty.
    default:
        return header_centred(QStringLiteral("3.3 V"));
    }
}

channel_header channel_header::pe6(const pe6::config_t& config)
{
    // Entry 0 serves for the whole device, hence no channel parameter.
    return header_centred(threshold_text(config.logic_level_mv[0]));
}

channel_header channel_header::vt7g(const vt7g::config& config, quint64 channel, bool has_samples)
{
    // A device used as a pattern generator has no inputs to describe.
    if (config.oci_builder_active != 0) {
        return {};
    }
    channel_header header;
    header.layout = input;
    QString pull;
    const quint64 group = channel / 18;
    if (has_samples && group < config.groups.size()) {
        // A group of 18 channels is two banks of 9: channel 31 lies in group 1, bank 13 / 9 = 1,
        // entry 4 of that bank's mode_a.
        const vt7g::bank_t& bank = config.groups[group].banks.at((channel % 18) / 9);
        pull = pull_text(bank.mode_a.at(channel % 9) == 1);
        header.left = threshold_text(bank.threshold_mv);
    }
    header.right = pull + QStringLiteral(" IN");
    return header;
}

channel_header channel_header::kt(const kt::config& current, const kt::config& capture, bool output,
                                  quint64 channel, bool has_samples)
{
    channel_header header;
    // The pull arrays below are indexed on the strength of this check alone, so in both
    // configurations they must be at least as long as probe_mode.
    if (channel >= current.probe_mode.size()) {
        return header;
    }
    if (output) {
        // Qualified because the bool parameter hides the enumerator of the same name.
        header.layout = channel_header::output;
        const bool pull = current.pull_enable[channel] != 0;
        const bool up = current.pull_down[channel] == 0;
        QString text;
        if (current.probe_mode[channel] == 2) {
            // In mode 2 the symbol carries the direction and the text only the resistance: pull
            // enabled with pull_down 0 gives diamond 1 and "  10k".
            header.diamond = pull ? (up ? 1 : 2) : 0;
            text = pull ? QStringLiteral("  10k") : QStringLiteral("  ");
        } else if (pull) {
            text = pull_text(up);
        }
        header.left = voltage_text(current.target_voltage);
        header.right = text + QStringLiteral(" OUT");
        return header;
    }
    header.layout = input;
    QString text;
    // Inputs are described from capture, so edits to current leave their header alone; without
    // samples only " IN" remains.
    if (has_samples) {
        if (capture.pull_enable[channel] != 0) {
            text = pull_text(capture.pull_down[channel] == 0);
        }
        header.left = voltage_text(capture.target_voltage);
    }
    header.right = text + QStringLiteral(" IN");
    return header;
}
