/*
 * Drives a vertical tab strip through its public interface and checks selection, sizes, scrolling,
 * painting and item lifetime. A fixture builds a window holding one strip and records the strip's
 * selection signal from before the first item is added. The tests add items, usually show the
 * window at a chosen height, then send mouse events or move the scroll bar and read the result
 * from getters, signals, the captured log or pixels of a rendered image. A rendered image is a
 * snapshot, so the strip has to be rendered again after a change before its pixels are checked.
 */
#include "test_helpers.h"

#include "common/event_counter.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_button.h"
#include "vel_widgets/tabs/vel_tab_item.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"
#include "vel_widgets/theme/vel_paint.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace Vel_widgets;

namespace {

// The members' order matters on teardown: the spy goes first, then the window, which deletes the
// strip as its child. The raw strip pointer is therefore not deleted here.
class TabStripTest : public ::testing::Test
{
protected:
    TabStripTest()
    {
        window.resize(400, 300);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // With no layout margins and only a horizontal alignment, the strip takes the window's
        // full height but keeps its own width. Tests can thus set the strip's height through the
        // window.
        strip = new Vel_tab(&window);
        layout->addWidget(strip, 0, Qt::AlignLeft);
        // Connected while the strip is still empty, so the signals caused by adding items are
        // recorded too. Tests interested only in later selections clear the spy first.
        spy = std::make_unique<QSignalSpy>(strip, &Vel_tab::itemSelected);
    }

    // The item's index is the count before it is added: the first gets 0, the next 1. A caller
    // that drops the returned pointer leaves the item's lifetime to the strip, while one that
    // keeps it becomes a second owner.
    std::shared_ptr<Vel_tab_item_textonly> add(const QString& text, bool isNew = false)
    {
        auto item = std::make_shared<Vel_tab_item_textonly>(strip, strip->count(), text, isNew);
        strip->addItem(item);
        return item;
    }

    // The locked pointer is gone when this returns, so the raw pointer is good only as long as the
    // item has another owner. An index without an item gives null, which the callers don't check.
    Vel_tab_item* item(int index) const { return strip->getItem(index).lock().get(); }

    // Collects the index carried by each recorded signal, oldest first, so a comparison checks the
    // number of selections as well as their order.
    QList<int> selections() const
    {
        QList<int> indices;
        for (const auto& arguments : *spy)
            indices << arguments.at(0).toInt();
        return indices;
    }

    // Sets the height before showing, then renders once, because the arrows are brought up to date
    // by painting. Without the render a test would read the arrows of the former layout.
    void showAt(int height)
    {
        window.resize(400, height);
        window.show();
        renderWidget(strip); // settles sizes and arrows
    }

    QWidget window;
    Vel_tab* strip;
    std::unique_ptr<QSignalSpy> spy;
};

} // namespace

// Three additions give three signals that carry 0, not the index of the new item, and the checked
// state stays with the first item throughout.
TEST_F(TabStripTest, EveryAdditionSelectsTheFirstItem)
{
    add(QStringLiteral("General"));
    add(QStringLiteral("Appearance"));
    add(QStringLiteral("Network"));
    EXPECT_EQ(strip->count(), 3);
    EXPECT_EQ(selections(), (QList<int>{0, 0, 0}));
    EXPECT_EQ(strip->getCurrentItem(), 0);
    EXPECT_TRUE(item(0)->isChecked());
    EXPECT_FALSE(item(1)->isChecked());
}

TEST_F(TabStripTest, ClickSelectsAndAClickedItemStaysChecked)
{
    add(QStringLiteral("General"));
    add(QStringLiteral("Appearance"));
    add(QStringLiteral("Network"));
    showAt(300);
    // The three additions have each announced index 0. Dropping those leaves only what the clicks
    // cause.
    spy->clear();
    clickMouse(item(2), QPoint(10, 5));
    EXPECT_EQ(selections(), QList<int>{2});
    EXPECT_FALSE(item(0)->isChecked());
    EXPECT_FALSE(item(1)->isChecked());
    EXPECT_TRUE(item(2)->isChecked());
    EXPECT_EQ(strip->getCurrentItem(), 2);
    // A plain checkable button would switch off on a second click. Here the item stays checked and
    // the selection is announced again, hence {2, 2}.
    clickMouse(item(2), QPoint(10, 5));
    EXPECT_EQ(selections(), (QList<int>{2, 2}));
    EXPECT_TRUE(item(2)->isChecked());
}

TEST_F(TabStripTest, PressLogsNameIndexAndDoubleClickIsRelayed)
{
    add(QStringLiteral("General"));
    add(QStringLiteral("Network"));
    showAt(300);
    // Only item 1 gets a log name. The click on item 0 must therefore leave no line, and the
    // single expected line shows the quoted name followed by the index.
    item(1)->setLogName(QStringLiteral("SettingWindow/Tab"));
    LogCapture log;
    clickMouse(item(0), QPoint(10, 5));
    clickMouse(item(1), QPoint(10, 5));
    EXPECT_EQ(log.infoLines(), QStringList{QStringLiteral("\"SettingWindow/Tab\" 1 clicked")});

    QSignalSpy doubled(strip, &Vel_tab::itemDoubleClicked);
    // Sent straight to the item, whose own index must arrive in the strip's signal. The strip
    // itself gets no event from the test.
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(10, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(item(1), &event);
    ASSERT_EQ(doubled.count(), 1);
    EXPECT_EQ(doubled.at(0).at(0).toInt(), 1);
}

// Checks the size before the window is first shown. At that point no item is visible in Qt's
// sense, so the strip has to tell an explicitly hidden item from one that merely waits for its
// window.
TEST_F(TabStripTest, WidthFollowsTheWidestVisibleItemAndHiddenOnesTakeNoRoom)
{
    add(QStringLiteral("A"));
    auto wide = add(QStringLiteral("A much longer page name"));
    add(QStringLiteral("B"));
    const int wide_width = wide->width();
    EXPECT_GE(wide_width, textWidth(kitFont(), QStringLiteral("A much longer page name")));
    // The strip is 20 px wider than its widest item, and the scrolled content is exactly as tall
    // as its items together, without gaps.
    EXPECT_EQ(strip->width(), wide_width + 20);
    EXPECT_EQ(strip->scrollArea()->widget()->height(), item(0)->height() * 3);

    wide->hide();
    // Hiding an item is followed by an explicit request to recompute. Afterwards two heights
    // remain of three, and the width comes from the wider of the two short items.
    strip->optimizeSize();
    EXPECT_EQ(strip->scrollArea()->widget()->height(), item(0)->height() * 2);
    EXPECT_EQ(strip->width(), std::max(item(0)->width(), item(2)->width()) + 20);
    EXPECT_LT(strip->width(), wide_width + 20);
    // Shown, the others stretch to the strip's width and keep their heights.
    showAt(300);
    EXPECT_EQ(item(0)->width(), strip->width() - 20);
    EXPECT_EQ(strip->scrollArea()->widget()->height(), item(0)->height() * 2);
}

TEST_F(TabStripTest, TextOnlyItemReservesRoomForTheBadgeAfterItsText)
{
    const QString text = QStringLiteral("Trigger");
    const int text_width = textWidth(kitFont(), text);
    window.show();
    Vel_tab_item_textonly badged(&window, 0, text, true);
    badged.show();
    // The minimum width is lifted first, since otherwise Qt would hold the resize to the old
    // minimum and the test would not see the item work out its own. Asked for 10 px, the item must
    // come back at its text's width plus 30.
    badged.setMinimumWidth(0);
    badged.resize(10, badged.height());
    EXPECT_EQ(badged.width(), text_width + 30);
    EXPECT_EQ(badged.minimumWidth(), text_width + 30);
    const QFontMetrics metrics(kitFont());
    EXPECT_EQ(badged.height(), metrics.height() - metrics.lineWidth() + 10);

    badged.setMinimumWidth(0);
    // With 70 px beyond the text, x0 below is (70 - 30) / 2 = 20: 20 px free, the text, 30 px for
    // the badge, then 20 px free again.
    badged.resize(text_width + 70, badged.height());
    const QImage image = renderWidget(&badged);
    // Text and badge centred together: the badge right after the text.
    const int x0 = (badged.width() - text_width - 30) / 2;
    const QColor orange = Vel_color::getColor(Vel_color::Role::Orange);
    EXPECT_TRUE(containsColor(image, orange, QRect(x0 + text_width, 0, 30, badged.height())));
    EXPECT_FALSE(containsColor(image, orange, QRect(0, 0, x0 + text_width, badged.height())));
    const QRect text_ink =
        inkBounds(image, Vel_color::getColor(Vel_color::Role::Background), QRect(0, 0, x0 + text_width, 30));
    // This also fails if no text was drawn, because an empty result has its left edge at 0 and x0
    // is 20.
    EXPECT_GE(text_ink.left(), x0);
}

TEST_F(TabStripTest, ArrowsShowOnlyTowardsMoreItems)
{
    for (int i = 0; i < 12; ++i)
        add(QStringLiteral("Page %1").arg(i));
    // Heights below are given in items rather than pixels, because an item's height depends on the
    // font.
    const int item_height = item(0)->height();

    showAt(item_height * 12 + 40); // everything fits
    EXPECT_TRUE(strip->upButton()->isHidden());
    EXPECT_TRUE(strip->downButton()->isHidden());

    showAt(item_height * 5);
    QScrollBar* bar = strip->scrollArea()->verticalScrollBar();
    // Without a scroll range the arrow checks that follow would say nothing, so the test stops
    // here.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(strip->upButton()->isHidden());
    EXPECT_FALSE(strip->downButton()->isHidden());

    bar->setValue(bar->maximum());
    // Moving the scroll bar alone isn't enough: the arrows are compared only after another paint.
    renderWidget(strip);
    EXPECT_FALSE(strip->upButton()->isHidden());
    EXPECT_TRUE(strip->downButton()->isHidden());

    // Each arrow press moves by 30 px.
    pressMouse(strip->upButton(), QPoint(10, 5));
    releaseMouse(strip->upButton(), QPoint(10, 5));
    EXPECT_EQ(bar->value(), bar->maximum() - 30);
    // From 30 px above the end there is content in both directions, so both arrows are expected
    // once the strip has been painted again.
    renderWidget(strip);
    EXPECT_FALSE(strip->upButton()->isHidden());
    EXPECT_FALSE(strip->downButton()->isHidden());
}

TEST_F(TabStripTest, MarkerPointsAtTheCurrentItemOrUpWhenItIsAbove)
{
    for (int i = 0; i < 12; ++i)
        add(QStringLiteral("Page %1").arg(i));
    const int item_height = item(0)->height();
    showAt(item_height * 5);
    const QColor track = Vel_color::getColor(Vel_color::Role::Disabled);
    const QColor background = Vel_color::getColor(Vel_color::Role::Background);

    strip->setCurrentItem(1);
    QImage image = renderWidget(strip);
    const int w = strip->width();
    // The middle of item 1 in the strip's own coordinates. Mapping through the parents takes in
    // the scroll position and any offset of the scroll area.
    const int y = item(1)->mapTo(strip, QPoint(0, 0)).y() + item_height / 2;
    // The outer triangle's tip left of the inner one, the inside background-coloured.
    EXPECT_EQ(pixelAt(image, w - 3, y), background);
    // Seven rows above the tip the same column is outside the background-coloured inside, which
    // shows that the pixel before was part of a shape and not just blank band.
    EXPECT_NE(pixelAt(image, w - 3, y - 7), background);
    EXPECT_EQ(pixelAt(image, w - 4, 30), track); // the track
    // No up triangle at the top.
    EXPECT_NE(pixelAt(image, w - 4, 3), track);

    // Scrolled down past the current item: an up triangle instead.
    QScrollBar* bar = strip->scrollArea()->verticalScrollBar();
    // Item 1 is now above the view, so the pointer beside it has to give way to the triangle at
    // the top edge.
    bar->setValue(bar->maximum());
    image = renderWidget(strip);
    EXPECT_EQ(pixelAt(image, w - 4, 3), track);
    EXPECT_EQ(pixelAt(image, w - 7, 3), track);
    // The triangle narrows towards the top: at w - 7 it covers row 3 but no longer row 1. The loop
    // that follows leaves out 20 rows at both ends, where such triangles may be.
    EXPECT_NE(pixelAt(image, w - 7, 1), track);
    // And no pointer anywhere along the band.
    for (int row = 20; row < strip->height() - 20; ++row)
        EXPECT_NE(pixelAt(image, w - 9, row), track) << row;

    // The current item below the view: a down triangle at the bottom.
    bar->setValue(0);
    // Relies on the selection not scrolling the view. At scroll position 0 item 10 of 12 lies
    // below the five item heights shown, which calls for the triangle at the bottom.
    strip->setCurrentItem(10);
    image = renderWidget(strip);
    const int h = strip->height();
    EXPECT_EQ(pixelAt(image, w - 4, h - 3), track);
}

// A strip that had items keeps its marker band once they are gone (one that
// never had any has no width to paint in), and draws neither the track nor
// the marker there.
TEST_F(TabStripTest, EmptyStripDrawsNoTrackNoMarker)
{
    const QColor track = Vel_color::getColor(Vel_color::Role::Disabled);
    add(QStringLiteral("General"));
    add(QStringLiteral("Network"));
    showAt(200);
    // Shows that the track's colour can be found at all, so that its absence after clearing means
    // something.
    ASSERT_TRUE(containsColor(renderWidget(strip), track)) << "a strip with items shows its track";

    strip->clear();
    // Only the width collapses, to the marker band. The height is still the window's 200.
    EXPECT_EQ(strip->size(), QSize(Vel_tab::marker_band, 200));
    const QImage image = renderWidget(strip);
    // A strip without width would give a null image, in which no colour is found, and the track
    // check would pass without testing anything.
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), strip->size());
    EXPECT_FALSE(containsColor(image, track));
    EXPECT_EQ(strip->getCurrentItem(), -1);
}

// With two items the valid indices are 0 and 1. Both bad ones must leave a warning each, no signal
// and the old selection, and asking for the index just past the end gives an expired pointer
// instead of failing.
TEST_F(TabStripTest, BadReferenceWarnsAndChangesNothing)
{
    add(QStringLiteral("General"));
    add(QStringLiteral("Network"));
    spy->clear();
    LogCapture log;
    strip->setCurrentItem(5);
    strip->setCurrentItem(-1);
    EXPECT_EQ(log.warningLines(), (QStringList{QStringLiteral("item reference does not exists\n"),
                                               QStringLiteral("item reference does not exists\n")}));
    EXPECT_EQ(strip->getCurrentItem(), 0);
    EXPECT_TRUE(spy->isEmpty());
    EXPECT_TRUE(strip->getItem(2).expired());
}

TEST_F(TabStripTest, ClearReleasesTheItems)
{
    auto kept = add(QStringLiteral("Kept by the owner"));
    QPointer<Vel_tab_item> released = item(0) == kept.get() ? nullptr : item(0);
    add(QStringLiteral("Released"));
    // Nobody but the strip keeps this item. The guarded pointer turns null when the item is
    // destroyed, and it is checked without running the event loop, so clearing must delete at once
    // rather than later.
    QPointer<Vel_tab_item> second = item(1);
    strip->clear();
    EXPECT_EQ(strip->count(), 0);
    EXPECT_EQ(strip->getCurrentItem(), -1);
    EXPECT_TRUE(second.isNull());
    // The owner's item survives, out of the strip.
    EXPECT_EQ(kept->parent(), nullptr);
    EXPECT_TRUE(kept->isHidden());
}

TEST_F(TabStripTest, OtherKinds)
{
    // The size is fixed for this kind, so even an empty icon gives 60 by 40.
    auto icon_item = std::make_shared<Vel_tab_item_icononly>(strip, 0, QIcon(), true);
    EXPECT_EQ(icon_item->size(), QSize(60, 40));
    strip->addItem(icon_item);
    auto device = std::make_shared<Vel_tab_item_textandicon_device>(strip, 1, true, QStringLiteral("VT7H"));
    strip->addItem(device);
    auto two_lines = std::make_shared<Vel_tab_item_textandicon>(strip, 2, Vel_icon_id::cog,
                                                                QStringLiteral("Logic\nlevels"), true);
    strip->addItem(two_lines);
    EXPECT_EQ(strip->count(), 3);
    const QFontMetrics metrics(kitFont());
    // The line break in the text must count: the height is that of both lines plus 10, measured
    // with the same font the item uses.
    EXPECT_EQ(two_lines->height(),
              metrics.size(Qt::TextExpandTabs, QStringLiteral("Logic\nlevels")).height() + 10);
    EXPECT_GE(two_lines->minimumWidth(), textWidth(kitFont(), QStringLiteral("levels")) + 30 + 35);
    showAt(300);
    // The device icon: a filled circle while there, an empty one without.
    const QColor background = Vel_color::getColor(Vel_color::Role::Background);
    const int w = device->width();
    const int h = device->height();
    // Hover and the checked state may change how an item is filled, so both are switched off
    // before a pixel inside the circle is compared with the plain background.
    setHovered(device.get(), false);
    device->setChecked(false);
    QImage image = renderWidget(device.get());
    EXPECT_NE(pixelAt(image, w - 17, h / 2), background);
    device->setDeviceState(false);
    image = renderWidget(device.get());
    EXPECT_EQ(pixelAt(image, w - 17, h / 2), background);
}

// A direction that is neither up nor down still makes a button, just without an icon. The buttons
// are declared after their parent and so are destroyed before it, which keeps the parent from
// deleting objects on the stack.
TEST(TabButton, DirectionsAndSize)
{
    QWidget parent;
    Vel_tab_button up(Vel_tab_button::Up, &parent);
    Vel_tab_button down(Vel_tab_button::Down, &parent);
    Vel_tab_button other(7, &parent);
    EXPECT_EQ(up.height(), 20);
    EXPECT_EQ(up.minimumWidth(), 20);
    EXPECT_FALSE(up.icon().isNull());
    EXPECT_FALSE(down.icon().isNull());
    EXPECT_TRUE(other.icon().isNull());
}

// Painting asks the items to repaint: that must not come back as a repaint
// of the strip, over and over.
TEST_F(TabStripTest, PaintingSettles)
{
    for (int i = 0; i < 4; ++i)
        add(QStringLiteral("Page %1").arg(i));
    window.show();
    // Counts only paint events that reach the strip itself, not those of its items.
    event_counter counter(*strip, QEvent::Paint);
    strip->update();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // The first round takes in the paints due to showing and updating. At least one must have
    // come, or the zero after the second round would prove nothing.
    ASSERT_GE(counter.count, 1);
    counter.count = 0;
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(counter.count, 0);
}
