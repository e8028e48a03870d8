/*
 * Checks that a check box built with an id sends this id along with its clicks and state changes,
 * next to the plain QCheckBox signals. The tests connect a Recorder to the box first and then
 * compare the lists it collected from click().
 */
#include "test_helpers.h"

#include "vel_widgets/custom/velcheckbox.h"
#include "vel_widgets/theme/vel_paint.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// The connected lambdas keep the recorder's address, so it has to stay in place for as long as the
// box can still emit.
struct Recorder
{
    QList<std::pair<bool, qint8>> clicks;
    QList<std::pair<int, qint8>> states;
    int base_clicks = 0;
    int base_states = 0;

    void listen(VelCheckBox& box)
    {
        QObject::connect(&box, &VelCheckBox::clickedChanged,
                         [this](bool c, qint8 id) { clicks << std::pair(c, id); });
        QObject::connect(&box, qOverload<int, qint8>(&VelCheckBox::stateChanged),
                         [this](int s, qint8 id) { states << std::pair(s, id); });
        QObject::connect(&box, &QCheckBox::clicked, [this] { ++base_clicks; });
        QObject::connect(&box, qOverload<int>(&QCheckBox::stateChanged), [this] { ++base_states; });
    }
};

} // namespace

TEST(IdCheckBox, ReportsItsIdWithEveryChange)
{
    QWidget parent;
    VelCheckBox box(7, &parent, QStringLiteral("Channel 7"));
    EXPECT_EQ(box.id(), 7);
    EXPECT_EQ(box.accessibleName(), "VelCheckBox");
    EXPECT_EQ(box.minimumWidth(), Vel_widgets::textWidth(box.font(), "Channel 7") + 45);
    EXPECT_FALSE(box.hasNewMark());
    Recorder recorder;
    recorder.listen(box);

    box.click();
    EXPECT_EQ(recorder.clicks, (QList<std::pair<bool, qint8>>{{true, 7}}));
    EXPECT_EQ(recorder.states, (QList<std::pair<int, qint8>>{{Qt::Checked, 7}}));
    EXPECT_EQ(recorder.base_clicks, 1);
    EXPECT_EQ(recorder.base_states, 1);

    // A new id counts from the next signal on. The box is checked by now, so this click unchecks
    // it and reports {false, 5}.
    box.changeId(5);
    box.click();
    EXPECT_EQ(recorder.clicks.last(), (std::pair<bool, qint8>{false, 5}));
    EXPECT_EQ(recorder.states.last(), (std::pair<int, qint8>{Qt::Unchecked, 5}));
}

TEST(IdCheckBox, WithoutAnIdReportsMinusOne)
{
    QWidget parent;
    VelCheckBox box(&parent, QStringLiteral("Any"));
    EXPECT_EQ(box.id(), -1);
    Recorder recorder;
    recorder.listen(box);
    box.click();
    EXPECT_EQ(recorder.clicks, (QList<std::pair<bool, qint8>>{{true, -1}}));
}
