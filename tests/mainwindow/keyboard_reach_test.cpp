// Where Tab takes a keyboard user in a window whose dock scrolls, with the
// decoded-data panel open on the raw page: every stop is in view and the
// dock's stops, the panel's close button and the raw list show the kit's
// focus frame in the window's picture; the rows of the decoders are stops
// in the dock's order, and Space or Return opens a decoder's settings as a
// click does, and Space on a dock command writes its click-log line as a
// click does; Space on a tab's close button closes the tab as a click does; a
// combo box Tab stops on shows the frame too. Pictures go to
// pictures/keyboard_reach_<stop>_<theme>.png.

#include "window_fixture.h"

#include "dock_helpers.h"
#include "keyboard_focus.h"
#include "user_actions.h"

#include "common/each_theme.h"
#include "common/log_capture.h"
#include "common/picture_file.h"
#include "script_library/modal_helper.h"
#include "features/scripting/decoder/decoder.h"
#include "highlevel/mainwindow/demo/demo_dialog.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/mainwindow/dock/customdockwidget/decoderdockitem.h"
#include "highlevel/mainwindow/splitterview/headerviewwidget.h"
#include "highlevel/mainwindow/splitterview/rawviewtable.h"
#include "highlevel/mainwindow/splitterview/rawviewwidget.h"
#include "highlevel/mainwindow/splitterview/splitterview.h"
#include "highlevel/scripts/wizard/decoder/decoderwizard.h"
#include "highlevel/workspace/demo_offer.h"
#include "highlevel/workspace/script_manager.h"
#include "vel_widgets/controls/vel_combobox.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstring>

using namespace window_test;
using Vel_widgets::Vel_color;

namespace {

// A KT4 demo capture decoded as I2C and as UART, every section of the dock
// open but the overlay's: a column taller than the dock.
Workspace* i2c_and_uart_capture(MainWindow& w)
{
    auto* ws = new Workspace(kt4_demo, nullptr);
    w.tabBar().onAdd(ws);
    Script_manager& scripts = ws->get_device()->get_script_manager();
    scripts.add_decoder(QStringLiteral("i2c.js"));
    scripts.add_decoder(QStringLiteral("uart.js"));
    if (!run_demo(w, *ws) || !window_test::open_sections(w.toolsPage()))
        return nullptr;
    return ws;
}

// The raw page shown with a click on "RawView", once the decoders wrote.
bool show_raw_page(MainWindow& w)
{
    SplitterView& panel = w.decodedDataView();
    const auto filled = [&] {
        const QAbstractItemModel* rows = panel.rawPage()->table()->model();
        return rows != nullptr && rows->rowCount() > 0;
    };
    QAbstractButton* raw = tools_control<QAbstractButton>(w, QStringLiteral("RawView"));
    if (raw == nullptr || !test_wait::until_serving_events(filled))
        return false;
    QTest::mouseClick(raw, Qt::LeftButton);
    return test_wait::until_serving_events(
        [&] { return panel.pages()->currentWidget() == panel.rawPage() && panel.rawPage()->isVisible(); });
}

// The whole widget shows in every scroll area it lies in.
bool whole_in_view(const QWidget& widget)
{
    for (const QWidget* each = widget.parentWidget(); each != nullptr; each = each->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(each);
        if (area == nullptr || !area->viewport()->isAncestorOf(&widget))
            continue;
        const QRect place(widget.mapTo(area->viewport(), QPoint()), widget.size());
        if (!area->viewport()->rect().contains(place))
            return false;
    }
    return true;
}

// The window's picture where the widget lies, once the widget has its
// final width: a dock row fits its width to its text as it paints.
QImage window_picture_of(MainWindow& w, const QWidget& widget)
{
    w.grab();
    return w.grab(QRect(widget.mapTo(&w, QPoint()), widget.size())).toImage();
}

QVector<DecoderDockItem*> decoder_rows(MainWindow& w, Workspace& ws)
{
    QVector<DecoderDockItem*> rows;
    for (const auto& decoder : ws.get_device()->get_script_manager().get_decoders()) {
        for (DecoderDockItem* row : w.toolsPage().findChildren<DecoderDockItem*>()) {
            if (row->isVisible() && row->getId() == decoder->get_id())
                rows << row;
        }
    }
    return rows;
}

} // namespace

// Tab from the "Workspace" header round the window and back to it, in both
// themes, the dock scrolled as far as Tab takes it: every stop shows whole,
// and each stop of the dock, the panel's "×" and the raw list show the
// frame in the window's picture. Last, Tab from "Start Demo" takes the
// focus to the "Workspace" header scrolled out of view on the way down.
TEST_F(WindowTest, TabRoundAWindowWhoseDockScrollsStopsOnlyWhereTheFrameShows)
{
    MainWindow& w = window();
    Workspace* ws = i2c_and_uart_capture(w);
    ASSERT_NE(ws, nullptr);
    ASSERT_TRUE(show_raw_page(w));
    DockPageTools& page = w.toolsPage();
    ASSERT_GT(page.findChild<QScrollArea*>()->verticalScrollBar()->maximum(), 0)
        << "the dock does not scroll";
    SplitterView& panel = w.decodedDataView();
    QWidget* close = panel.header()->closeButton();
    RawViewTable* raw = panel.rawPage()->table();
    in_each_theme([&](const QString& theme) {
        Vel_widgets::Vel_toolbox* workspace = focus_by_click_on_header(w, QStringLiteral("Workspace"));
        ASSERT_NE(workspace, nullptr);
        const QVector<DecoderDockItem*> rows = decoder_rows(w, *ws);
        ASSERT_EQ(rows.size(), 2);
        const auto picture = [&](const QString& stop) {
            w.grab().save(pictureFile(QStringLiteral("keyboard_reach_%1_%2.png").arg(stop, theme)));
        };

        QSet<QWidget*> framed;
        key_to_active_window(Qt::Key_Tab);
        for (int stops = 0; stops < 200; ++stops) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            EXPECT_TRUE(whole_in_view(*focus)) << described(*focus).toStdString() << " is out of view";
            if (page.isAncestorOf(focus) || focus == close || focus == raw) {
                // The list paints its frame on the edge of its rows' area.
                const QWidget& shown = focus == raw ? *raw->viewport() : *focus;
                if (outline_in_accent(window_picture_of(w, shown), 1))
                    framed << focus;
                else
                    ADD_FAILURE() << described(*focus).toStdString() << " shows no frame";
            }
            if (focus == rows.first())
                picture(QStringLiteral("decoder_row"));
            else if (focus == close)
                picture(QStringLiteral("close"));
            else if (focus == raw)
                picture(QStringLiteral("raw_list"));
            else if (focus == workspace->header()) {
                picture(QStringLiteral("workspace_header"));
                break;
            }
            key_to_active_window(Qt::Key_Tab);
            ASSERT_NE(QApplication::focusWidget(), focus)
                << "Tab stays on " << described(*focus).toStdString();
        }
        EXPECT_TRUE(framed.contains(workspace->header())) << "Tab never came back to the header in view";
        EXPECT_TRUE(framed.contains(rows.at(0)) && framed.contains(rows.at(1))) << "the decoders' rows";
        EXPECT_TRUE(framed.contains(close)) << "the panel's close button";
        EXPECT_TRUE(framed.contains(raw)) << "the raw list";
    });
    ws->set_modified(false);
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
}

// From the "Protocols" header, Tab goes to the I2C row, then the UART row,
// then "Add new". On a row Space (light theme) or Return (dark theme) opens
// the decoder's settings and logs the row's click; once they close, the
// focus is back on the row and Tab goes on from there.
TEST_F(WindowTest, TabReachesTheDecodersRowsAndSpaceOrReturnOpensTheirSettings)
{
    MainWindow& w = window();
    Workspace* ws = i2c_and_uart_capture(w);
    ASSERT_NE(ws, nullptr);
    QAbstractButton* add = tools_control<QAbstractButton>(w, QStringLiteral("Add new"));
    ASSERT_NE(add, nullptr);
    const int first = Vel_color::instance()->getTheme();
    const struct
    {
        Qt::Key key;
        int row;
        int theme;
    } cases[] = {{Qt::Key_Space, 0, Vel_color::light_theme}, {Qt::Key_Return, 1, Vel_color::dark_theme}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.row);
        Vel_color::instance()->setTheme(each.theme);
        ASSERT_NE(focus_by_click_on_header(w, QStringLiteral("Protocols")), nullptr);
        // The rows are made anew in the theme's colours.
        const QVector<DecoderDockItem*> rows = decoder_rows(w, *ws);
        ASSERT_EQ(rows.size(), 2);
        for (int row = 0; row <= each.row; ++row) {
            key_to_active_window(Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), rows.at(row)) << "Tab passes by row " << row;
        }
        DecoderDockItem* row = rows.at(each.row);
        EXPECT_TRUE(outline_in_accent(row->grab().toImage()));

        LogCapture log;
        key_to_active_window(each.key);
        QPointer<DecoderWizard> wizard;
        ASSERT_TRUE(test_wait::until_serving_events([&] {
            wizard = qobject_cast<DecoderWizard*>(QApplication::activeModalWidget());
            return wizard != nullptr && wizard->isVisible();
        }));
        EXPECT_TRUE(wizard->isEditMode());
        const QString name =
            ws->get_device()->get_script_manager().get_decoders().at(each.row)->get_script_instance_name();
        EXPECT_EQ(log.infoLines().filter(QStringLiteral("clicked")),
                  QStringList{QStringLiteral("\"Mainwindow/Dock/Protocols/%1\" clicked").arg(name)});
        wizard->reject();
        // It deletes itself once closed, from the event loop.
        ASSERT_TRUE(test_wait::until_serving_events([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return wizard.isNull();
        }));
        ASSERT_TRUE(activate(w));
        ASSERT_EQ(QApplication::focusWidget(), row);
        key_to_active_window(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), each.row == 0 ? static_cast<QWidget*>(rows.at(1)) : add);
    }
    Vel_color::instance()->setTheme(first);
    ws->set_modified(false);
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
}

// Tab from a section's header to its command, then Space: the command's
// click-log line is written once, as a click writes it, before the dialog
// the command opens shows, and no second one when the key is let go or the
// dialog closes.
TEST_F(WindowTest, SpaceOnADockCommandLogsItsClickBeforeItsDialog)
{
    MainWindow& w = window();
    Workspace* ws = captured_demo(w, kt4_demo);
    ASSERT_NE(ws, nullptr);
    ASSERT_TRUE(open_sections(w.toolsPage()));
    const struct
    {
        const char* section;
        const char* command;
        const char* line;
        const char* dialog;
    } cases[] = {
        {"Workspace", "Save as", "\"Mainwindow/Dock/Workspace/Save_as\" clicked", "QFileDialog"},
        {"Protocols", "Add new", "\"Mainwindow/Dock/Protocols/Add\" clicked", "DecoderWizard"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.command);
        QAbstractButton* command = tools_control<QAbstractButton>(w, QString::fromLatin1(each.command));
        ASSERT_NE(command, nullptr);
        ASSERT_NE(focus_by_click_on_header(w, QString::fromLatin1(each.section)), nullptr);
        for (int stops = 0; stops < 20 && QApplication::focusWidget() != command; ++stops)
            key_to_active_window(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), command) << "Tab passes by " << each.command;

        // The key comes from the event loop, and the dialog is closed from
        // it: the save dialog runs its own loop until then.
        LogCapture log;
        QStringList linesWhenShown;
        bool closed = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (closed || dialog == nullptr || !dialog->isVisible() || !dialog->inherits(each.dialog))
                return;
            linesWhenShown = log.infoLines().filter(QStringLiteral("clicked"));
            closed = true;
            dialog->reject();
        });
        closer.start(5);
        QTimer::singleShot(0, &w, [] { key_to_active_window(Qt::Key_Space); });
        ASSERT_TRUE(test_wait::until_serving_events([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return closed && QApplication::activeModalWidget() == nullptr;
        })) << each.dialog
            << " never showed";
        const QStringList once{QString::fromLatin1(each.line)};
        EXPECT_EQ(linesWhenShown, once);
        EXPECT_EQ(log.infoLines().filter(QStringLiteral("clicked")), once);
    }
    ws->set_modified(false);
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
}

// Tab reaches a tab's close button; Space there asks for the close as a
// click does, with its click-log line: a workspace never saved asks its
// question first, and the answer decides.
TEST_F(WindowTest, SpaceOnATabsCloseButtonClosesTheTab)
{
    MainWindow& w = window();
    auto* ws = new Workspace(kt4_demo, nullptr);
    w.tabBar().onAdd(ws);
    QTabBar* bar = w.tabBar().tabWidget()->tabBar();
    QWidget* close = bar->tabButton(bar->count() - 1, QTabBar::RightSide);
    ASSERT_NE(close, nullptr);
    for (const char* answer : {"Cancel", "Close without save"}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(activate(w));
        for (int stops = 0; stops < 100 && QApplication::focusWidget() != close; ++stops)
            key_to_active_window(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), close) << "Tab passes by the tab's close button";

        modal_answer<QMessageBox> question(
            [&](QMessageBox* box) { click_box_button(box, QString::fromLatin1(answer)); });
        const int tabs = w.tabBar().tabCount();
        LogCapture log;
        key_to_active_window(Qt::Key_Space);
        const int left = std::strcmp(answer, "Cancel") == 0 ? tabs : tabs - 1;
        EXPECT_TRUE(test_wait::until_serving_events([&] { return question.count() == 1; }));
        EXPECT_TRUE(test_wait::until_serving_events([&] { return w.tabBar().tabCount() == left; }));
        EXPECT_EQ(log.infoLines().filter(QStringLiteral("CloseTabButton/")).size(), 1);
    }
}

// The demo dialog "Start Demo" offers: Tab from its first stop reaches the
// protocol list, which shows the frame in both themes as the buttons round
// it do; its own border is the same whether it has the focus or not.
TEST_F(WindowTest, AComboBoxTabStopsOnShowsTheFrame)
{
    MainWindow& w = window();
    const demo_offer::runner before = demo_offer::install({});
    DemoDialog::install_as_demo_offer();
    settings().setEnableDemoDialog(true);
    auto* ws = new Workspace(kt4_demo, nullptr);
    w.tabBar().onAdd(ws);

    QSet<QString> framed;
    modal_answer<DemoDialog> offer([&](DemoDialog* dialog) {
        auto* protocols = dialog->findChild<Vel_widgets::Vel_combobox*>();
        // Keys go to the active window, once the dialog is.
        dialog->activateWindow();
        if (!test_wait::until_serving_events([&] { return QApplication::activeWindow() == dialog; })) {
            dialog->reject();
            return;
        }
        // The list may hold the focus the dialog gave as it showed: Tab takes
        // it away, then round back to the list.
        bool left = false;
        for (int stops = 0; stops < 20 && protocols != nullptr; ++stops) {
            key_to_active_window(Qt::Key_Tab);
            if (QApplication::focusWidget() != protocols)
                left = true;
            else if (left)
                break;
        }
        if (left && protocols != nullptr && QApplication::focusWidget() == protocols) {
            in_each_theme([&](const QString& theme) {
                protocols->updateColors();
                const QImage shown =
                    dialog->grab(QRect(protocols->mapTo(dialog, QPoint()), protocols->size())).toImage();
                shown.save(pictureFile(QStringLiteral("keyboard_reach_combo_box_%1.png").arg(theme)));
                if (outline_in_accent(shown, 1))
                    framed << theme;
            });
            protocols->updateColors();
        }
        dialog->reject();
    });
    ButtonStartStop* start = start_button(w);
    ASSERT_NE(start, nullptr);
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_TRUE(test_wait::until_serving_events([&] { return offer.count() == 1; }));
    EXPECT_TRUE(framed.contains(QStringLiteral("light"))) << "no frame in the light theme";
    EXPECT_TRUE(framed.contains(QStringLiteral("dark"))) << "no frame in the dark theme";

    EXPECT_TRUE(test_wait::until_serving_events([&] { return start->isEnabled() && !start->isChecked(); }));
    settings().setEnableDemoDialog(false);
    demo_offer::install(before);
    ws->set_modified(false);
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
}
