/*
 * Tests a tab bar built around a QTabWidget, with a plus button that follows the last tab and a
 * separate settings button. Adding and closing through the bar's own methods changes the tabs at
 * once, whereas a press on a tab's close button just asks, sending the tab's present index and
 * leaving the decision to the owner. The tests act on the inner tab widget and the buttons, then
 * compare signals, log lines, positions and colours. They also cover the limit of twelve tabs and
 * what happens to a page after its tab is closed.
 */
#include "test_helpers.h"

#include "vel_widgets/tabs/vel_tabbar.h"
#include "vel_widgets/tabs/vel_tabbar_buttons.h"
#include "vel_widgets/theme/vel_color.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace Vel_widgets;

namespace {

class TabBarTest : public ::testing::Test
{
protected:
    TabBarTest()
    {
        window.resize(1200, 100);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        bar = new Vel_tabbar(&window);
        layout->addWidget(bar);
        // The stretch takes the height left over in the 100 pixel window, so the layout does not
        // have to spread the bar over it.
        layout->addStretch(1);
        // Shown once the layout is complete, so the tests start from real widths and positions.
        window.show();
    }

    // Gives null when the index has no button on that side or the button is of another class, so
    // callers can assert on it.
    Vel_tabbarbuttonclosetab* closeButton(int index) const
    {
        return qobject_cast<Vel_tabbarbuttonclosetab*>(
            bar->tabWidget()->tabBar()->tabButton(index, QTabBar::RightSide));
    }

    // Sums the tabs' actual rectangles, since a tab's width depends on its text; the plus button's
    // expected position is derived from this.
    int tabsWidth() const
    {
        int total = 0;
        for (int i = 0; i < bar->tabWidget()->tabBar()->count(); ++i)
            total += bar->tabWidget()->tabBar()->tabRect(i).width();
        return total;
    }

    QWidget window;
    // Owned by window through Qt's parent relation, so the fixture does not delete it.
    Vel_tabbar* bar;
};

} // namespace

TEST_F(TabBarTest, Construction)
{
    EXPECT_EQ(bar->height(), 32);
    EXPECT_EQ(bar->tabCount(), 0);
    EXPECT_TRUE(bar->tabWidget()->tabsClosable());
    EXPECT_TRUE(bar->tabWidget()->isMovable());
    EXPECT_EQ(bar->tabWidget()->font().pixelSize(), 14);
    EXPECT_EQ(bar->plusButton()->size(), QSize(30, 30));
    EXPECT_EQ(bar->settingsButton()->size(), QSize(26, 26));
    // No "font-style" declaration: the family comes from the widget's font.
    EXPECT_FALSE(bar->tabWidget()->styleSheet().contains(QStringLiteral("font-style")));
    EXPECT_TRUE(
        bar->tabWidget()->styleSheet().contains(QStringLiteral("min-width: 50px;   max-width: 150px;")));
}

TEST_F(TabBarTest, TwelveTabsAtMost)
{
    QSignalSpy current(bar, &Vel_tabbar::currentChanged);
    for (int i = 0; i < 12; ++i)
        bar->addTab(QStringLiteral("Workspace %1").arg(i));
    EXPECT_EQ(bar->tabCount(), 12);
    EXPECT_EQ(bar->tabWidget()->count(), 12);
    // Taken after filling the bar: the refused additions below must not add a single change of the
    // current tab.
    const int signals_so_far = current.count();

    // Each of the three ways to add a tab has to respect the limit, so each is tried on the full
    // bar.
    bar->addTab(QStringLiteral("Thirteenth"));
    bar->addTab(std::make_shared<QWidget>(), QStringLiteral("Thirteenth"));
    bar->addTab(std::make_shared<QWidget>(), QIcon(), QStringLiteral("Thirteenth"));
    EXPECT_EQ(bar->tabCount(), 12);
    EXPECT_EQ(bar->tabWidget()->count(), 12);
    EXPECT_EQ(current.count(), signals_so_far);

    bar->closeTab(3);
    EXPECT_EQ(bar->tabCount(), 11);
    bar->addTab(QStringLiteral("Again"));
    EXPECT_EQ(bar->tabCount(), 12);
    // Closing one tab makes room again, and the new tab goes to the end, at index 11.
    EXPECT_EQ(bar->tabWidget()->tabText(11), QStringLiteral("Again"));
}

TEST_F(TabBarTest, BadIndexIsIgnoredAndClosedPagesAreReleased)
{
    bar->addTab(QStringLiteral("One"));
    bar->addTab(QStringLiteral("Two"));
    // A QPointer becomes null when the page is deleted, which shows its release without touching
    // freed memory.
    QPointer<QWidget> page = bar->tabWidget()->widget(0);
    // With two tabs the valid indices are 0 and 1, so 2 is the first one past the end.
    for (int bad : {-1, 2, 99}) {
        bar->closeTab(bad);
        EXPECT_EQ(bar->tabCount(), 2) << bad;
    }
    bar->closeTab(0);
    EXPECT_EQ(bar->tabCount(), 1);
    EXPECT_TRUE(page.isNull());

    // A page the caller still holds outlives its tab, out of the bar.
    auto kept = std::make_shared<QWidget>();
    bar->addTab(kept, QStringLiteral("Kept"));
    // "Two" moved to index 0 when the first tab was closed, which leaves "Kept" at 1.
    bar->closeTab(1);
    // The page must have no parent left: the caller's shared_ptr still owns it, and a parent that
    // also deleted it would free it twice.
    EXPECT_EQ(kept->parent(), nullptr);
}

TEST_F(TabBarTest, CloseButtonAsksForTheTabsPresentIndex)
{
    bar->addTab(QStringLiteral("A"));
    bar->addTab(QStringLiteral("B"));
    bar->addTab(QStringLiteral("C"));
    // Fetched before the move because the button travels with its tab: after moving 0 to 2 the
    // order is B, C, A.
    Vel_tabbarbuttonclosetab* close_a = closeButton(0);
    ASSERT_NE(close_a, nullptr);
    QSignalSpy moved(bar, &Vel_tabbar::tabMoved);
    bar->tabWidget()->tabBar()->moveTab(0, 2); // as a drag does
    EXPECT_EQ(moved.count(), 1);
    QSignalSpy requested(bar, &Vel_tabbar::tabCloseRequested);
    LogCapture log;
    close_a->setLogName(QStringLiteral("CloseTabButton/A"));
    pressMouse(close_a, QPoint(6, 6));
    ASSERT_EQ(requested.count(), 1);
    // The index is looked up at the time of the press. One remembered from creation would be 0 and
    // would name B.
    EXPECT_EQ(requested.at(0).at(0).toInt(), 2);
    EXPECT_EQ(bar->tabCount(), 3); // the owner decides
    EXPECT_EQ(bar->tabWidget()->tabText(2), QStringLiteral("A"));
    EXPECT_EQ(log.infoLines(), QStringList{QStringLiteral("\"CloseTabButton/A\" clicked")});
    // The press comes without a release, yet the button must not be left in its pressed state.
    EXPECT_FALSE(close_a->isDown());
}

TEST_F(TabBarTest, PlusFollowsTheTabsVerticallyCentred)
{
    bar->addTab(QStringLiteral("Workspace"));
    // The plus button starts 50 pixels plus the tabs' total width from the left. Its 30 pixels in
    // a bar 32 high leave (32 - 30) / 2 = 1 above.
    EXPECT_EQ(bar->plusButton()->pos(), QPoint(50 + tabsWidth(), 1));
    bar->addTab(QStringLiteral("A longer workspace name"));
    bar->addTab(QStringLiteral("Third"));
    EXPECT_EQ(bar->plusButton()->x(), 50 + tabsWidth());
    bar->resize(900, 32);
    EXPECT_EQ(bar->plusButton()->pos(), QPoint(50 + tabsWidth(), 1));
    // Closing a tab in the middle shortens the row, so the button has to move back to the left.
    bar->closeTab(1);
    EXPECT_EQ(bar->plusButton()->x(), 50 + tabsWidth());
}

TEST_F(TabBarTest, PlusPressLogsOncePerPressWithAName)
{
    QSignalSpy add(bar, &Vel_tabbar::addTabPressed);
    LogCapture log;
    clickMouse(bar->plusButton(), QPoint(15, 15));
    clickMouse(bar->plusButton(), QPoint(15, 15));
    EXPECT_EQ(add.count(), 2);
    EXPECT_EQ(log.infoLines(),
              (QStringList{QStringLiteral("\"Mainwindow/WorkspaceTabbar/AddWorkspace\" clicked"),
                           QStringLiteral("\"Mainwindow/WorkspaceTabbar/AddWorkspace\" clicked")}));
    // An empty log name silences the log line but not the signal: the lines stay at 2 while the
    // presses reach 3.
    bar->plusButton()->setLogName(QString());
    clickMouse(bar->plusButton(), QPoint(15, 15));
    EXPECT_EQ(log.infoLines().size(), 2);
    EXPECT_EQ(add.count(), 3);
}

TEST_F(TabBarTest, DisabledTabsLeavePlusAndSettingsUsable)
{
    bar->addTab(QStringLiteral("Workspace"));
    // Qt disables children along with their parent, so the two buttons can stay usable only if
    // they are not inside the disabled tab widget.
    bar->setTabsEnabled(false);
    EXPECT_FALSE(bar->tabWidget()->isEnabled());
    EXPECT_TRUE(bar->plusButton()->isEnabled());
    EXPECT_TRUE(bar->settingsButton()->isEnabled());
    QSignalSpy add(bar, &Vel_tabbar::addTabPressed);
    QSignalSpy settings(bar->settingsButton(), &QPushButton::pressed);
    bar->settingsButton()->setLogName(QStringLiteral("Mainwindow/WorkspaceTabbar/Settings"));
    LogCapture log;
    clickMouse(bar->plusButton(), QPoint(15, 15));
    clickMouse(bar->settingsButton(), QPoint(13, 13));
    EXPECT_EQ(add.count(), 1);
    EXPECT_EQ(settings.count(), 1);
    EXPECT_TRUE(log.infoLines().contains(QStringLiteral("\"Mainwindow/WorkspaceTabbar/Settings\" clicked")));
}

TEST_F(TabBarTest, ThemeChangeRecoloursTabsAndButtons)
{
    bar->addTab(QStringLiteral("Workspace"));
    Vel_tabbarbuttonclosetab* close = closeButton(0);
    // Kept as an image from before the theme change, so the redrawn icon can be compared with it
    // pixel by pixel.
    const QImage light_close = close->icon().pixmap(64, QIcon::Normal).toImage();
    const QString light_style = bar->tabWidget()->styleSheet();
    ThemeGuard dark(Vel_color::dark_theme);
    // One call on the bar has to reach the tab widget's style sheet, the close button in each tab
    // and the bar's own painting.
    bar->updateColors();
    EXPECT_NE(bar->tabWidget()->styleSheet(), light_style);
    EXPECT_TRUE(bar->tabWidget()->styleSheet().contains(QStringLiteral("background-color: #404040;")));
    EXPECT_NE(close->icon().pixmap(64, QIcon::Normal).toImage(), light_close);
    // The bar's background and its bottom line.
    const QImage image = renderWidget(bar);
    EXPECT_EQ(pixelAt(image, 20, 10), QColor(0x40, 0x40, 0x40));
    // Row 31 is the last of the bar's 32 rows and carries the line; row 10 above shows plain
    // background.
    EXPECT_EQ(pixelAt(image, 20, 31), QColor(0xff, 0xff, 0xff));
}

TEST(TabBarButtons, SettingsButtonKeepsItsSize)
{
    QWidget parent;
    Vel_tabbar_buttonsettting settings(&parent);
    settings.show();
    // The request for 80 by 80 must have no effect, and the size is checked again after drawing in
    // case painting changes it.
    settings.resize(80, 80);
    EXPECT_EQ(settings.size(), QSize(26, 26));
    renderWidget(&settings);
    EXPECT_EQ(settings.size(), QSize(26, 26));
}
