/*
 * Holds the steps of one trigger slot and the channels shown for them, and checks the steps
 * against the editing rules. initialize copies both out of the workspace; later edits touch only
 * steps_, and nothing here writes back. Edits emit report after the change, so a listener reads
 * the new state. channels_, colours_ and labels_ are parallel: one position describes one channel
 * in all three. The time checks ask the slot's clock in the workspace at each call instead of a
 * stored copy.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepsdata.h"

#include "features/varnet/vnt_core.h"
#include "global/textformat/textformat.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_channels.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_modes.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_colors.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QDebug>

namespace {

namespace cond = vnt::cond;

// Narrower than the step's own is_transition, which edgeChannel uses: only these two codes count
// towards the limit of one edge per step.
bool is_edge(std::uint8_t code)
{
    return code == cond::rising || code == cond::falling;
}

} // namespace

VarnetStepsData::VarnetStepsData(QObject* parent) : QObject(parent) {}

void VarnetStepsData::initialize(Workspace* workspace, int num_trig)
{
    std::vector<vnt::step_t> steps;
    QList<trs::ich> channels;
    QList<color_pair> colours;
    QStringList labels;
    stateMode_ = false;
    workspace_ = workspace;
    slot_ = num_trig;
    // Without a workspace the local lists stay empty, and storing them below still clears what was
    // loaded before.
    if (workspace) {
        Workspace_device* device = workspace->get_device();
        // The sampling clock as the configuration now stands, as the mode
        // list reads it (not the clock of the last capture).
        stateMode_ = varnet::state_mode(*workspace);
        steps = device->get_trigger_set(num_trig).steps;
        const trs::ich base = varnet::channel_base(*workspace);
        for (const trs::ich channel : varnet::listed_channels(*workspace)) {
            const Workspace_colors::pair_colors pair = workspace->get_colors()->get_pair_colors(channel);
            // Stored relative to the base, while colours and titles are looked up by the
            // workspace's own number. With a base of 16, channel 18 is stored as 2.
            channels.append(channel - base);
            colours.append({pair.first, pair.second});
            labels.append(workspace->get_ui()->get_channel_shown_title(channel));
        }
    }
    setSteps(steps);
    setChannels(channels, colours, labels);
}

void VarnetStepsData::setSteps(const std::vector<vnt::step_t>& steps)
{
    steps_ = steps;
    emit report();
}

void VarnetStepsData::clearSteps()
{
    steps_.clear();
    emit report();
}

void VarnetStepsData::setChannels(const QList<trs::ich>& channels, const QList<color_pair>& colours,
                                  const QStringList& labels)
{
    channels_ = channels;
    colours_ = colours;
    labels_ = labels;
}

vnt::step_t VarnetStepsData::newEventStep()
{
    return vnt::step_t{};
}

// Both bounds are in use, with an upper one of 1 ms; t_min keeps the default of step_t.
vnt::step_t VarnetStepsData::newDelayStep()
{
    vnt::step_t step;
    step.t_max = 0.001;
    step.no_min = false;
    step.no_max = false;
    step.is_delay = true;
    return step;
}

// Returns a copy: changing it does not change the sequence.
vnt::step_t VarnetStepsData::getStep(int index) const
{
    return inRange(index) ? steps_[static_cast<std::size_t>(index)] : newEventStep();
}

int VarnetStepsData::appendStep(const vnt::step_t& step)
{
    steps_.push_back(step);
    emit report();
    return stepCount() - 1;
}

int VarnetStepsData::appendStep()
{
    // The last step may be a delay step; its conditions are then taken over too, and clearing
    // is_delay below makes the copy an event step.
    vnt::step_t step = steps_.empty() ? newEventStep() : steps_.back();
    step.t_min = 0;
    step.t_max = 0;
    step.no_min = true;
    step.no_max = true;
    step.is_delay = false;
    // Edges are handled before the range test, which drops other codes numbered above low. A last
    // step with channel 0 rising and channel 1 low gives channel 0 high and channel 1 low.
    for (std::uint8_t& code : step.conditions) {
        if (code == cond::rising) {
            code = cond::high;
        } else if (code == cond::falling) {
            code = cond::low;
        } else if (code > cond::low) {
            code = cond::dont_care;
        }
    }
    return appendStep(step);
}

bool VarnetStepsData::insertStep(const vnt::step_t& step, int index)
{
    // An index equal to the count is allowed and appends: three steps accept 0 to 3.
    const bool done = index >= 0 && index <= stepCount();
    if (done) {
        steps_.insert(steps_.begin() + index, step);
    }
    emit report();
    return done;
}

bool VarnetStepsData::removeStep(int index)
{
    const bool done = inRange(index);
    if (done) {
        steps_.erase(steps_.begin() + index);
    }
    emit report();
    return done;
}

// The target is the step's position after the move, since the step is taken out before it is put
// back. Moving 0 to 2 in A B C D leaves B C D, then gives B C A D.
bool VarnetStepsData::moveStep(int from, int to)
{
    const bool done = inRange(from) && inRange(to) && from != to;
    if (done) {
        const vnt::step_t moved = steps_[static_cast<std::size_t>(from)];
        steps_.erase(steps_.begin() + from);
        steps_.insert(steps_.begin() + to, moved);
    }
    emit report();
    return done;
}

bool VarnetStepsData::isDelayStep(int index) const
{
    return inRange(index) && steps_[static_cast<std::size_t>(index)].is_delay;
}

// Does not compare with t_max; isStepValid does that. The value arrives as a float, so 0.001 set
// here differs slightly from the double 0.001 of newDelayStep.
bool VarnetStepsData::setTmin(int index, float seconds)
{
    const bool done = inRange(index);
    if (done) {
        steps_[static_cast<std::size_t>(index)].t_min = static_cast<double>(seconds);
    }
    emit report();
    return done;
}

bool VarnetStepsData::setTmax(int index, float seconds)
{
    const bool done = inRange(index);
    if (done) {
        steps_[static_cast<std::size_t>(index)].t_max = static_cast<double>(seconds);
    }
    emit report();
    return done;
}

// Only the flag changes: the time itself is kept and applies again when the bound is switched back
// on.
bool VarnetStepsData::setNoMin(int index, bool off)
{
    const bool done = inRange(index);
    if (done) {
        steps_[static_cast<std::size_t>(index)].no_min = off;
    }
    emit report();
    return done;
}

bool VarnetStepsData::setNoMax(int index, bool off)
{
    const bool done = inRange(index);
    if (done) {
        steps_[static_cast<std::size_t>(index)].no_max = off;
    }
    emit report();
    return done;
}

bool VarnetStepsData::setEvent(int index, std::uint8_t code, trs::ich channel)
{
    // The channel must fit the editor's range and also be one of the listed channels.
    const bool done = inRange(index) && channel < varnet::step_channels && channels_.contains(channel);
    if (done) {
        vnt::step_t& step = steps_[static_cast<std::size_t>(index)];
        if (code >= cond::rising && code <= cond::low_pulse) {
            // Runs over all channels of the editor's range, listed or not. With channel 2 rising,
            // setting channel 5 to rising leaves channel 2 at dont_care.
            for (std::size_t c = 0; c < varnet::step_channels; ++c) {
                if (step.conditions[c] >= cond::rising && step.conditions[c] <= cond::low_pulse) {
                    step.conditions[c] = cond::dont_care;
                }
            }
        }
        // Written after the clearing, which may have reset this very channel.
        step.conditions[static_cast<std::size_t>(channel)] = code;
    }
    emit report();
    return done;
}

bool VarnetStepsData::nextTrigEvent(int index, trs::ich channel)
{
    if (!inRange(index) || channel >= varnet::step_channels) {
        emit report();
        return false;
    }
    qDebug() << "nextTrigEvent" << index << channel;
    std::uint8_t& code =
        steps_[static_cast<std::size_t>(index)].conditions[static_cast<std::size_t>(channel)];
    // The branches through setEvent return at once, because setEvent has already emitted report;
    // the others write in place and emit it below. Falling has no case of its own and reaches
    // default, which closes the cycle at dont_care.
    switch (code) {
    case cond::dont_care:
        return setEvent(index, cond::high, channel);
    case cond::high:
        code = cond::low;
        break;
    case cond::low:
        // Other edges of the step stay: validation reports two edges.
        code = cond::rising;
        break;
    case cond::rising:
        code = cond::falling;
        break;
    case cond::any_change:
        break;
    default:
        return setEvent(index, cond::dont_care, channel);
    }
    emit report();
    return true;
}

trs::ich VarnetStepsData::channelAt(int row) const
{
    return row >= 0 && row < channels_.size() ? channels_.at(row) : trs::no_channel;
}

// Gives -1 for a channel that is not listed; the label and colour lookups test for it.
int VarnetStepsData::channelIndex(trs::ich channel) const
{
    return channels_.indexOf(channel);
}

QString VarnetStepsData::channelLabel(trs::ich channel) const
{
    const int row = channelIndex(channel);
    return row >= 0 && row < labels_.size() ? labels_.at(row) : QString();
}

VarnetStepsData::color_pair VarnetStepsData::channelColors(trs::ich channel) const
{
    const int row = channelIndex(channel);
    if (row >= 0 && row < colours_.size()) {
        return colours_.at(row);
    }
    return {QColor(Qt::transparent), QColor(Qt::transparent)};
}

// An index outside the sequence gives no_channel, so the validity checks can ask for the
// neighbours of the first and last step without testing first.
trs::ich VarnetStepsData::edgeChannel(int index) const
{
    if (!inRange(index)) {
        return trs::no_channel;
    }
    const vnt::step_t& step = steps_[static_cast<std::size_t>(index)];
    for (const trs::ich channel : channels_) {
        // The bound is tested before the channel is used as an array index. The search follows the
        // order of the list, not the channel numbers.
        if (channel < vnt::max_step_channels && vnt::step_t::is_transition(step.conditions[channel])) {
            return channel;
        }
    }
    return trs::no_channel;
}

// Expects an index in range; isStepValid and stepError test it before they call.
int VarnetStepsData::edgeCount(int index) const
{
    const vnt::step_t& step = steps_[static_cast<std::size_t>(index)];
    int edges = 0;
    for (std::size_t c = 0; c < varnet::step_channels; ++c) {
        edges += is_edge(step.conditions[c]) ? 1 : 0;
    }
    return edges;
}

bool VarnetStepsData::isStepValid(int index) const
{
    if (!inRange(index)) {
        return false;
    }
    const vnt::step_t& step = steps_[static_cast<std::size_t>(index)];
    if (!step.is_delay) {
        // A step without any edge is valid too.
        return edgeCount(index) < 2;
    }
    // Both neighbours must be event steps with a transition, so a delay step can be neither the
    // first nor the last.
    if (index == 0 || isDelayStep(index - 1) || isDelayStep(index + 1) ||
        edgeChannel(index - 1) == trs::no_channel || edgeChannel(index + 1) == trs::no_channel) {
        return false;
    }
    if (!boundsCountable(step)) {
        return false;
    }
    // The times are compared only when both bounds are in use, and equal ones fail: 0.001 to 0.001
    // is invalid.
    return step.no_max || step.no_min || step.t_max > step.t_min;
}

// Null once the workspace is gone. The pointer leads into the device's own settings, so callers
// use it at once and do not store it.
const vnt_clock* VarnetStepsData::clock() const
{
    return workspace_ ? &workspace_->get_device()->get_trigger(slot_).clock : nullptr;
}

bool VarnetStepsData::canTime(double seconds) const
{
    const vnt_clock* slot_clock = clock();
    return slot_clock == nullptr || slot_clock->can_time(seconds);
}

bool VarnetStepsData::boundsCountable(const vnt::step_t& step) const
{
    // A bound that is switched off is not tested, whatever time it still holds.
    return (step.no_min || canTime(step.t_min)) && (step.no_max || canTime(step.t_max));
}

// An empty sequence counts as valid.
bool VarnetStepsData::areStepsValid() const
{
    for (int i = 0; i < stepCount(); ++i) {
        if (!isStepValid(i)) {
            return false;
        }
    }
    return true;
}

QString VarnetStepsData::stepError(int index) const
{
    if (!inRange(index)) {
        return tr("This step does not exist!");
    }
    if (isDelayStep(index)) {
        if (edgeChannel(index - 1) == trs::no_channel || edgeChannel(index + 1) == trs::no_channel) {
            return tr("A delay step must be between two event steps (rising or falling edges).");
        }
        if (!boundsCountable(getStep(index))) {
            // clock() cannot be null here: without a clock canTime accepts every time, and this
            // branch is not reached.
            return tr("This device can time at most %1 between two steps.")
                .arg(TextFormat::timeToString(clock()->longest_time_s()));
        }
        return {};
    }
    if (edgeCount(index) >= 2) {
        return tr("A trigger step with two edges is not possible.");
    }
    return {};
}
