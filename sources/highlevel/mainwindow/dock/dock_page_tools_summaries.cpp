/*
 * Turns the device's trigger sets into the summary texts of the trigger sections and stores the
 * order in which triggers A and B are combined. A trigger set is first translated into a record of
 * title, detail and timing, and the record is then joined into the text the section shows. The
 * records are members that outlive the call, and the status bar reads them too. The two-trigger
 * families share one update and one store routine, which reach each family's sequence value
 * through a pair of read and write functions. A changed sequence is written first and the summary
 * rebuilt after it.
 */
#include "highlevel/mainwindow/dock/dock_page_tools.h"

#include "features/scripting/trigger/trigger.h"
#include "features/varnet/vnt_mode.h"
#include "global/textformat/textformat.h"
#include "highlevel/mainwindow/dock/item_triggerposition.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/pe6/config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"
#include "vel_widgets/bubbles/vel_bubblelist.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_toolbutton.h"

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <stdexcept>

// The trigger summaries of the five trigger sections and the sequence
// slots of the two-trigger sections.

namespace {

QString summaryTr(const char* text)
{
    // These helpers are not members, so they name the class's translation context themselves. It
    // has to match the one tr() uses there, because titles made here are compared with tr() texts
    // elsewhere.
    return QCoreApplication::translate("DockPageTools", text);
}

// Trigger channels of a VT7G trigger set count from the master group's
// first channel: 18 channels per group, groups 100 to 103.
int summaryVt7gChannelOffset(const vt7g::config& config)
{
    try {
        const std::uint32_t group = config.master_group_number();
        // Group 102 gives 36, so trigger channel 5 is named as device channel 41. A group number
        // outside the range, or one that cannot be determined, leaves the channel numbers
        // unshifted.
        if (group >= 100 && group <= 103)
            return static_cast<int>(group - 100) * 18;
    } catch (const std::out_of_range&) {
    }
    return 0;
}

// Why the protocol trigger of a slot could not be built by its script (the
// script log tells more); empty when it was, or while it is being built.
QString summaryProtocolError(Workspace& ws, int slot)
{
    const Script_manager& scripts = ws.get_device()->get_script_manager();
    const std::shared_ptr<script::trigger> runner = scripts.get_selected_trigger(slot);
    // A slot without a runner also gives an empty text, so it counts as free of errors and its
    // trigger is shown as armed.
    return runner ? runner->get_build_error() : QString();
}

// The texts of slot 0 (A) or 1 (B) from its trigger set; a mode outside the
// table leaves the record as it was.
void summaryFillSlot(trigger_info_str_t& info, const TriggerSet& set, int slot, int offset, Workspace& ws)
{
    const Workspace_UI& ui = *ws.get_ui();
    // The offset is added only for looking up the name; the trigger set itself stays relative to
    // the master group.
    const auto name = [&](qint64 channel) {
        return ui.get_ch_number_text(static_cast<trs::ich>(channel + offset));
    };
    // True for every mode at first, "No trigger" included, and taken back only for a protocol
    // trigger with a build error. Armed alone therefore does not mean that a trigger is set; the
    // title has to be checked as well.
    info.armed = true;
    // The record is reused from one update to the next, so each known mode writes or clears title,
    // detail and timing. A case that left one out would show text from the previous mode.
    switch (static_cast<vnt::mode_t>(set.mode)) {
    case vnt::mode_t::edge_falling:
    case vnt::mode_t::edge_rising:
        info.title = set.mode == static_cast<quint8>(vnt::mode_t::edge_rising) ? summaryTr("Trigger on rising edge")
                                                                              : summaryTr("Trigger on falling edge");
        info.detail = summaryTr("CH %1").arg(name(set.channel));
        info.timing.clear();
        break;
    case vnt::mode_t::logic_change: {
        info.title = summaryTr("Trigger on logic change");
        info.detail.clear();
        // In this mode channel_value is a bit mask of channels and not a channel number.
        const QList<int> channels = DockPageTools::logicChangeChannels(static_cast<quint64>(set.channel_value),
                                                                       ws.get_device()->get_channels_count());
        for (int i : channels) {
            // The prefix goes before the first channel only: a mask of binary 101 gives "CH 0 | 2"
            // where the channels are named by their numbers.
            info.detail += info.detail.isEmpty() ? summaryTr("CH ") : summaryTr(" | ");
            info.detail += summaryTr("%1").arg(name(i));
        }
        info.timing.clear();
        break;
    }
    case vnt::mode_t::pulse_high:
    case vnt::mode_t::pulse_low: {
        info.title = set.mode == static_cast<quint8>(vnt::mode_t::pulse_high) ? summaryTr("Trigger on high pulse")
                                                                             : summaryTr("Trigger on low pulse");
        // Pulse modes keep the channel in the low byte of channel_value, so the bits above it are
        // masked off: 0x0103 names channel 3.
        info.detail = summaryTr("CH %1").arg(name(set.channel_value & 0xFF));
        const QString min =
            set.step.no_min ? QString() : summaryTr("Tmin: %1").arg(TextFormat::timeToString(set.step.t_min));
        const QString max =
            set.step.no_max ? QString() : summaryTr("Tmax: %1").arg(TextFormat::timeToString(set.step.t_max));
        // The line break is there only when both limits are. With neither limit the timing stays
        // empty, and summaryBlock() then adds no line for it.
        const QString separator = (!set.step.no_min && !set.step.no_max) ? summaryTr("\n") : QString();
        info.timing = min + separator + max;
        break;
    }
    case vnt::mode_t::bus:
        info.title = summaryTr("Trigger on Bus");
        // The bus number and value are shown as stored; the channel offset plays no part here.
        info.detail = summaryTr("BUS %1").arg(set.bus);
        info.timing = summaryTr("On value %1").arg(set.bus_value);
        break;
    case vnt::mode_t::external_rising:
    case vnt::mode_t::external_falling:
        info.title = summaryTr("External trigger");
        info.detail.clear();
        info.timing = set.mode == static_cast<quint8>(vnt::mode_t::external_rising) ? summaryTr("Rising edge")
                                                                                    : summaryTr("Falling edge");
        break;
    case vnt::mode_t::sequence:
    case vnt::mode_t::protocol:
    case vnt::mode_t::accessory:
    case vnt::mode_t::none:
        info.title = set.mode == static_cast<quint8>(vnt::mode_t::sequence)   ? summaryTr("Multistep trigger")
                     : set.mode == static_cast<quint8>(vnt::mode_t::protocol)  ? summaryTr("Trigger on protocol")
                     : set.mode == static_cast<quint8>(vnt::mode_t::accessory) ? summaryTr("Ext (Kelvrix)")
                                                                               : summaryTr("No trigger");
        info.detail.clear();
        info.timing.clear();
        // The script is asked about errors only in protocol mode. Clearing armed makes the status
        // bar prefer the other slot if that one is set and armed, and keeps this title from
        // changing to "Trig'd".
        if (set.mode == static_cast<quint8>(vnt::mode_t::protocol) &&
            !summaryProtocolError(ws, slot).isEmpty()) {
            info.armed = false;
            info.detail = summaryTr("Not armed: see the script log");
        }
        break;
    default:
        break;
    }
}

bool summarySlotIsSet(const trigger_info_str_t& info)
{
    // Compares translated text, so it is meant for a record that summaryFillSlot() has just
    // filled. An empty title would count as set here.
    return info.title != summaryTr("No trigger");
}

QString summaryBlock(const trigger_info_str_t& info)
{
    QString block = info.title;
    // An unset slot gives its title alone. A set one gives up to three lines, such as "Trigger on
    // rising edge" followed by "CH 3", with empty parts leaving no blank line.
    if (summarySlotIsSet(info)) {
        if (!info.detail.isEmpty())
            block += QLatin1Char('\n') + info.detail;
        if (!info.timing.isEmpty())
            block += QLatin1Char('\n') + info.timing;
    }
    return block;
}

QString summaryPretrig(const item_triggerposition* position)
{
    // The position counts in tenths: a value of 3 gives "30%". The second percent sign is not a
    // placeholder and stays in the text.
    return QStringLiteral("%1%").arg(10 * position->value());
}

QString summarySequenceShort(int sequence)
{
    // The numbers are both the stored sequence values and the positions in the section's list, so
    // the list's entries must keep this order.
    switch (sequence) {
    case 0:
        return summaryTr("A or B");
    case 1:
        return summaryTr("A => B");
    case 2:
        return summaryTr("B => A");
    case 3:
        return summaryTr("A & B");
    default:
        return QString();
    }
}

// The sequence value of a two-trigger family's configuration, and its
// writer; the writer takes the new value.
struct summary_sequence_access
{
    std::function<int()> read;
    std::function<void(int)> write;
};

// Gives uniform access to a sequence value that each family stores in its own configuration type.
// The functions refer to the device by reference and must not be kept longer than it lives. For
// other types both functions are empty, and calling an empty one throws, so callers have to settle
// the type first.
summary_sequence_access summarySequenceOf(Workspace_device& device, int type)
{
    switch (type) {
    case static_cast<int>(hw::device_t::rm3x):
        return {[&device] { return int(device.get_rm3x_config().trig_sequence); },
                [&device](int value) {
                    // The writers fetch the whole configuration, change one field and set it back,
                    // which keeps the other settings as they are at the time of writing.
                    rm3::config config = device.get_rm3x_config();
                    config.trig_sequence = static_cast<std::uint8_t>(value);
                    device.set_rm3x_config(config);
                }};
    case static_cast<int>(hw::device_t::vt7g):
        return {[&device] {
                    const vt7g::config config = device.get_vt7g_config();
                    // The sequence belongs to the master group. Without a valid one the value
                    // reads as 0, which is "A or B".
                    try {
                        return int(config.group(static_cast<int>(config.master_group_number())).trigger.sequence);
                    } catch (const std::out_of_range&) {
                        return 0;
                    }
                },
                [&device](int value) {
                    vt7g::config config = device.get_vt7g_config();
                    try {
                        config.group(static_cast<int>(config.master_group_number())).trigger.sequence =
                            static_cast<std::uint8_t>(value);
                    } catch (const std::out_of_range&) {
                        // With no valid master group there is nowhere to store the value, so it is
                        // dropped and the configuration is not set again.
                        return;
                    }
                    device.set_vt7g_config(config);
                }};
    case static_cast<int>(hw::device_t::rm5x):
        return {[&device] { return static_cast<int>(device.get_rm5x_config().trig_sequence); },
                [&device](int value) {
                    rm5::config_t config = device.get_rm5x_config();
                    config.trig_sequence = static_cast<std::uint32_t>(value);
                    device.set_rm5x_config(config);
                }};
    case static_cast<int>(hw::device_t::pe6):
        return {[&device] { return static_cast<int>(device.get_pe6_config().trig_sequence); },
                [&device](int value) {
                    pe6::config_t config = device.get_pe6_config();
                    config.trig_sequence = static_cast<std::uint32_t>(value);
                    device.set_pe6_config(config);
                }};
    default:
        return {};
    }
}

} // namespace

QList<int> DockPageTools::logicChangeChannels(quint64 mask, qint64 channels_count)
{
    // The mask has one bit per trigger channel: past 64 channels a bit
    // would otherwise name a second channel.
    QList<int> channels;
    // The limit also keeps the shift below valid, since shifting a 64-bit value by 64 or more is
    // undefined.
    const qint64 last = std::min<qint64>(channels_count, 64);
    for (int i = 0; i < last; ++i) {
        // The one is widened before the shift so that channels from 32 up can be tested. A mask of
        // 0x5 with four channels gives 0 and 2.
        if (mask & (quint64(1) << i))
            channels << i;
    }
    return channels;
}

void DockPageTools::updateTrigInfo()
{
    if (!workspace_)
        return;
    const TriggerSet set = workspace_->get_device()->get_trigger_set(0);
    // A single-trigger section has slot 0 only, and its channels need no offset.
    summaryFillSlot(trigInfo_, set, 0, 0, *workspace_);
    trigInfo_.pretrig = summaryPretrig(trigSingle_.position);
    QString text = trigInfo_.title;
    // The pre-trigger line appears only with a trigger set; otherwise the title stands alone.
    if (summarySlotIsSet(trigInfo_))
        text = summaryBlock(trigInfo_) + tr("\nPre trigger samples: ") + trigInfo_.pretrig;
    trigSingle_.info->setText(text);
}

// The summary of a section with two trigger slots: A's and B's blocks,
// joined as the stored sequence says when both are set.
void DockPageTools::updateTwoTriggerSummary(int type)
{
    // An update for a family that is not the current one is ignored, as the device's configuration
    // and trigger sets would not belong to that section.
    if (!workspace_ || deviceType() != type)
        return;
    Workspace_device& device = *workspace_->get_device();
    DockTriggerSection* section = triggerSectionOf(type);
    const auto records = twoTriggerRecords(type);
    if (!section || !records.first)
        return;
    trigger_info_str_t& a = *records.first;
    trigger_info_str_t& b = *records.second;
    const int offset =
        type == static_cast<int>(hw::device_t::vt7g) ? summaryVt7gChannelOffset(device.get_vt7g_config()) : 0;
    const TriggerSet set_a = device.get_trigger_set(0);
    const TriggerSet set_b = device.get_trigger_set(1);
    // Both records are filled before any text is joined, because the choice among the four layouts
    // below depends on the two titles.
    summaryFillSlot(a, set_a, 0, offset, *workspace_);
    summaryFillSlot(b, set_b, 1, offset, *workspace_);
    const quint8 none = static_cast<quint8>(vnt::mode_t::none);
    // Taken from the modes and not from the titles; it decides whether the sequence button can be
    // used, since an order has a meaning only between two triggers.
    const bool both_given = set_a.mode != none && set_b.mode != none;

    // The section has one position control, so A and B share the same pre-trigger share.
    a.pretrig = b.pretrig = summaryPretrig(section->position);
    const QString pretrig_line = tr("\nPre trigger samples: ") + a.pretrig;
    const int sequence = summarySequenceOf(device, type).read();
    QString text;
    if (!summarySlotIsSet(a) && !summarySlotIsSet(b)) {
        text = tr("No trigger");
    } else if (!summarySlotIsSet(b)) {
        text = summaryBlock(a) + pretrig_line;
    } else if (!summarySlotIsSet(a)) {
        text = summaryBlock(b) + pretrig_line;
    } else {
        // Sequence 2 means B before A, so the blocks swap places: B's text, THEN, A's text.
        // Sequences 1 and 3 join as THEN and AND with A first, and any other value reads as OR.
        const bool b_first = sequence == 2;
        const QString join = sequence == 1 || sequence == 2 ? tr("THEN") : sequence == 3 ? tr("AND") : tr("OR");
        // pretrig_line begins with a line break of its own, so the extra one here leaves a blank
        // line before it.
        text = summaryBlock(b_first ? b : a) + QStringLiteral("\n\n") + join + QStringLiteral("\n\n") +
               summaryBlock(b_first ? a : b) + QStringLiteral("\n") + pretrig_line;
    }
    section->info->setText(text);

    // The button always tells the stored sequence, so that it is right
    // after a switch between workspaces too.
    section->sequence->setEnabled(both_given);
    QString button = tr("Sequence: ");
    // The value comes from the stored configuration and may lie outside the list. In that case the
    // list keeps its selection and the button shows only the prefix.
    if (sequence >= 0 && sequence <= 3) {
        section->sequenceList->setCurrentIndex(sequence);
        button += summarySequenceShort(sequence);
    }
    section->sequence->setText(button);
}

// Returns pointers to the page's own records, A first. Either both are set or both are null, so
// callers need to test only the first.
std::pair<trigger_info_str_t*, trigger_info_str_t*> DockPageTools::twoTriggerRecords(int type)
{
    switch (type) {
    case static_cast<int>(hw::device_t::rm3x):
        return {&trigInfoRMxA_, &trigInfoRMxB_};
    case static_cast<int>(hw::device_t::vt7g):
        return {&trigInfoVT7GA_, &trigInfoVT7GB_};
    case static_cast<int>(hw::device_t::rm5x):
        return {&trigInfoRM5xA_, &trigInfoRM5xB_};
    case static_cast<int>(hw::device_t::pe6):
        return {&trigInfoPE6A_, &trigInfoPE6B_};
    default:
        return {nullptr, nullptr};
    }
}

void DockPageTools::updateRMxTrigInfo()
{
    updateTwoTriggerSummary(static_cast<int>(hw::device_t::rm3x));
}

void DockPageTools::updateVT7GTrigInfo()
{
    updateTwoTriggerSummary(static_cast<int>(hw::device_t::vt7g));
}

void DockPageTools::updateRM5xTrigInfo()
{
    updateTwoTriggerSummary(static_cast<int>(hw::device_t::rm5x));
}

void DockPageTools::updatePE6TrigInfo()
{
    updateTwoTriggerSummary(static_cast<int>(hw::device_t::pe6));
}

// Stores the sequence picked in a two-trigger section's list.
void DockPageTools::storeTriggerSequence(int type, int index)
{
    // A pick that arrives for a family other than the current one is dropped, so it cannot end up
    // in another device's configuration.
    if (!workspace_ || deviceType() != type)
        return;
    DockTriggerSection* section = triggerSectionOf(type);
    if (!section)
        return;
    Workspace_device& device = *workspace_->get_device();
    const summary_sequence_access access = summarySequenceOf(device, type);
    const int old = access.read();
    const quint8 none = static_cast<quint8>(vnt::mode_t::none);
    // With neither trigger set a pick has no effect: the old value is kept and the button shows
    // only its prefix.
    const bool both_none = device.get_trigger_set(0).mode == none && device.get_trigger_set(1).mode == none;
    int value = old;
    QString text = tr("Sequence: ");
    // With the old value 1, one trigger set and index 2 picked, the value becomes 2 and the button
    // reads "Sequence: B => A". An index of -1, as a list without a selection gives, keeps the 1.
    if (!both_none && index >= 0 && index <= 3) {
        value = index;
        text += summarySequenceShort(index);
    }
    section->sequence->setText(text);
    access.write(value);
    // The summary update sets the list's index itself. Should the list report that index back, the
    // value equals the stored one and the call ends here, so the two routines do not keep calling
    // each other.
    if (value != old) {
        markModified();
        updateTwoTriggerSummary(type);
    }
}

void DockPageTools::onRMxTriggerSequenceChanged(int index)
{
    // The list's index is passed on unchanged as the sequence value, which works because both
    // count the same four choices from 0.
    storeTriggerSequence(static_cast<int>(hw::device_t::rm3x), index);
}

void DockPageTools::onVT7TriggerSequenceChanged(int index)
{
    storeTriggerSequence(static_cast<int>(hw::device_t::vt7g), index);
}

void DockPageTools::onRM5xTriggerSequenceChanged(int index)
{
    storeTriggerSequence(static_cast<int>(hw::device_t::rm5x), index);
}

void DockPageTools::onPE6TriggerSequenceChanged(int index)
{
    storeTriggerSequence(static_cast<int>(hw::device_t::pe6), index);
}
