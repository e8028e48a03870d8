/*
 * Drives a pop-up list of entries, a text bubble and a menu entry as a user would, with mouse
 * presses and hovering, then reads back their state, size, log lines and painted pixels. The list
 * tests share a fixture that collects the indexes announced by itemSelected, which is how a real
 * selection is told apart from a press that only hides the list. Expected sizes are computed from
 * the widget's own font and expected colours are asked from Vel_color, so neither depends on the
 * machine's fonts. Deferred deletions are run by hand, because no event loop turns during a test.
 */
#include "test_helpers.h"

#include "vel_widgets/bubbles/vel_bubblebox_item.h"
#include "vel_widgets/bubbles/vel_bubbleinfo.h"
#include "vel_widgets/bubbles/vel_bubblelist.h"
#include "vel_widgets/bubbles/vel_bubblelist_item.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_paint.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <gtest/gtest.h>

#include <memory>

using namespace Vel_widgets;

namespace {

// The order of the members matters: anchor is declared before list because the list's constructor
// takes its address, and so it is also destroyed after the list.
class BubbleListTest : public ::testing::Test
{
protected:
    BubbleListTest() : list(&anchor)
    {
        anchor.setGeometry(100, 100, 40, 35);
        anchor.show();
        // No receiver object is given, so the connection lasts as long as the list. The lambda
        // writes to the fixture's own selected, which makes the order of its entries the order of
        // the signals.
        QObject::connect(&list, &Vel_bubblelist::itemSelected, [this](int index) { selected << index; });
    }

    // The same select flag goes to each addItem call. With true, each new entry takes the check
    // mark from the one before, so only the last text ends up checked.
    void addEntries(const QStringList& texts, bool select)
    {
        for (const QString& text : texts)
            list.addItem(text, select);
    }

    // The entry is looked up at the time of the press, so after clear() and a new addItem() this
    // reaches the new entry. The point is relative to the entry, not to the list.
    void press(int index) { pressMouse(list.item(index), QPoint(2, 2)); }

    QWidget anchor;
    Vel_bubblelist list;
    QList<int> selected;
};

} // namespace

TEST_F(BubbleListTest, SelectMarksTheEntryButNotTheCurrentIndex)
{
    // Three entries are added with select set, and C, the last, keeps the mark.
    addEntries({"A", "B", "C"}, true);
    EXPECT_TRUE(list.item(2)->isChecked());
    EXPECT_FALSE(list.item(0)->isChecked());
    EXPECT_FALSE(list.item(1)->isChecked());
    // -1 stands for no current entry. The check mark and the current index are separate states,
    // which is why the press on the already checked entry 2 below still counts as a change and is
    // announced.
    EXPECT_EQ(list.getCurrentIndex(), -1);

    list.show();
    press(2);
    EXPECT_EQ(selected, QList<int>{2});
    EXPECT_EQ(list.getCurrentIndex(), 2);
    EXPECT_FALSE(list.isVisible());
}

TEST_F(BubbleListTest, PressingTheCurrentEntryOnlyHides)
{
    addEntries({"Capture mode", "Generator mode", "Mixed mode"}, false);
    // Set from code, the current index moves the check mark but emits nothing: the isEmpty() check
    // after the press covers this call as well as the press itself.
    list.setCurrentIndex(1);
    EXPECT_TRUE(list.item(1)->isChecked());
    list.show();
    press(1);
    EXPECT_TRUE(selected.isEmpty());
    EXPECT_FALSE(list.isVisible());

    list.show();
    // A press on another entry shows that the silence above came from the index being current, not
    // from a lost connection.
    press(0);
    EXPECT_EQ(selected, QList<int>{0});
    EXPECT_TRUE(list.item(0)->isChecked());
    EXPECT_FALSE(list.item(1)->isChecked());
}

TEST_F(BubbleListTest, OutOfRangeCurrentIndexChangesNothing)
{
    addEntries({"A", "B", "C"}, false);
    list.setCurrentIndex(1);
    // Three entries make 0 to 2 the valid range, so 3 is the first index past the end. The -1
    // below is refused too, although getCurrentIndex() returns it for "none": it can't be used to
    // deselect.
    list.setCurrentIndex(3);
    list.setCurrentIndex(-1);
    EXPECT_EQ(list.getCurrentIndex(), 1);
    EXPECT_TRUE(list.item(1)->isChecked());
}

TEST_F(BubbleListTest, ListGrowsToItsLimitThenScrolls)
{
    addEntries({"1.8 V"}, false);
    const int entry_height = list.item(0)->height();
    ASSERT_EQ(entry_height, QFontMetrics(list.item(0)->font()).size(Qt::TextSingleLine, "1.8 V").height());
    // The scroll area is one pixel higher than its entries together.
    int expected = entry_height + 1;
    // Entries past the limit, whatever the font's line height.
    const int entries = 200 / entry_height + 3;
    for (int count = 2; count <= entries; ++count) {
        list.addItem(QStringLiteral("Level %1").arg(count), false);
        // The height grows by whole entries and stops once it has reached 200. With entries 17
        // high, 11 of them give 188, the 12th gives 205, and 205 then stays. The loop runs to 200
        // / 17 + 3 = 14, so counts 13 and 14 prove that the growth has ended.
        if (expected < 200)
            expected = count * entry_height + 1;
        EXPECT_EQ(list.scrollAreaWidget()->height(), expected) << count << " entries";
    }
    EXPECT_GE(expected, 200);
    // The last step starts below 200 and adds one entry, so the overshoot is less than one entry's
    // height.
    EXPECT_LT(expected, 200 + entry_height);
    EXPECT_EQ(list.size(), list.bubbleLayoutSizeHint());
}

TEST_F(BubbleListTest, ClearStartsTheIndexesAfresh)
{
    addEntries({"A", "B"}, false);
    list.setCurrentIndex(1);
    // A QPointer becomes null when its object is destroyed, which lets the last line of the test
    // see that clear() really frees the old entries.
    QPointer<Vel_bubblelist_item> old = list.item(0);
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.getCurrentIndex(), -1);
    list.addItem(QStringLiteral("Z"), false);
    // Indexes count from 0 again after clear(); the press below must therefore announce 0, not 2.
    EXPECT_EQ(list.item(0)->getIndex(), 0);
    list.show();
    press(0);
    EXPECT_EQ(selected, QList<int>{0});
    // Runs the pending deleteLater() calls of all objects, as the event loop would.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
}

TEST_F(BubbleListTest, HandlerMayRebuildTheListThatCalledIt)
{
    addEntries({"A", "B"}, false);
    // This handler runs while entry 1 is still handling its press, and it clears the list that
    // holds that entry. The entry's object must therefore outlive the signal, so its deletion has
    // to wait until the press has returned.
    QObject::connect(&list, &Vel_bubblelist::itemSelected, [this](int) {
        list.clear();
        list.addItem(QStringLiteral("rebuilt"), true);
    });
    list.show();
    press(1);
    EXPECT_EQ(list.count(), 1);
    // The old entries go here, after the press. Reading the text afterwards shows that the rebuilt
    // entry was not taken away with them.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(list.item(0)->text(), "rebuilt");
}

TEST_F(BubbleListTest, EntriesReactOnThePressAndLogTheirName)
{
    addEntries({"1.8 V", "2.8 V"}, false);
    list.setLogName(QStringLiteral("Mainwindow/Dock/Logic_level/"));
    list.show();
    LogCapture log;
    // Only a press is sent, without a release: the selection and the log line must both come from
    // the press alone.
    QMouseEvent press_event(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(QApplication::sendEvent(list.item(1), &press_event));
    EXPECT_EQ(selected, QList<int>{1});
    // The logged name is the list's log name followed directly by the entry's text, so the slash
    // has to be part of the log name.
    EXPECT_EQ(log.infoLines(), QStringList{"\"Mainwindow/Dock/Logic_level/2.8 V\" clicked"});
}

TEST_F(BubbleListTest, EntryFitsItsTextAndMarksTheCheckedOne)
{
    addEntries({"3.3 V"}, false);
    Vel_bubblelist_item* entry = list.item(0);
    const QSize text = QFontMetrics(entry->font()).size(Qt::TextSingleLine, "3.3 V");
    // The entry is 30 pixels wider than its text and exactly as high as it.
    EXPECT_EQ(entry->size(), QSize(text.width() + 30, text.height()));
    entry->setChecked(true);
    const QImage image = renderWidget(entry, 2.0);
    const int h = entry->height();
    EXPECT_EQ(pixelAt(image, 1, h / 2), Vel_color::getColor(Vel_color::Role::Accent)); // the marker
    EXPECT_TRUE(containsColor(image, Vel_color::getColor(Vel_color::Role::Accent)));
}

TEST(BubbleInfo, TextAreaTakesTheTextsOneLineSize)
{
    QWidget anchor;
    Vel_bubbleinfo info(&anchor);
    info.setText(QStringLiteral("Short"));
    const QSize short_size = info.size();
    // The expected size comes from boundingRect(), not from size() as for the list entries; the
    // two can differ for the same text.
    EXPECT_EQ(info.textAreaWidget()->size(), QFontMetrics(info.font()).boundingRect("Short").size());
    const QString long_text = QStringLiteral("The sampling rate is too low for this protocol.");
    info.setText(long_text);
    EXPECT_EQ(info.textAreaWidget()->size(), QFontMetrics(info.font()).boundingRect(long_text).size());
    EXPECT_GT(info.width(), short_size.width());
    EXPECT_EQ(info.getText(), long_text);

    // Without the effect the pixels have the bubble's own colours, which the exact comparisons
    // below need.
    info.graphicsEffect()->setEnabled(false);
    const QImage image = renderWidget(&info, 2.0);
    const QColor accent = Vel_color::getColor(Vel_color::Role::Accent);
    const QColor on_accent = Vel_color::getColor(Vel_color::Role::TextOnAccent);
    EXPECT_EQ(pixelAt(image, info.width() - 6, info.height() / 2), accent);
    // The text, inside the outline.
    const QRect text_area(23, 10, info.width() - 23 - 4, info.height() - 20);
    EXPECT_EQ(textColour(image, text_area, accent, {on_accent, Vel_color::getColor(Vel_color::Role::Text)})
                  .name()
                  .toStdString(),
              on_accent.name().toStdString());
}

TEST(BubbleMenuEntry, PaintsByStateAndLogsItsPress)
{
    QWidget window;
    window.resize(300, 100);
    window.show();
    Vel_bubblebox_item entry(&window, QStringLiteral("Settings"));
    EXPECT_EQ(entry.height(), 35);
    EXPECT_EQ(entry.minimumWidth(), 80);
    // The hint leaves 45 pixels beside the text; the height is fixed at 35 whatever the font.
    EXPECT_EQ(entry.sizeHint(), QSize(textWidth(entry.font(), "Settings") + 45, 35));
    entry.show();

    const QColor text = Vel_color::getColor(Vel_color::Role::Text);
    const QColor accent = Vel_color::getColor(Vel_color::Role::Accent);
    // Renders afresh on each call, so it shows the state at that moment. The searched area starts
    // at x = 35, right of the entry's left margin, and the colour is returned as a name such as
    // #rrggbb to make a failure readable.
    const auto drawnIn = [&] {
        const QImage image = renderWidget(&entry, 2.0);
        return textColour(image, QRect(35, 2, entry.width() - 35, 30),
                          Vel_color::getColor(Vel_color::Role::Background), {text, accent})
            .name()
            .toStdString();
    };
    EXPECT_EQ(drawnIn(), text.name().toStdString());
    setHovered(&entry, true);
    EXPECT_EQ(drawnIn(), accent.name().toStdString());
    setHovered(&entry, false);

    LogCapture log;
    clickMouse(&entry, QPoint(40, 17));
    // Without a log name a click writes nothing; the same click is logged once a name is set.
    EXPECT_TRUE(log.infoLines().isEmpty());
    entry.setLogName(QStringLiteral("Mainwindow/Tabs/Settings"));
    clickMouse(&entry, QPoint(40, 17));
    EXPECT_EQ(log.infoLines(), QStringList{"\"Mainwindow/Tabs/Settings\" clicked"});
}
