/*
 * Checks two on/off controls, a sliding switch and a push button with a text for each state. The
 * switch is tested by clicking it and reading single pixels of its knob and track, so the
 * coordinates here fix its drawing exactly. The button is tested through its text, colour and
 * width as its state and the mouse change. Hover is mostly simulated by an attribute that triggers
 * no repaint, so a new image is rendered after each change.
 */
#include "test_helpers.h"

#include "vel_widgets/controls/vel_togglebutton.h"
#include "vel_widgets/controls/vel_toggleswitch.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"
#include "vel_widgets/theme/vel_paint.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace Vel_widgets;

namespace {

// The switch is a child of the window, which deletes it. No layout is used, so it keeps its own
// size.
class SwitchTest : public ::testing::Test
{
protected:
    SwitchTest()
    {
        window.resize(200, 100);
        toggle = new Vel_toggleswitch(&window);
        window.show();
    }

    // The knob's pixels on its middle row, against the track.
    QRect knobRow(const QImage& image, const QColor& track) const
    {
        // Columns 12 to 38 of row 17 lie inside the track's outline, which spans 10 to 39. Taking
        // in the outline would add its pixels to the knob's.
        return inkBounds(image, track, QRect(12, 17, 27, 1));
    }

    QWidget window;
    Vel_toggleswitch* toggle;
};

} // namespace

TEST_F(SwitchTest, ClickAnywhereInItsAreaToggles)
{
    EXPECT_EQ(toggle->size(), QSize(50, 35));
    EXPECT_FALSE(toggle->isChecked());
    // Corners far from the drawn track.
    for (const QPoint& point : {QPoint(1, 1), QPoint(48, 33), QPoint(25, 17)}) {
        // Read anew for each point, since the switch is left as the last click put it: on, off,
        // then on again.
        const bool before = toggle->isChecked();
        clickMouse(toggle, point);
        EXPECT_NE(toggle->isChecked(), before) << point.x() << "," << point.y();
    }
}

TEST_F(SwitchTest, PressLogsTheStateItLeadsTo)
{
    LogCapture log;
    // Without a log name the click is not logged, but it still turns the switch on. That is why
    // the next click is the one that logs "unchecked".
    clickMouse(toggle, QPoint(25, 17));
    EXPECT_TRUE(log.infoLines().isEmpty());
    toggle->setLogName(QStringLiteral("Mainwindow/Dock/Trigger/Enable"));
    clickMouse(toggle, QPoint(25, 17)); // checked -> off
    clickMouse(toggle, QPoint(25, 17)); // off -> on
    EXPECT_EQ(log.infoLines(), (QStringList{QStringLiteral("\"Mainwindow/Dock/Trigger/Enable\" unchecked"),
                                            QStringLiteral("\"Mainwindow/Dock/Trigger/Enable\" checked")}));
}

TEST_F(SwitchTest, KnobMovesFifteenPixels)
{
    for (int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
        ThemeGuard guard(theme);
        const QColor track = Vel_color::getColor(Vel_color::Role::Background);
        const QColor knob = Vel_color::getColor(Vel_color::Role::Text);
        // Needed for the second theme, as the first pass leaves the switch on.
        toggle->setChecked(false);
        QImage image = renderWidget(toggle);
        // Off, the knob covers columns 13 to 21. On, it covers 28 to 36, so its middle moves from
        // 17 to 32, and those are the columns sampled below.
        EXPECT_EQ(knobRow(image, track), QRect(13, 17, 9, 1));
        EXPECT_EQ(pixelAt(image, 17, 17), knob);
        // Down the knob's middle column: from y 13 to 21.
        EXPECT_EQ(pixelAt(image, 17, 12), track);
        // The knob's edge is blended with the track, so its end rows are only required to differ
        // from the track, not to have the full knob colour.
        EXPECT_NE(pixelAt(image, 17, 13), track);
        EXPECT_NE(pixelAt(image, 17, 21), track);
        EXPECT_EQ(pixelAt(image, 17, 22), track);
        toggle->setChecked(true);
        image = renderWidget(toggle);
        EXPECT_EQ(knobRow(image, track), QRect(28, 17, 9, 1));
        EXPECT_EQ(pixelAt(image, 32, 17), knob);
        // The knob's old place must show bare track again, so it has moved and not been drawn
        // twice.
        EXPECT_EQ(pixelAt(image, 17, 17), track);
        // The track's outline covers x 10 to 39, y 10 to 24.
        EXPECT_EQ(pixelAt(image, 25, 10), knob);
        EXPECT_EQ(pixelAt(image, 25, 24), knob);
        EXPECT_NE(pixelAt(image, 25, 9), knob);
    }
}

TEST_F(SwitchTest, HoverAndDisabledColours)
{
    // The switch is off here, so x 17 is the knob, x 32 the empty track and (25, 10) the outline.
    setHovered(toggle, true);
    QImage image = renderWidget(toggle);
    EXPECT_EQ(pixelAt(image, 17, 17), Vel_color::getColor(Vel_color::Role::Accent));
    EXPECT_EQ(pixelAt(image, 32, 17), Vel_color::getColor(Vel_color::Role::Disabled));
    EXPECT_EQ(pixelAt(image, 25, 10), Vel_color::getColor(Vel_color::Role::Text));

    toggle->setEnabled(false); // disabled wins over hover
    image = renderWidget(toggle);
    EXPECT_EQ(pixelAt(image, 17, 17), Vel_color::getColor(Vel_color::Role::Disabled));
    EXPECT_EQ(pixelAt(image, 32, 17), Vel_color::getColor(Vel_color::Role::Background));
    EXPECT_EQ(pixelAt(image, 25, 10), Vel_color::getColor(Vel_color::Role::Disabled));
}

// The disabled switch must let the wheel event pass to its parents, up to the scroll area. This
// works only with turnWheel, which marks the event as coming from the system.
TEST_F(SwitchTest, WheelOverADisabledSwitchScrollsTheView)
{
    QScrollArea area(&window);
    area.resize(200, 100);
    auto* content = new QWidget();
    // 600 px of content in a view of 100 px, so there is somewhere to scroll. The negative turn
    // moves down, away from the start value 0.
    content->setFixedSize(180, 600);
    auto* disabled = new Vel_toggleswitch(content);
    disabled->move(0, 10);
    disabled->setEnabled(false);
    // The area takes ownership of the content and with it the switch, so neither is deleted here.
    area.setWidget(content);
    area.show();
    turnWheel(disabled, QPoint(25, 17), -120);
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
}

namespace {

// Holds just a window. The tests put their buttons on the stack, where they are destroyed before
// the window that is their parent.
class ToggleButtonTest : public ::testing::Test
{
protected:
    ToggleButtonTest()
    {
        window.resize(400, 100);
        window.show();
    }

    QWidget window;
};

} // namespace

// Both constructors must start in the on state with its colour, and the text given is shown as it
// is until a state change or the mouse replaces it.
TEST_F(ToggleButtonTest, StartsOnWithTheOnColour)
{
    Vel_togglebutton button(&window, QStringLiteral("Run"));
    EXPECT_TRUE(button.getState());
    EXPECT_EQ(button.stateColor(), QColor(0xea, 0x99, 0x99));
    EXPECT_EQ(button.text(), QStringLiteral("Run"));

    Vel_togglebutton with_icon(&window, Vel_icon_id::play, QStringLiteral("Play"));
    EXPECT_TRUE(with_icon.getState());
    EXPECT_EQ(with_icon.stateColor(), QColor(0xea, 0x99, 0x99));
}

TEST_F(ToggleButtonTest, SetStateSwapsTextAndColourOnlyOnAChange)
{
    Vel_togglebutton button(&window, QStringLiteral("Generator"));
    // The first text is the one shown normally, the second the one shown under the mouse. Setting
    // them leaves the current text alone.
    button.setOnTexts(QStringLiteral("Running"), QStringLiteral("Stop"));
    button.setOffTexts(QStringLiteral("Stopped"), QStringLiteral("Start"));

    button.setState(true); // already on: nothing changes
    EXPECT_EQ(button.text(), QStringLiteral("Generator"));
    EXPECT_EQ(button.stateColor(), QColor(0xea, 0x99, 0x99));

    // A real change replaces the constructor's text with the normal off text and fits the minimum
    // width to it, 45 px more than the text needs.
    button.setState(false);
    EXPECT_FALSE(button.getState());
    EXPECT_EQ(button.text(), QStringLiteral("Stopped"));
    EXPECT_EQ(button.stateColor(), QColor(0xb6, 0xd7, 0xa8));
    EXPECT_EQ(button.minimumWidth(), textWidth(kitFont(), QStringLiteral("Stopped")) + 45);

    // Under the mouse the hover text shows at once.
    setHovered(&button, true);
    button.setState(true);
    EXPECT_EQ(button.text(), QStringLiteral("Stop"));
    EXPECT_EQ(button.stateColor(), QColor(0xea, 0x99, 0x99));
}

// The events alone switch the text, without a change of state. On leaving, the normal on text
// appears and not the constructor's "Generator", which is gone by then.
TEST_F(ToggleButtonTest, EnterAndLeaveSwitchToTheHoverText)
{
    Vel_togglebutton button(&window, QStringLiteral("Generator"));
    button.setOnTexts(QStringLiteral("Running"), QStringLiteral("Stop"));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.text(), QStringLiteral("Stop"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.text(), QStringLiteral("Running"));
}

TEST_F(ToggleButtonTest, HoverFillsWithTheStateColour)
{
    Vel_togglebutton button(&window, QStringLiteral("Generator"));
    button.show();
    // A point near the left edge at mid-height, used for all four renders so that only the fill
    // differs between them.
    const QPoint fill_point(6, 17);
    EXPECT_EQ(pixelAt(renderWidget(&button), fill_point.x(), fill_point.y()),
              Vel_color::getColor(Vel_color::Role::Background));
    setHovered(&button, true);
    EXPECT_EQ(pixelAt(renderWidget(&button), fill_point.x(), fill_point.y()), QColor(0xea, 0x99, 0x99));
    // The mouse still counts as over the button, so the fill must follow the state at once, from
    // the on colour to the off colour.
    button.setState(false);
    EXPECT_EQ(pixelAt(renderWidget(&button), fill_point.x(), fill_point.y()), QColor(0xb6, 0xd7, 0xa8));
    // Disabling takes away the fill, although the hover attribute was set and not reset by the
    // test.
    button.setEnabled(false);
    EXPECT_EQ(pixelAt(renderWidget(&button), fill_point.x(), fill_point.y()),
              Vel_color::getColor(Vel_color::Role::Background));
}
