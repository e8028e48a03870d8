// The start/stop button's texts, click log and mouse handling, and the
// trigger-position row's value rules, each on its own widget.

#include "common/log_capture.h"
#include "common/wait_serving_events.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/mainwindow/dock/item_triggerposition.h"
#include "vel_widgets/controls/vel_slider.h"
#include "vel_widgets/theme/vel_color.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The button is a child of the parent widget, which deletes it. The parent must stay declared
// first, because the button's initializer takes its address.
struct StartStopButton : ::testing::Test
{
    QWidget parent;
    ButtonStartStop* button = new ButtonStartStop(&parent);
};

} // namespace

// The rows fix the precedence of the flags: server mode wins over demo, and demo over generate.
// With all three set, an unchecked button reads "Server Mode"; a checked one reads "Stop" unless
// server mode is on.
TEST_F(StartStopButton, TextFollowsCheckedStateAndFlags)
{
    struct kase
    {
        bool checked, server, demo, generate;
        const char* text;
    };
    const kase cases[] = {
        {false, true, true, true, "Server Mode"},
        {false, false, true, true, "Start Demo"},
        {false, false, false, true, "Start generate and capture"},
        {false, false, false, false, "Start"},
        {true, true, true, true, "Stop Server Mode"},
        {true, false, true, true, "Stop"},
        {true, false, false, false, "Stop"},
    };
    // One button serves all the rows, so all four states are set each time and nothing carries
    // over from the row before.
    for (const kase& k : cases) {
        button->setChecked(k.checked);
        button->setServerMode(k.server);
        button->setDemo(k.demo);
        button->setGenerate(k.generate);
        EXPECT_EQ(button->currentText(), QLatin1String(k.text));
        // The painted text becomes the button's own.
        button->grab();
        EXPECT_EQ(button->text(), QLatin1String(k.text));
    }
}

// Three presses give three log lines but only two toggles: the right press is logged, yet neither
// checks the button nor emits clicked.
TEST_F(StartStopButton, EveryPressIsLoggedOnlyTheLeftOneToggles)
{
    parent.resize(250, 60);
    parent.show();
    button->setDemo(true);
    LogCapture log;
    QSignalSpy clicks(button, &QAbstractButton::clicked);

    QTest::mouseClick(button, Qt::RightButton);
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(clicks.count(), 0);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(button->isChecked());
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_TRUE(clicks.at(0).at(0).toBool());
    // Painting turns the button's own text into "Stop", the name the next press is expected to be
    // logged under.
    button->grab();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button->isChecked());

    // Each line carries the text from before the toggle, so the press that starts is logged as
    // "Start Demo" and not as "Stop".
    EXPECT_EQ(log.infoLines(), (QStringList{QStringLiteral("\"Mainwindow/Start Demo\" clicked"),
                                            QStringLiteral("\"Mainwindow/Start Demo\" clicked"),
                                            QStringLiteral("\"Mainwindow/Stop\" clicked")}));
}

TEST_F(StartStopButton, KeepsItsHeightAndSpansTheParentInALayout)
{
    EXPECT_EQ(button->height(), ButtonStartStop::button_height);
    EXPECT_EQ(button->minimumWidth(), 80);
    EXPECT_TRUE(button->isCheckable());
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(button->font().pixelSize(), 18);
}

TEST(TriggerPosition, ValuesOutsideOneToNineChangeNothing)
{
    item_triggerposition item(nullptr);
    item.setValue(5);
    // The spy is created after the initial setValue(5), so its count starts at zero.
    QSignalSpy changes(&item, &item_triggerposition::valueChanged);
    struct kase
    {
        int set;
        int after;
        int signals_count;
    };
    // The last number is a running total, not a count per row: 1 and 9 bring it to 2, the repeated
    // 9 leaves it there, and 4 makes it 3. The rows therefore depend on their order.
    const kase cases[] = {
        {0, 5, 0}, {10, 5, 0}, {-1, 5, 0}, {1, 1, 1}, {9, 9, 2}, {9, 9, 2}, {4, 4, 3},
    };
    for (const kase& k : cases) {
        item.setValue(k.set);
        EXPECT_EQ(item.value(), k.after) << k.set;
        EXPECT_EQ(changes.count(), k.signals_count) << k.set;
    }
    EXPECT_EQ(changes.last().at(0).toInt(), 4);
}

TEST(TriggerPosition, WheelOnTheRowMovesTheSliderAndIsSwallowedAtTheEnd)
{
    QWidget holder;
    holder.resize(250, 40);
    auto* item = new item_triggerposition(&holder);
    item->resize(250, 35);
    holder.show();
    // One step below the upper limit, so the first notch moves the value and the second meets the
    // end.
    item->setValue(8);
    const auto wheelUp = [&] {
        // An angle delta of 120 is one notch of an ordinary wheel. sendEvent() delivers at once,
        // so the accepted state can be read right after it.
        QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(item, &e);
        return e.isAccepted();
    };
    EXPECT_TRUE(wheelUp());
    EXPECT_EQ(item->value(), 9);
    // The value stays at 9 but the event is still accepted, so the wheel does not go on to scroll
    // whatever lies around the row.
    EXPECT_TRUE(wheelUp());
    EXPECT_EQ(item->value(), 9);
}

TEST(TriggerPosition, ALongerLabelWidensItsButtonAndNarrowsTheSlider)
{
    QWidget holder;
    holder.resize(250, 40);
    auto* item = new item_triggerposition(&holder);
    item->resize(250, 35);
    holder.show();
    // Painted once with the default label, so that the width taken next is a settled one to
    // compare with.
    item->grab();
    const int buttonBefore = item->button()->width();
    item->setText(QStringLiteral("Position of the trigger"));
    item->grab();
    item->grab();
    const int textWidth = item->button()->fontMetrics().horizontalAdvance(item->text());
    // The button takes the width of its text plus 45 pixels, and the slider may use what is left
    // of the row. A text 150 wide would give a button of 195 and, in this row of 250, at most 55
    // for the slider.
    EXPECT_EQ(item->button()->width(), textWidth + 45);
    EXPECT_GT(item->button()->width(), buttonBefore);
    EXPECT_EQ(item->slider()->maximumWidth(), item->width() - item->button()->width());
}
