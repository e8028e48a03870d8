// The main window: first start, title, the panels following the current
// workspace, the unsaved mark a new capture gives, the three ways of
// closing, and the devices monitor's callback.

#include "window_fixture.h"

#include "dock_helpers.h"

#include "global/app_version.h"
#include "hw/simulated/d2xx_sim_backend.h"
#include "hw/simulated/d2xx_sim_device.h"
#include "script_library/modal_helper.h"
#include "user_actions.h"
#include "vel_widgets/tabs/vel_tabbar_buttons.h"

#include <QImage>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace window_test;
using script_library_test::click_box_button;
using script_library_test::modal_answer;

// The first-start values are recorded by window() while it builds the window, before the first
// show. So window() has to be called before firstStart() is read: until then both theme fields are
// -1 and the size is invalid.
TEST_F(WindowTest, FirstStartIsDarkAt1024By800WithTheDecodedDataPaneCollapsed)
{
    MainWindow& w = window();
    EXPECT_EQ(firstStart().themeField, 1);
    EXPECT_EQ(firstStart().theme, Vel_widgets::Vel_color::dark_theme);
    EXPECT_EQ(firstStart().size, QSize(1024, 800));
    EXPECT_EQ(w.minimumSize(), QSize(800, 600));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Zelvaro 5.1.28"));
    ASSERT_TRUE(test_wait::until_serving_events([&] { return w.isVisible(); }));
    // The default of -1 makes a splitter without a second pane fail here; a plain lookup giving 0
    // would pass for a collapsed one.
    EXPECT_EQ(w.sideSplitter().sizes().value(1, -1), 0);
    EXPECT_GT(w.waveformView().width(), 0);
    // The request lies below the minimum of 800 by 600 in both directions, so the window has to
    // stop at that limit. The size is put back afterwards because the window is shared, and the
    // rendering test expects a picture of 1024 by 800.
    w.resize(300, 200);
    EXPECT_GE(w.width(), 800);
    EXPECT_GE(w.height(), 600);
    w.resize(1024, 800);
}

TEST_F(WindowTest, TitleAndPanelsFollowTheCurrentWorkspace)
{
    MainWindow& w = window();
    auto* ws = new Workspace(rm5_demo, nullptr);
    w.tabBar().onAdd(ws);
    // A workspace just added counts as unsaved, hence the asterisk before anything was captured.
    // The three panels are compared by pointer, so they must show this very object and not one
    // with equal content.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Zelvaro 5.1.28 - RM5 Workspace*"));
    EXPECT_EQ(w.workspaceDock().workspace(), ws);
    EXPECT_EQ(w.toolsPage().workspace(), ws);
    EXPECT_EQ(w.decodedDataView().workspace(), ws);
    ASSERT_TRUE(w.tabBar().onSave(path(QStringLiteral("title.orbel"))));
    // The save runs on a worker, so the title is compared only after the job has ended. By then
    // the name comes from the file, "title.orbel" giving "title", and the asterisk is gone.
    ASSERT_TRUE(file_job_ended(w));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Zelvaro 5.1.28 - title"));
    EXPECT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
    // Closing the last tab has to bring every panel back to null; a panel that kept its pointer
    // would go on showing a workspace that is being closed.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Zelvaro 5.1.28"));
    EXPECT_EQ(w.workspaceDock().workspace(), nullptr);
    EXPECT_EQ(w.toolsPage().workspace(), nullptr);
    EXPECT_EQ(w.decodedDataView().workspace(), nullptr);
}

// A capture into a saved workspace changes what it holds: its tab takes the
// unsaved mark again, and closing the tab asks before the capture is lost.
// Saved once more, the tab closes without a question.
TEST_F(WindowTest, ANewCaptureMarksASavedWorkspaceModifiedAndItsCloseAsks)
{
    MainWindow& w = window();
    Workspace* ws = captured_demo(w, kt4_demo);
    ASSERT_NE(ws, nullptr);
    ASSERT_TRUE(w.tabBar().onSave(path(QStringLiteral("recaptured.orbel"))));
    ASSERT_TRUE(file_job_ended(w));
    // This pins the text without the asterisk, so that the asterisk awaited after the next capture
    // is a real change and not a leftover.
    ASSERT_EQ(w.tabBar().tabText(0), QStringLiteral("  recaptured"));

    ASSERT_TRUE(run_demo(w, *ws));
    // The mark is polled for, since it may reach the tab later than run_demo() returns. On a
    // timeout the message prints the text the tab has instead.
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        return w.tabBar().tabText(0) == QStringLiteral("  recaptured*");
    })) << w.tabBar().tabText(0).toStdString();
    EXPECT_EQ(w.tabBar().countUnsavedWorkspaces(), 1);

    auto* close = qobject_cast<Vel_widgets::Vel_tabbarbuttonclosetab*>(
        w.tabBar().tabWidget()->tabBar()->tabButton(0, QTabBar::RightSide));
    ASSERT_NE(close, nullptr);
    // The answer is prepared before the click, as the question comes up while the click is
    // handled. Cancel must leave the tab open, and the second half of the test needs that tab.
    modal_answer<QMessageBox> kept([](QMessageBox* box) { click_box_button(box, QStringLiteral("Cancel")); });
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(kept.count(), 1);
    ASSERT_EQ(w.tabBar().tabCount(), 1);

    ASSERT_TRUE(w.tabBar().onSave(path(QStringLiteral("recaptured.orbel"))));
    ASSERT_TRUE(file_job_ended(w));
    EXPECT_EQ(w.tabBar().tabText(0), QStringLiteral("  recaptured"));
    // No question is expected this time. Should one appear, it is still answered with Cancel, so
    // the test fails on the count and on the remaining tab.
    modal_answer<QMessageBox> none([](QMessageBox* box) { click_box_button(box, QStringLiteral("Cancel")); });
    close = qobject_cast<Vel_widgets::Vel_tabbarbuttonclosetab*>(
        w.tabBar().tabWidget()->tabBar()->tabButton(0, QTabBar::RightSide));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(w.tabBar().tabCount(), 0);
}

TEST_F(WindowTest, ClosingAsksOnlyWithUnsavedWorkspacesOnEveryPath)
{
    struct row
    {
        const char* what;
        bool unsaved;
        bool restart;
        const char* answer; // the button clicked on "Closing Zelvaro"
        bool asked;
        bool closed;
        // Geometry is stored only by a close that goes through and is not a restart: "unsaved,
        // closed" stores it, "restart, unsaved, closed" does not, and a cancelled close stores
        // nothing.
        bool geometryStored;
    };
    const row rows[] = {
        {"unsaved, cancelled", true, false, "Cancel", true, false, false},
        {"restart, unsaved, cancelled", true, true, "Cancel", true, false, false},
        {"unsaved, closed", true, false, "Close", true, true, true},
        {"nothing unsaved", false, false, "", false, true, true},
        {"restart, unsaved, closed", true, true, "Close", true, true, false},
    };
    MainWindow& w = window();
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row starts with empty geometry and the crash flag set. Without the reset, the
        // geometry stored by the third and fourth rows would still be there in the fifth, which
        // expects none.
        settings().setWindowSet(WindowSet());
        settings().setCrashFlag();
        w.show();
        ASSERT_TRUE(test_wait::until_serving_events([&] { return w.isVisible(); }));
        if (r.unsaved)
            w.tabBar().onAdd(new Workspace(kt4_demo, nullptr));
        w.setRestartOnClose(r.restart);
        // The title is copied out while the box is open, because it is checked after close() has
        // returned. In the row without a question the lambda does not run and the title stays
        // empty.
        QString title;
        modal_answer<QMessageBox> answer([&](QMessageBox* box) {
            title = box->windowTitle();
            click_box_button(box, QString::fromLatin1(r.answer));
        });
        EXPECT_EQ(w.close(), r.closed);
        EXPECT_EQ(answer.count(), r.asked ? 1 : 0);
        if (r.asked) {
            EXPECT_EQ(title, QStringLiteral("Closing Zelvaro"));
        }
        EXPECT_EQ(w.isVisible(), !r.closed);
        EXPECT_EQ(!settings().getWindowSet().geometry.isEmpty(), r.geometryStored);
        // readConfig() opens config.ini through its own QSettings, so this checks what the
        // settings file holds. The flag set above must be cleared by a completed close and survive
        // a cancelled one.
        EXPECT_EQ(readConfig(QStringLiteral("REPORTS/crash")).toBool(), !r.closed);
        if (r.geometryStored) {
            EXPECT_FALSE(readConfig(QStringLiteral("ZELVAROWINDOW/geometry")).toByteArray().isEmpty());
        }
        // A cancelled row leaves its unsaved workspace open. It has to go before the next row, or
        // "nothing unsaved" would be asked about it. Index 0 is closed each time because the
        // remaining tabs move down.
        while (w.tabBar().tabCount() > 0)
            w.tabBar().closeTabWithoutQuestion(0);
    }
    // The last row ends with the restart flag set and the window closed; both are undone for the
    // tests that share the window.
    w.setRestartOnClose(false);
    w.show();
}

TEST_F(WindowTest, TheDevicesMonitorCallbackEndsWithTheWindow)
{
    const std::string serial = "6403124A0077";
    {
        MainWindow& w = window();
        QSignalSpy gone(&w, &MainWindow::deviceDisconnected);
        environment().d2xx().plug(std::make_shared<sim::d2xx_device>(serial, "KT4"));
        // The monitor has to see the device before it is unplugged; otherwise there may be no
        // disconnection to report and the spy would wait in vain.
        ASSERT_TRUE(test_wait::until_serving_events([&] { return devices_monitor::instance()->is_connected(serial); }));
        environment().d2xx().unplug(serial);
        ASSERT_TRUE(test_wait::until_serving_events([&] { return !gone.isEmpty(); }));
        EXPECT_EQ(gone.at(0).at(0).toString(), QString::fromStdString(serial));
        // The reference w is dead from here on, which is why it lives in its own block. The next
        // call of window() builds a new one.
        destroyWindow();
    }
    // Without the window the monitor must not reach it: a use after free
    // would end the sanitised run here.
    environment().d2xx().plug(std::make_shared<sim::d2xx_device>(serial, "KT4"));
    // The same serial goes through a full round again, now with no window. Waiting for both
    // changes proves that the monitor noticed them, and the final processEvents() delivers what
    // may still be queued.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return devices_monitor::instance()->is_connected(serial); }));
    environment().d2xx().unplug(serial);
    EXPECT_TRUE(test_wait::until_serving_events([&] { return !devices_monitor::instance()->is_connected(serial); }));
    QCoreApplication::processEvents();
}

TEST_F(WindowTest, RendersInBothThemes)
{
    MainWindow& w = window();
    w.tabBar().onAdd(new Workspace(rm5_demo, nullptr));
    // The theme it has, then the other one: the theme object's signal
    // restyles the whole window.
    const int first = Vel_widgets::Vel_color::instance()->getTheme();
    // The two themes are numbered 0 and 1, so 1 - first is the other one. The first pass draws the
    // window as it stands, without a theme change.
    for (int theme : {first, 1 - first}) {
        if (theme != Vel_widgets::Vel_color::instance()->getTheme())
            Vel_widgets::Vel_color::instance()->setTheme(theme);
        // The dock's sections open and close animated: the picture shows
        // them once they have settled.
        ASSERT_TRUE(test_wait::until_serving_events(
            [&] { return w.isVisible() && window_test::sections_settled(w.toolsPage()); }));
        const QImage image = w.grab().toImage();
        EXPECT_EQ(image.size(), QSize(1024, 800));
        // Pictures are written only when ZELVARO_RENDER_DIR is set, for example as
        // mainwindow_dark.png; otherwise the size is the only thing checked.
        if (const QByteArray out = qgetenv("ZELVARO_RENDER_DIR"); !out.isEmpty()) {
            const QString suffix = theme == Vel_widgets::Vel_color::light_theme ? QStringLiteral("light") : QStringLiteral("dark");
            image.save(QString::fromLocal8Bit(out) + QStringLiteral("/mainwindow_%1.png").arg(suffix));
        }
    }
}
