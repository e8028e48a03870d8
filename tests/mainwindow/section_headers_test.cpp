// The headers of the collapsible sections, in the new-workspace dialog and
// in the dock, as a keyboard user meets them: the header Tab moved the focus
// to shows a frame, the others none. The frame is judged on the header's
// outline alone, which no text or icon reaches, whatever the fonts. The
// pictures go to pictures/section_headers_<where>_<theme>.png for a look.

#include "window_fixture.h"

#include "dock_helpers.h"
#include "keyboard_focus.h"
#include "user_actions.h"

#include "common/picture_file.h"
#include "highlevel/mainwindow/add_workspace/workspace_add_dialog.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/sections/vel_toolbox.h"
#include "vel_widgets/sections/vel_toolbox_button.h"
#include "vel_widgets/theme/vel_color.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QTest>

#include <functional>
#include <utility>

using namespace window_test;
using script_library_test::modal_answer;
using Vel_widgets::Vel_color;
using Vel_widgets::Vel_toolbox_button;

namespace {

// Every pixel of the header's outline in the accent colour. The header
// takes its parent's width as it paints, so a width changed since its last
// paint (a theme's style laid out anew) shows only from the next paint on:
// it is judged once the layouts are done and it has its parent's width.
bool header_framed(QWidget& header)
{
    test_wait::until_serving_events([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return header.parentWidget() == nullptr || header.width() == header.parentWidget()->width();
    });
    return outline_in_accent(header.grab().toImage());
}

// Presses Tab in the active window, at least once, until the focus reaches
// a widget that passes the check; null when it never did within the
// presses. A focus that a click left there does not count: only a move by
// keyboard shows a frame.
QWidget* tab_until_focus(const std::function<bool(QWidget*)>& reached, int presses)
{
    for (int i = 0; i < presses; ++i) {
        QWidget* active = QApplication::activeWindow();
        if (active == nullptr)
            return nullptr;
        QTest::keyClick(active->windowHandle(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        if (focus != nullptr && reached(focus))
            return focus;
    }
    return nullptr;
}

} // namespace

// The first two Tab stops of the dialog are its section headers, "Online
// devices" and "Demo mode": each shows the frame while it has the focus. A
// click before any Tab gives the focus too, and shows none.
TEST_F(WindowTest, TheNewWorkspaceDialogsSectionHeadersShowWhereTabPutTheFocus)
{
    MainWindow& w = window();
    const int first = Vel_color::instance()->getTheme();
    for (const int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
        SCOPED_TRACE(theme);
        Vel_color::instance()->setTheme(theme);
        bool online_framed = false;
        bool demo_framed = false;
        bool online_left = false;
        bool clicked_unframed = false;
        modal_answer<WorkspaceAddDialog> dialog([&](WorkspaceAddDialog* shown) {
            Vel_toolbox_button* online = shown->onlineSection()->header();
            Vel_toolbox_button* demo = shown->demoSection()->header();
            const auto settled = [&] {
                return test_wait::until_serving_events([&] {
                    return !shown->demoSection()->isAnimating() && !shown->onlineSection()->isAnimating();
                });
            };
            settled();
            // Two clicks on "Demo mode" (closing and opening it again), before
            // any Tab: the focus is there, with no frame.
            const QPoint on_demo = demo->mapTo(shown, QPoint(demo->width() / 2, demo->height() / 2));
            for (int click = 0; click < 2; ++click) {
                QTest::mouseClick(shown->windowHandle(), Qt::LeftButton, Qt::NoModifier, on_demo);
                settled();
            }
            clicked_unframed = QApplication::focusWidget() == demo && !header_framed(*demo);

            if (tab_until_focus([&](QWidget* focus) { return focus == online; }, 30) == nullptr) {
                shown->reject();
                return;
            }
            online_framed = header_framed(*online);
            shown->grab().save(pictureFile(
                QStringLiteral("section_headers_dialog_online_%1.png").arg(picture_theme(theme))));
            QTest::keyClick(shown->windowHandle(), Qt::Key_Tab);
            if (QApplication::focusWidget() == demo) {
                demo_framed = header_framed(*demo);
                online_left = !header_framed(*online);
                shown->grab().save(pictureFile(
                    QStringLiteral("section_headers_dialog_demo_%1.png").arg(picture_theme(theme))));
            }
            shown->reject();
        });
        ASSERT_TRUE(activate(w));
        QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::Key_N));
        ASSERT_EQ(dialog.count(), 1);
        EXPECT_TRUE(online_framed);
        EXPECT_TRUE(demo_framed);
        EXPECT_TRUE(online_left) << "the frame stayed where the focus was";
        EXPECT_TRUE(clicked_unframed);
    }
    Vel_color::instance()->setTheme(first);
}

// Tab through the main window reaches the dock's section headers: the one
// with the focus shows the frame, the next one none until Tab moves there.
TEST_F(WindowTest, TheDocksSectionHeadersShowWhereTabPutTheFocus)
{
    MainWindow& w = window();
    w.tabBar().onAdd(new Workspace(kt4_demo, nullptr));
    const int first = Vel_color::instance()->getTheme();
    for (const int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
        SCOPED_TRACE(theme);
        Vel_color::instance()->setTheme(theme);
        ASSERT_TRUE(activate(w));
        const auto dock_header = [&](QWidget* focus) {
            return qobject_cast<Vel_toolbox_button*>(focus) != nullptr && w.toolsPage().isAncestorOf(focus);
        };
        QWidget* header = tab_until_focus(dock_header, 200);
        ASSERT_NE(header, nullptr) << "Tab never reached a section header of the dock";
        EXPECT_TRUE(header_framed(*header));
        w.toolsPage().grab().save(
            pictureFile(QStringLiteral("section_headers_dock_%1.png").arg(picture_theme(theme))));

        QWidget* next =
            tab_until_focus([&](QWidget* focus) { return dock_header(focus) && focus != header; }, 40);
        ASSERT_NE(next, nullptr);
        EXPECT_TRUE(header_framed(*next));
        EXPECT_FALSE(header_framed(*header));
    }
    Vel_color::instance()->setTheme(first);
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
}

namespace {

// The widget's picture once it paints the same twice: a row that fits its
// width to its text on a paint shows its final width from then on.
QImage steady_picture(QWidget& widget)
{
    QImage previous = widget.grab().toImage();
    for (int i = 0; i < 4; ++i) {
        QImage now = widget.grab().toImage();
        if (now == previous)
            break;
        previous = std::move(now);
    }
    return previous;
}

// From the focus where it is, Tab (or Shift+Tab) through every stop of the
// page until the focus leaves it: each stop's picture with the focus must
// differ from its picture once the focus has moved on. The page goes to the
// picture file when the focus is on `pictured`. Answers the stops passed.
int expect_each_stop_shows_the_focus(QWidget& page, Qt::KeyboardModifiers way, const QString& pictured,
                                     const QString& picture)
{
    int stops = 0;
    key_to_active_window(Qt::Key_Tab, way);
    for (int press = 0; press < 200; ++press) {
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr || !page.isAncestorOf(focus))
            break;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QImage focused = steady_picture(*focus);
        const auto* button = qobject_cast<QAbstractButton*>(focus);
        if (button != nullptr && button->text() == pictured)
            page.grab().save(picture);
        key_to_active_window(Qt::Key_Tab, way);
        if (QApplication::focusWidget() == focus) {
            ADD_FAILURE() << "Tab stays on " << described(*focus).toStdString();
            break;
        }
        EXPECT_NE(steady_picture(*focus), focused)
            << described(*focus).toStdString() << " shows no sign of the focus";
        ++stops;
    }
    return stops;
}

} // namespace

// Every stop of the dock, as Tab and Shift+Tab reach them from a click on
// the "Workspace" header (a KT4 capture decoded as UART, and a VT7H with its
// two triggers and its pattern generator; every section open but the
// overlay's): each control shows where the focus is, in both themes. Its
// picture with the focus differs from its picture once Tab has moved on.
// The dock goes to pictures/dock_focus_<device>_<theme>.png for a look, with
// the focus on "Open".
TEST_F(WindowTest, EveryDockStopShowsWhereTabPutTheFocus)
{
    MainWindow& w = window();
    DockPageTools& page = w.toolsPage();
    const int first = Vel_color::instance()->getTheme();
    const struct
    {
        const char* name;
        QString serial;
        QString decoder;
    } devices[] = {{"kt4", kt4_demo, QStringLiteral("uart.js")}, {"vt7h", vt7h_demo, QString()}};
    for (const auto& device : devices) {
        SCOPED_TRACE(device.name);
        ASSERT_NE(captured_demo(w, device.serial, device.decoder), nullptr);
        ASSERT_TRUE(open_sections(page));
        for (const int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
            SCOPED_TRACE(theme);
            Vel_color::instance()->setTheme(theme);
            ASSERT_TRUE(test_wait::until_serving_events([&] { return sections_settled(page); }));
            Vel_widgets::Vel_toolbox* workspace = focus_by_click_on_header(w, QStringLiteral("Workspace"));
            ASSERT_NE(workspace, nullptr);
            const QString picture =
                pictureFile(QStringLiteral("dock_focus_%1_%2.png")
                                .arg(QString::fromLatin1(device.name), picture_theme(theme)));
            const int after =
                expect_each_stop_shows_the_focus(page, Qt::NoModifier, QStringLiteral("Open"), picture);
            EXPECT_GT(after, 20);
            workspace->header()->setFocus(Qt::TabFocusReason);
            const int before =
                expect_each_stop_shows_the_focus(page, Qt::ShiftModifier, QString(), QString());
            EXPECT_GT(before, 0) << "nothing before the first header";
        }
        Vel_color::instance()->setTheme(first);
        ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
    }
}

// Tab from the "Workspace" header round the whole window, without a
// workspace and with a KT4 capture, in both themes: every stop is a control
// the user sees (not one of a pane its splitter has closed, the log's and
// the decoded data's, shown at no size, nor the view under the welcome
// page) and shows where the focus is in the window's picture: the tab bar's
// buttons, the view, the welcome page's button.
TEST_F(WindowTest, TabRoundTheWindowStopsOnlyWhereItShowsTheFocus)
{
    MainWindow& w = window();
    const int first = Vel_color::instance()->getTheme();
    for (const bool with_workspace : {false, true}) {
        SCOPED_TRACE(with_workspace ? "KT4 capture" : "no workspace");
        if (with_workspace) {
            ASSERT_NE(captured_demo(w, kt4_demo), nullptr);
        }
        for (const int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
            SCOPED_TRACE(theme);
            Vel_color::instance()->setTheme(theme);
            Vel_widgets::Vel_toolbox* workspace = focus_by_click_on_header(w, QStringLiteral("Workspace"));
            ASSERT_NE(workspace, nullptr);
            key_to_active_window(Qt::Key_Tab, Qt::NoModifier);
            int stops = 0;
            for (; stops < 200 && QApplication::focusWidget() != workspace->header(); ++stops) {
                QWidget* focus = QApplication::focusWidget();
                ASSERT_NE(focus, nullptr);
                for (const QWidget* each = focus; each != &w; each = each->parentWidget())
                    ASSERT_FALSE(each->size().isEmpty()) << described(*focus).toStdString() << " has no room";
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                // The window where the control lies, with what covers it.
                const QRect place(focus->mapTo(&w, QPoint()), focus->size());
                const QImage focused = w.grab(place).toImage();
                key_to_active_window(Qt::Key_Tab, Qt::NoModifier);
                ASSERT_NE(QApplication::focusWidget(), focus) << "Tab stays on " << described(*focus).toStdString();
                EXPECT_NE(w.grab(place).toImage(), focused)
                    << described(*focus).toStdString() << " shows no sign of the focus";
            }
            EXPECT_LT(stops, 200) << "Tab never came back to the header";
        }
    }
    Vel_color::instance()->setTheme(first);
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
}
