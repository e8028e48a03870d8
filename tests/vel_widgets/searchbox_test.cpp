/*
 * Tests a search box made of a line edit, a clear button and two arrow buttons, by looking up
 * those children and checking their places, visibility and signals. The box arranges its parts
 * while painting, so a test changes the text or the arrow setting, paints, and only then reads
 * geometry or visibility. Signal spies on the box confirm that input to a child reaches whoever
 * owns the box.
 */
#include "test_helpers.h"

#include "vel_widgets/controls/vel_searchbox.h"
#include "vel_widgets/controls/vel_searchbox_navicon.h"
#include "vel_widgets/theme/vel_color.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Vel_widgets;

namespace {

class SearchBoxTest : public ::testing::Test
{
protected:
    SearchBoxTest()
    {
        window.resize(400, 100);
        box = new Vel_searchbox(&window);
        box->resize(300, 30);
        // The three buttons share one class, so their kind tells them apart. A kind that is not
        // found leaves its pointer null, which BuiltWithItsParts checks; the other tests use the
        // pointers unchecked.
        for (auto* button : box->findChildren<Vel_searchbox_navicon*>()) {
            if (button->kind() == Vel_searchbox_navicon::Previous)
                prev = button;
            else if (button->kind() == Vel_searchbox_navicon::Next)
                next = button;
            else if (button->kind() == Vel_searchbox_navicon::Clear)
                clear = button;
        }
        field = box->findChild<QLineEdit*>();
        window.show();
    }

    // Paints the box, which settles the layout and the buttons' visibility.
    void paint() { renderWidget(box); }

    QWidget window;
    Vel_searchbox* box;
    Vel_searchbox_navicon* prev = nullptr;
    Vel_searchbox_navicon* next = nullptr;
    Vel_searchbox_navicon* clear = nullptr;
    QLineEdit* field = nullptr;
};

} // namespace

TEST_F(SearchBoxTest, BuiltWithItsParts)
{
    ASSERT_NE(prev, nullptr);
    ASSERT_NE(next, nullptr);
    ASSERT_NE(clear, nullptr);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(box->height(), 30);
    EXPECT_EQ(box->minimumWidth(), 100);
    EXPECT_EQ(clear->size(), QSize(25, 28));
    EXPECT_EQ(field->height(), 25);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Filter..."));
    EXPECT_EQ(field->font().pixelSize(), 14);
}

TEST_F(SearchBoxTest, LayoutWithAndWithoutArrows)
{
    box->setText(QStringLiteral("0x55"));
    paint();
    // The 300 pixels split into 30 for the magnifier, 195 for the field and three buttons of 25,
    // placed at 225, 250 and 275.
    EXPECT_EQ(field->geometry(), QRect(30, 2, 195, 25));
    EXPECT_EQ(next->pos(), QPoint(225, 1));
    EXPECT_EQ(prev->pos(), QPoint(250, 1));
    EXPECT_EQ(clear->pos(), QPoint(275, 1));
    EXPECT_TRUE(next->isVisible());
    EXPECT_TRUE(clear->isVisible());

    box->setNaviArrowButtonVisible(false);
    paint();
    // Without the arrows the field gains their 50 pixels, 195 + 50 = 245, while the clear button
    // stays where it was.
    EXPECT_EQ(field->geometry(), QRect(30, 2, 245, 25));
    EXPECT_EQ(clear->pos(), QPoint(275, 1));
    EXPECT_FALSE(prev->isVisible());
    EXPECT_FALSE(next->isVisible());
}

TEST_F(SearchBoxTest, TooNarrowKeepsTheLastLayout)
{
    box->setText(QStringLiteral("abc"));
    paint();
    // The box has a minimum width of 100, and Qt would hold the resize below to that.
    box->setMinimumWidth(0);
    box->resize(90, 30); // less than 30 + three buttons
    paint();
    // Magnifier and buttons need 30 + 3 * 25 = 105 pixels. At 90 no room is left for a field, so
    // the positions from the 300 pixel layout are kept.
    EXPECT_EQ(field->geometry(), QRect(30, 2, 195, 25));
    EXPECT_EQ(clear->pos(), QPoint(275, 1));
}

TEST_F(SearchBoxTest, ButtonsFollowTheText)
{
    box->setText(QStringLiteral("abc"));
    paint();
    EXPECT_TRUE(clear->isVisible());
    EXPECT_TRUE(prev->isVisible());

    box->setText(QString());
    paint();
    EXPECT_FALSE(clear->isVisible());
    EXPECT_FALSE(prev->isVisible());
    EXPECT_FALSE(next->isVisible());

    // Typing again brings the cross back, not the arrows.
    box->setText(QStringLiteral("a"));
    paint();
    EXPECT_TRUE(clear->isVisible());
    EXPECT_FALSE(prev->isVisible());
    EXPECT_FALSE(next->isVisible());
    paint();
    // The hidden arrows give up their space as well: 300 - 30 - 25 = 245.
    EXPECT_EQ(field->width(), 245);

    // Emptying the text turned the arrows off for good, so the owner has to ask for them again;
    // new text alone does not do it.
    box->setNaviArrowButtonVisible(true);
    paint();
    EXPECT_TRUE(prev->isVisible());
    EXPECT_TRUE(next->isVisible());
}

TEST_F(SearchBoxTest, ClearActsOnPress)
{
    box->setText(QStringLiteral("abc"));
    paint();
    QSignalSpy changed(box, &Vel_searchbox::textChanged);
    pressMouse(clear, QPoint(12, 14));
    EXPECT_TRUE(box->text().isEmpty());
    // Press clears the text and reports it once, with the empty string as argument; the release
    // afterwards must not add a second signal.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), QString());
    releaseMouse(clear, QPoint(12, 14));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(SearchBoxTest, ArrowsAndReturnReachTheOwner)
{
    // An empty box hides its arrows and painting sets the layout, so both steps come before any
    // arrow is pressed.
    box->setText(QStringLiteral("abc"));
    paint();
    QSignalSpy previous(box, &Vel_searchbox::prev);
    QSignalSpy following(box, &Vel_searchbox::next);
    QSignalSpy returned(box, &Vel_searchbox::returnPressed);
    pressMouse(prev, QPoint(12, 14));
    EXPECT_EQ(previous.count(), 1);
    // Checked between the two presses to show that one arrow does not also fire the other's
    // signal.
    EXPECT_EQ(following.count(), 0);
    releaseMouse(prev, QPoint(12, 14));
    pressMouse(next, QPoint(12, 14));
    EXPECT_EQ(following.count(), 1);
    releaseMouse(next, QPoint(12, 14));
    // Emitting the field's own signal tests the forwarding to the box without needing keyboard
    // focus.
    emit field->returnPressed();
    EXPECT_EQ(returned.count(), 1);
}

TEST_F(SearchBoxTest, MagnifierAndOutline)
{
    const QImage image = renderWidget(box);
    // Between magnifier and field: whatever lies beneath the box.
    const QColor beneath = pixelAt(image, 28, 15);
    const QRect magnifier = inkBounds(image, beneath, QRect(3, 3, 25, 24));
    EXPECT_TRUE(QRect(QPoint(6, 6), QPoint(23, 23)).contains(magnifier))
        << magnifier.x() << "," << magnifier.y() << " " << magnifier.width() << "x" << magnifier.height();
    EXPECT_GE(magnifier.width(), 14);
    EXPECT_TRUE(inkIsColour(image, beneath, Vel_color::getColor(Vel_color::Role::Text), QRect(3, 3, 25, 24)));
    // The top row is sampled well inside the box, at x 100 to 149, clear of the corners.
    EXPECT_TRUE(containsColor(image, Vel_color::getColor(Vel_color::Role::Disabled), QRect(100, 0, 50, 1)));
}
