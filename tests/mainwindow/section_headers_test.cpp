// The headers of the collapsible sections, in the new-workspace dialog and
// in the dock, as a keyboard user meets them: the header Tab moved the focus
// to shows a frame, the others none. The frame is judged on the header's
// outline alone, which no text or icon reaches, whatever the fonts. The
// pictures go to pictures/section_headers_<where>_<theme>.png for a look.

#include "window_fixture.h"

#include "user_actions.h"

#include "common/picture_file.h"
#include "highlevel/mainwindow/add_workspace/workspace_add_dialog.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/sections/vel_toolbox.h"
#include "vel_widgets/sections/vel_toolbox_button.h"
#include "vel_widgets/theme/vel_color.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <functional>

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
    const QImage image = header.grab().toImage();
    const QColor accent = Vel_color::getColor(Vel_color::Role::Accent);
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    for (int x = 0; x <= right; ++x) {
        if (image.pixelColor(x, 0) != accent || image.pixelColor(x, bottom) != accent)
            return false;
    }
    for (int y = 0; y <= bottom; ++y) {
        if (image.pixelColor(0, y) != accent || image.pixelColor(right, y) != accent)
            return false;
    }
    return true;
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

QString picture_theme(int theme)
{
    return theme == Vel_color::light_theme ? QStringLiteral("light") : QStringLiteral("dark");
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
