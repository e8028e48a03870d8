// The multi-step sequence model on its own, without any view.

#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepsdata.h"

#include "common/demo_workspaces.h"
#include "global/textformat/textformat.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

namespace cond = vnt::cond;

// A model listing channels 0 to 3.
class StepsData : public ::testing::Test
{
protected:
    // The spy is attached before setChannels runs, so a report from the setup would be counted
    // too. A test that counts reports has to clear the spy first.
    StepsData() : data(nullptr), reports(&data, &VarnetStepsData::report)
    {
        // Three parallel lists: entry n of the colours and of the labels belongs to entry n of the
        // channels, so channel 2 is blue and labelled "CH 3".
        data.setChannels(
            {0, 1, 2, 3},
            {{Qt::red, Qt::darkRed},
             {Qt::green, Qt::darkGreen},
             {Qt::blue, Qt::darkBlue},
             {Qt::gray, Qt::darkGray}},
            {QStringLiteral("CH 1"), QStringLiteral("CH 2"), QStringLiteral("CH 3"), QStringLiteral("CH 4")});
    }

    // An event step with one code on one channel.
    static vnt::step_t event(trs::ich channel, std::uint8_t code)
    {
        vnt::step_t step = VarnetStepsData::newEventStep();
        step.conditions[channel] = code;
        return step;
    }

    // Must stay above the spy: members are built in the order of declaration, and the spy connects
    // to this object in its constructor.
    VarnetStepsData data;
    QSignalSpy reports;
};

// A new step continues from the state the previous one ends in: after a rising edge the channel is
// high, so rising becomes high, while low stays low and an unused channel stays unused. Time
// bounds are not carried over, which is why the first step is given a minimum of 0.5 s.
TEST_F(StepsData, AppendedStepKeepsLevelsAndTurnsEdgesIntoTheLevelTheyLeave)
{
    vnt::step_t first = event(1, cond::rising);
    first.conditions[2] = cond::low;
    first.t_min = 0.5;
    first.no_min = false;
    data.appendStep(first);

    EXPECT_EQ(data.appendStep(), 1);
    const vnt::step_t next = data.getStep(1);
    EXPECT_EQ(next.conditions[1], cond::high);
    EXPECT_EQ(next.conditions[2], cond::low);
    EXPECT_EQ(next.conditions[0], cond::dont_care);
    EXPECT_TRUE(next.no_min);
    EXPECT_TRUE(next.no_max);
    EXPECT_EQ(next.t_min, 0);
    EXPECT_EQ(next.t_max, 0);
    EXPECT_FALSE(next.is_delay);
}

// With no previous step to continue from, the appended one has no condition on any channel, and
// such a step counts as valid.
TEST_F(StepsData, EmptySequenceIsValidAndGrowsAnEmptyEventStep)
{
    EXPECT_TRUE(data.areStepsValid());
    EXPECT_EQ(data.stepCount(), 0);
    EXPECT_EQ(data.appendStep(), 0);
    const vnt::step_t step = data.getStep(0);
    for (const std::uint8_t code : step.conditions)
        EXPECT_EQ(code, cond::dont_care);
    EXPECT_TRUE(data.isStepValid(0));
}

// Starting from none, the cycle is high, low, rising, falling and none again. The first argument
// is the step, the second the channel.
TEST_F(StepsData, FiveClicksCycleThroughEveryEventBackToNone)
{
    data.appendStep();
    const std::uint8_t expected[] = {cond::high, cond::low, cond::rising, cond::falling, cond::dont_care};
    for (const std::uint8_t code : expected) {
        EXPECT_TRUE(data.nextTrigEvent(0, 2));
        EXPECT_EQ(data.getStep(0).conditions[2], code);
    }
}

// Clicking, unlike setEvent, leaves the edges of other channels alone, so a step can pass through
// an invalid state. Channel 0 keeps its rising edge while channel 3 goes through the cycle: the
// step is invalid at rising and falling and valid again at none.
TEST_F(StepsData, SecondEdgeMakesTheStepInvalidUntilItIsClickedAway)
{
    data.appendStep(event(0, cond::rising));
    const QString two_edges = QStringLiteral("A trigger step with two edges is not possible.");
    data.nextTrigEvent(0, 3); // high
    data.nextTrigEvent(0, 3); // low
    EXPECT_TRUE(data.isStepValid(0));
    data.nextTrigEvent(0, 3); // rising beside the first edge
    EXPECT_FALSE(data.isStepValid(0));
    EXPECT_EQ(data.stepError(0), two_edges);
    data.nextTrigEvent(0, 3); // falling
    EXPECT_FALSE(data.isStepValid(0));
    EXPECT_FALSE(data.areStepsValid());
    data.nextTrigEvent(0, 3); // none
    EXPECT_TRUE(data.isStepValid(0));
    EXPECT_TRUE(data.stepError(0).isEmpty());
}

// setEvent takes the step, the code and then the channel. High on channel 1 leaves the rising edge
// on channel 0; falling on channel 2 clears that edge but keeps the high level, so setEvent does
// not add a second edge.
TEST_F(StepsData, EdgeCodeReplacesOtherEdgesButLevelCodeLeavesThem)
{
    data.appendStep(event(0, cond::rising));
    EXPECT_TRUE(data.setEvent(0, cond::high, 1));
    EXPECT_EQ(data.getStep(0).conditions[0], cond::rising);
    EXPECT_TRUE(data.setEvent(0, cond::falling, 2));
    EXPECT_EQ(data.getStep(0).conditions[0], cond::dont_care);
    EXPECT_EQ(data.getStep(0).conditions[1], cond::high);
    EXPECT_EQ(data.getStep(0).conditions[2], cond::falling);
    // Unlisted and out-of-range channels are refused.
    EXPECT_FALSE(data.setEvent(0, cond::high, 7));
    EXPECT_FALSE(data.setEvent(0, cond::high, 64));
    EXPECT_FALSE(data.nextTrigEvent(0, 64));
}

TEST_F(StepsData, DelayStepNeedsAnEdgeOnEachSideAndBoundsThatLeaveRoom)
{
    const vnt::step_t edge = event(1, cond::rising);
    const vnt::step_t level = event(1, cond::high);
    vnt::step_t equal = VarnetStepsData::newDelayStep();
    equal.t_min = equal.t_max;
    vnt::step_t reversed = VarnetStepsData::newDelayStep();
    // Twice the maximum puts the minimum above it. The two copies below keep these bounds and
    // switch one of them off, which makes their order irrelevant.
    reversed.t_min = 2 * reversed.t_max;
    vnt::step_t min_off = reversed;
    min_off.no_min = true;
    vnt::step_t max_off = reversed;
    max_off.no_max = true;
    const vnt::step_t delay = VarnetStepsData::newDelayStep();

    // delay_at is the index of the step to check. edge_error tells a fault in the neighbours,
    // which has a message, from a fault in the bounds.
    struct row
    {
        const char* name;
        std::vector<vnt::step_t> steps;
        int delay_at;
        bool valid;
        bool edge_error;
    };
    // A neighbour counts only if it is an event step with an edge: the start or end of the
    // sequence, another delay and a plain level all fail. The bounds are compared only when both
    // are in use, and equal ones are refused.
    const row rows[] = {
        {"between edges", {edge, delay, edge}, 1, true, false},
        {"first", {delay, edge}, 0, false, true},
        {"last", {edge, delay}, 1, false, true},
        {"beside a delay", {edge, delay, delay, edge}, 1, false, true},
        {"level before", {level, delay, edge}, 1, false, true},
        {"level after", {edge, delay, level}, 1, false, true},
        {"equal bounds", {edge, equal, edge}, 1, false, false},
        {"reversed bounds", {edge, reversed, edge}, 1, false, false},
        {"reversed, minimum off", {edge, min_off, edge}, 1, true, false},
        {"reversed, maximum off", {edge, max_off, edge}, 1, true, false},
    };
    const QString between =
        QStringLiteral("A delay step must be between two event steps (rising or falling edges).");
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        data.setSteps(r.steps);
        EXPECT_EQ(data.isStepValid(r.delay_at), r.valid);
        // Equal or reversed bounds make the step invalid but give an empty message, so an empty
        // stepError does not prove a step valid; isStepValid has to be asked.
        EXPECT_EQ(data.stepError(r.delay_at), r.edge_error ? between : QString());
    }
}

// Every call reports, whether or not it changed anything. One accepted insertion and seven
// refusals make the eight reports expected below.
TEST_F(StepsData, RefusedChangesAnswerFalseAndStillReport)
{
    data.appendStep();
    reports.clear();
    // An index equal to the step count appends. With two steps afterwards, 2 would be the last
    // index allowed for an insertion, so 3 is refused.
    EXPECT_TRUE(data.insertStep(VarnetStepsData::newDelayStep(), 1)); // at the end
    EXPECT_EQ(data.stepCount(), 2);
    EXPECT_FALSE(data.insertStep(VarnetStepsData::newEventStep(), 3));
    EXPECT_FALSE(data.insertStep(VarnetStepsData::newEventStep(), -1));
    // Moving a step onto its own place counts as refused.
    EXPECT_FALSE(data.moveStep(1, 1));
    EXPECT_FALSE(data.removeStep(2));
    EXPECT_FALSE(data.setTmin(5, 1.0f));
    EXPECT_FALSE(data.setNoMax(-1, true));
    EXPECT_FALSE(data.nextTrigEvent(9, 0));
    EXPECT_EQ(reports.count(), 8);
    EXPECT_EQ(data.stepCount(), 2);
    EXPECT_EQ(data.stepError(4), QStringLiteral("This step does not exist!"));
}

// The bounds in use of a delay step must be times the slot's engine counts:
// on a PE6, at most 511 ticks of 125 MHz / 255. Without a workspace nothing
// limits them.
TEST(StepsDataOfADevice, DelayBoundsTheEngineCannotCountAreRefused)
{
    auto workspace = demo_workspaces::make_workspace(demo_workspaces::pe6_demo);
    VarnetStepsData data(nullptr);
    data.initialize(workspace.get(), 1);
    // The control: it gets the same sequences without a device, so a refusal by the other model
    // can only come from the engine's limit.
    VarnetStepsData unbound(nullptr);
    unbound.setChannels({0}, {{Qt::red, Qt::darkRed}}, {QStringLiteral("CH 1")});
    // The inner division is between integers: 125000000 / 255 gives 490196, and 511 / 490196 s is
    // about 1.042 ms. The rows below stay close to that limit, with 1.04 ms inside and 1.05 ms
    // beyond.
    const QString reason = QStringLiteral("This device can time at most %1 between two steps.")
                               .arg(TextFormat::timeToString(511.0 / (125000000 / 255)));

    vnt::step_t edge;
    edge.conditions[0] = cond::rising;
    struct row
    {
        const char* name;
        double t_min;
        bool no_min;
        double t_max;
        bool no_max;
        bool valid;
    };
    // A bound that is switched off is neither checked against the limit nor compared with the
    // other one: in the last row the unused minimum of 1 s stands above a maximum of 1 ms and the
    // step is still valid.
    const row rows[] = {
        {"both within", 10e-6, false, 1.04e-3, false, true},
        {"maximum beyond", 10e-6, false, 1.05e-3, false, false},
        {"minimum alone beyond", 1.05e-3, false, 0, true, false},
        {"maximum beyond but off", 10e-6, false, 1.0, true, true},
        {"minimum beyond but off", 1.0, true, 1e-3, false, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        vnt::step_t delay = VarnetStepsData::newDelayStep();
        delay.t_min = r.t_min;
        delay.no_min = r.no_min;
        delay.t_max = r.t_max;
        delay.no_max = r.no_max;
        // The edges on both sides satisfy the rule for neighbours, so only the bounds decide.
        data.setSteps({edge, delay, edge});
        EXPECT_EQ(data.isStepValid(1), r.valid);
        EXPECT_EQ(data.stepError(1), r.valid ? QString() : reason);
        unbound.setSteps({edge, delay, edge});
        EXPECT_TRUE(unbound.isStepValid(1));
    }
}

// Views may ask for rows and channels that are not listed: the answers are no_channel, -1, an
// empty label and a transparent colour, not a failure. The sequence is empty here, so even step 0
// is out of range.
TEST_F(StepsData, ChannelQueriesAnswerNeutralValuesOutsideTheList)
{
    EXPECT_EQ(data.channelAt(3), 3u);
    EXPECT_EQ(data.channelAt(4), trs::no_channel);
    EXPECT_EQ(data.channelIndex(9), -1);
    EXPECT_EQ(data.channelLabel(2), QStringLiteral("CH 3"));
    EXPECT_TRUE(data.channelLabel(9).isEmpty());
    EXPECT_EQ(data.channelColors(9).first, QColor(Qt::transparent));
    EXPECT_EQ(data.getStep(0).no_min, true); // a default step out of range
}

} // namespace
