/*
 * Checks a radio button's geometry, colours, logging and event handling by rendering it or sending
 * it mouse and wheel input. The fixture supplies a shown 400 by 200 window as parent, and colours
 * are compared with the theme's roles, not with fixed values. Widths need care: a button starts at
 * its parent's width and takes the width of its text plus margins when painted, so tests render
 * before they check the final width.
 */
#include "test_helpers.h"

#include "vel_widgets/controls/vel_radiobutton.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"
#include "vel_widgets/theme/vel_paint.h"

#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <memory>

using namespace Vel_widgets;

namespace {

// The window is a member, so it outlives the buttons a test makes on its stack; each of those
// removes itself from the window when the test body ends.
class RadioButtonTest : public ::testing::Test
{
protected:
    RadioButtonTest()
    {
        window.resize(400, 200);
        window.show();
    }

    QWidget window;
};

} // namespace

TEST_F(RadioButtonTest, CircleSitsLeftAndTheTextFollows)
{
    Vel_radiobutton button(&window, QStringLiteral("Dark theme"));
    // Qt leaves a child hidden when it is added to a parent that is already visible, so the button
    // has to be shown explicitly.
    button.show();
    ASSERT_EQ(button.height(), 35);
    const QColor background = Vel_color::getColor(Vel_color::Role::Background);
    const QImage image = renderWidget(&button);
    const QRect circle = inkBounds(image, background, QRect(0, 0, 34, 35));
    // The allowed square runs from 11 to 23 both ways, 13 pixels wide with its centre at 17. That
    // is the pixel the checked-dot test samples, so moving the circle affects both tests.
    EXPECT_TRUE(QRect(QPoint(11, 11), QPoint(23, 23)).contains(circle))
        << circle.x() << "," << circle.y() << " " << circle.width() << "x" << circle.height();
    EXPECT_GE(circle.width(), 11);
    EXPECT_GE(circle.height(), 11);
    EXPECT_TRUE(
        inkIsColour(image, background, Vel_color::getColor(Vel_color::Role::Text), QRect(0, 0, 34, 35)));
    const QRect text = inkBounds(image, background, QRect(24, 0, button.width() - 24, 35));
    EXPECT_GE(text.left(), 35);
    // Valid only after the render above: the button began at the window's 400 pixels and painting
    // cut it to the text plus 45.
    EXPECT_EQ(button.width(), textWidth(kitFont(), QStringLiteral("Dark theme")) + 45);
}

TEST_F(RadioButtonTest, CheckedShowsTheDotAndUncheckedTheEmptyCircle)
{
    Vel_radiobutton button(&window, QStringLiteral("Light theme"));
    button.show();
    const QColor background = Vel_color::getColor(Vel_color::Role::Background);
    // The centre of the circle is empty unless checked.
    EXPECT_EQ(pixelAt(renderWidget(&button), 17, 17), background);
    button.setChecked(true);
    EXPECT_EQ(pixelAt(renderWidget(&button), 17, 17), Vel_color::getColor(Vel_color::Role::Text));
}

TEST_F(RadioButtonTest, HoverAccentDisabledGreyEvenUnderTheMouse)
{
    Vel_radiobutton button(&window, QStringLiteral("IIII"));
    button.show();
    const QColor background = Vel_color::getColor(Vel_color::Role::Background);
    const QRect circle(0, 0, 34, 35);
    const QRect label(35, 0, 60, 35);
    setHovered(&button, true);
    QImage image = renderWidget(&button);
    EXPECT_TRUE(inkIsColour(image, background, Vel_color::getColor(Vel_color::Role::Accent), circle));
    EXPECT_TRUE(inkIsColour(image, background, Vel_color::getColor(Vel_color::Role::Accent), label));

    // The hover state set above is left on, so this proves that the disabled colour wins over the
    // accent for both circle and label.
    button.setEnabled(false);
    image = renderWidget(&button);
    const QColor disabled = Vel_color::getColor(Vel_color::Role::Disabled);
    EXPECT_TRUE(inkIsColour(image, background, disabled, circle));
    EXPECT_TRUE(inkIsColour(image, background, disabled, label));
}

TEST_F(RadioButtonTest, PressLogsTheNameOnlyWhenGiven)
{
    Vel_radiobutton button(&window, QStringLiteral("Dark"));
    button.show();
    LogCapture log;
    clickMouse(&button, QPoint(10, 17));
    // Without a log name the click still checks the button but writes nothing to the info log.
    EXPECT_TRUE(log.infoLines().isEmpty());
    EXPECT_TRUE(button.isChecked());

    button.setLogName(QStringLiteral("SettingWindow/Theme/Dark_theme"));
    clickMouse(&button, QPoint(10, 17)); // already checked: logged all the same
    EXPECT_EQ(log.infoLines(), QStringList{QStringLiteral("\"SettingWindow/Theme/Dark_theme\" checked")});
}

TEST_F(RadioButtonTest, MinimumWidthReservesTheBadge)
{
    const QString text = QStringLiteral("Use the dark theme");
    const int text_width = textWidth(kitFont(), text);
    Vel_radiobutton badged(&window, QString(), true);
    badged.setText(text);
    // The badge takes 22 pixels beyond the plain button's margins: 67 against 45. The space is
    // reserved as soon as the text is set, before any painting.
    EXPECT_EQ(badged.minimumWidth(), text_width + 67);
    Vel_radiobutton plain(&window, QString(), false);
    plain.setText(text);
    EXPECT_EQ(plain.minimumWidth(), text_width + 45);
    // Painting sizes the badged button to text, badge and margins.
    badged.show();
    renderWidget(&badged);
    EXPECT_EQ(badged.width(), text_width + 67);
}

TEST_F(RadioButtonTest, TakesTheParentsWidthOrKeepsItsOwn)
{
    Vel_radiobutton child(&window, QStringLiteral("A"));
    // The width comes from the parent, 400 here, and not from the one-letter text, since nothing
    // has been painted yet.
    EXPECT_EQ(child.width(), window.width());
    EXPECT_EQ(child.height(), 35);

    // Without a parent it used to dereference the missing parent.
    Vel_radiobutton orphan(nullptr, QStringLiteral("Orphan"));
    EXPECT_EQ(orphan.height(), 35);
    EXPECT_GE(orphan.width(), 80);
    // This is the minimum before the first paint; the render below then sizes the button to its
    // text plus 45.
    EXPECT_EQ(orphan.minimumWidth(), 80);
    renderWidget(&orphan);
    EXPECT_EQ(orphan.width(), textWidth(kitFont(), QStringLiteral("Orphan")) + 45);
}

TEST_F(RadioButtonTest, WheelOverADisabledButtonScrollsTheView)
{
    QScrollArea area(&window);
    area.resize(200, 100);
    auto* content = new QWidget();
    // Content 600 pixels high in a view of about 100 leaves room to scroll; if it fitted, the
    // scroll bar would stay at 0 whatever the wheel did.
    content->setFixedSize(180, 600);
    auto* button = new Vel_radiobutton(content, QStringLiteral("Disabled"));
    button->move(0, 10);
    button->setEnabled(false);
    // The scroll area takes ownership of the content, and the button goes with it as its child, so
    // neither is deleted here.
    area.setWidget(content);
    area.show();
    // A negative delta turns the wheel towards the user, which moves the view down. The disabled
    // button must let the event through to the scroll area for the value to rise.
    turnWheel(button, QPoint(10, 17), -120);
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
}
