// What the workspace file keeps of the annotations and of how the
// workspace shows, changed through the waveform view, its dialogs, the
// tools page and the panels as a user does, makes the workspace need
// saving: closing its tab asks first. What changes nothing the file keeps
// (a dialog cancelled or accepted as it opened, a marker dropped where it
// lay, a move undone with Esc, a row dropped where it was, an emptied
// label, a list of hidden channels opened) leaves it saved.

#include "dock_helpers.h"
#include "user_actions.h"
#include "view_menus.h"

#include "features/annotations/manager.h"
#include "features/item_models/packet_tree_model.h"
#include "highlevel/mainwindow/dock/customdockwidget/decoderdockitem.h"
#include "highlevel/mainwindow/logview/log_view.h"
#include "highlevel/mainwindow/signalarea/measure_dialog.h"
#include "highlevel/mainwindow/splitterview/headerviewwidget.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewsettingbubble.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewwidget.h"
#include "highlevel/mainwindow/splitterview/packetviewtable.h"
#include "highlevel/mainwindow/splitterview/packetviewwidget.h"
#include "highlevel/mainwindow/splitterview/rawviewwidget.h"
#include "highlevel/mainwindow/splitterview/splitterview.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "highlevel/workspace/workspace_views.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_searchbox.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

using namespace window_test;
using script_library_test::click_box_button;
using script_library_test::modal_answer;

namespace {

// The KT4 demo capture the actions work on, with one marker and one time
// block on CH 1 (its statistics rows shown), saved to a file.
struct annotated
{
    MainWindow& w;
    WorkspacePainter& view;
    Workspace* ws = nullptr;
    qint64 marker = -1;
    qint64 block = -1;

    annotations::markers& markers() { return ws->get_device()->get_annotations().get_markers(); }
    annotations::tb_manager& blocks() { return ws->get_device()->get_annotations().get_timeblocks(); }

    int row_middle(quint64 channel) const
    {
        return (view.channel_top(channel) + view.channel_bottom(channel)) / 2;
    }
    // On a channel's trace (CH 2's unless told) at a fraction of the trace
    // area.
    QPoint on_trace(double fraction, quint64 channel = 1) const
    {
        return QPoint(view.legend_width() + static_cast<int>(fraction * (view.width() - view.legend_width())),
                      row_middle(channel));
    }
    // In a channel's legend cell above its label, or on its label.
    QPoint on_cell(quint64 channel) const { return QPoint(40, row_middle(channel) - 14); }
    QPoint on_label(quint64 channel) const { return QPoint(view.legend_width() / 2, row_middle(channel)); }
    // The hide button of the channel's legend cell, at its top right.
    QPoint on_hide_button(quint64 channel) const
    {
        return QPoint(view.legend_width() - 10, view.channel_top(channel) + 7);
    }
    // In the marker's circle, under the rows: no channel to snap to.
    QPoint on_circle(qint64 id)
    {
        return QPoint(static_cast<int>(view.sample_to_x(markers().get_marker(id).sample)),
                      view.height() - view.rows().bottom_height);
    }
    // On the block's statistics table; a null point when it shows nowhere.
    QPoint on_table(qint64 id)
    {
        const auto found = blocks().get_timeblock(id);
        const auto [start, end] = found->get_marker_ids();
        const int x = static_cast<int>(
            view.sample_to_x((markers().get_marker(start).sample + markers().get_marker(end).sample) / 2));
        for (int y = view.channel_bottom(0); y < view.height() - view.rows().bottom_height; y += 2) {
            point_at(view, QPoint(x, y));
            if (view.hover_measure() == id)
                return QPoint(x, y);
        }
        return QPoint();
    }
    // The sample under the pixel column at a fraction of the trace area.
    qint64 column_sample(double fraction) const { return view.x_to_sample(on_trace(fraction).x()); }

    // Keys and text to the focused widget, as a user's go.
    void keys(const QKeySequence& sequence)
    {
        QWidget* focused = QApplication::focusWidget();
        QTest::keySequence(focused != nullptr ? focused : &w, sequence);
    }
    void type(const QString& text)
    {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClicks(focused != nullptr ? focused : &w, text);
    }
    void click(const QPoint& at)
    {
        point_at(view, at);
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at);
    }
    // A click where the view shows that hover code.
    void click_zone(const QPoint& at, int zone)
    {
        point_at(view, at);
        ASSERT_EQ(view.hover_zone(), zone);
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at);
    }
    // A legend row grabbed and dragged by `dy` pixels, dropped there.
    void drag_row(quint64 channel, int dy)
    {
        const QPoint from = on_cell(channel);
        point_at(view, from);
        ASSERT_EQ(view.hover_zone(), WorkspacePainter::hover_legend_cell);
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, from);
        ASSERT_EQ(view.mode(), 1);
        for (int step = 1; step <= 4; ++step) {
            const QPoint at = from + QPoint(0, dy * step / 4);
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(view.mapToGlobal(at)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&view, &move);
            view.repaint();
        }
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, from + QPoint(0, dy));
        EXPECT_EQ(view.mode(), 0);
    }

    // A marker on a sample of its own column, so that a drop in that column
    // leaves it where it was; a block with the standard measures on CH 1,
    // its statistics rows shown.
    void add_marker_and_block(AppSettings& settings)
    {
        auto marker_at = [&](qint64 sample) {
            const qint64 id = markers().add_marker(annotations::marker_ordinary);
            markers().move_marker(id, sample, annotations::markers::no_channel, 1.0, false, false,
                                  annotations::markers::no_bound, annotations::markers::no_bound);
            return id;
        };
        marker = marker_at(column_sample(0.2));
        ASSERT_EQ(view.x_to_sample(view.sample_to_x(markers().get_marker(marker).sample)),
                  markers().get_marker(marker).sample);
        block = blocks().add_timeblock(marker_at(column_sample(0.5)), marker_at(column_sample(0.7)), 0);
        for (const MeasurePreset& preset : settings.getMeasureKinds(false))
            blocks().get_timeblock(block)->add_measure(static_cast<std::uint32_t>(preset.kind),
                                                       static_cast<std::uint8_t>(preset.param));
        ws->get_ui()->set_expand_channel(0, true);
        view.repaint();
    }
};

struct action
{
    const char* what;
    std::function<void()> act;
    // What the file keeps changed: the tab's close asks.
    bool changes;
};

// The measure dialog a context-menu entry opens, answered by `answer`;
// false when the entry or the dialog did not come.
bool measure_dialog(annotated& a, const QPoint& at, const QString& entry,
                    const std::function<void(MeasureDialog*)>& answer)
{
    QMenu* menu = right_click_menu(a.view, at);
    if (menu == nullptr)
        return false;
    modal_answer<MeasureDialog> dialog(answer);
    return click_entry(menu, entry) && dialog.count() == 1;
}

void click_rising_edges(MeasureDialog* dialog)
{
    QTest::mouseClick(dialog->box(MeasureDialog::rising_edges), Qt::LeftButton);
}

void click_ok(MeasureDialog* dialog)
{
    QTest::mouseClick(dialog->ok_button(), Qt::LeftButton);
}

void click_cancel(MeasureDialog* dialog)
{
    for (Vel_widgets::Vel_button* button : dialog->findChildren<Vel_widgets::Vel_button*>()) {
        if (button->text() == QStringLiteral("Cancel")) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    dialog->reject();
}

// The tab's close button clicked from the event loop: whether the save
// question came (it is answered Cancel, and the tab stays).
bool close_asks(MainWindow& w)
{
    auto* close = qobject_cast<Vel_widgets::Vel_tabbarbuttonclosetab*>(
        w.tabBar().tabWidget()->tabBar()->tabButton(0, QTabBar::RightSide));
    if (close == nullptr)
        return false;
    modal_answer<QMessageBox> kept([](QMessageBox* box) { click_box_button(box, QStringLiteral("Cancel")); });
    bool clicked = false;
    QTimer::singleShot(0, close, [&] {
        QTest::mouseClick(close, Qt::LeftButton);
        clicked = true;
    });
    return test_wait::until_serving_events([&] { return clicked; }) && kept.count() == 1 &&
           w.tabBar().tabCount() == 1;
}

// Each action on the workspace just saved to `file`: it needs saving, and
// its tab's close asks, when the action changed what the file keeps.
void each_asks_when_it_changes(MainWindow& w, Workspace* ws, const QString& file,
                               const std::vector<action>& actions)
{
    for (const action& each : actions) {
        SCOPED_TRACE(each.what);
        ASSERT_TRUE(saved_to(w, file));
        ASSERT_FALSE(WorkspaceTabBar::needsSaving(ws));
        each.act();
        // What the action left to the event loop has run.
        QCoreApplication::processEvents();
        const bool unsaved = WorkspaceTabBar::needsSaving(ws);
        EXPECT_EQ(unsaved, each.changes)
            << (unsaved ? "the workspace needs saving" : "the workspace stays saved");
        // A close that asked nothing would take the tab away.
        if (unsaved) {
            EXPECT_TRUE(close_asks(w)) << "no save question";
        }
    }
}

// A click on the control of the tools page with that text, in a section
// opened before.
void click_tools_button(MainWindow& w, const QString& text)
{
    QAbstractButton* button = tools_control<QAbstractButton>(w, text);
    ASSERT_NE(button, nullptr) << text.toStdString();
    ASSERT_TRUE(button->isVisible()) << text.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// A click in the panel's search field, then the text typed into it.
void type_search(MainWindow& w, const QString& text)
{
    auto* field = w.decodedDataView().header()->searchBox()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return QApplication::focusWidget() == field; }));
    QTest::keyClicks(field, text);
}

// The hex page's settings bubble opened with the panel's settings button,
// `change` done in it, and Apply clicked.
void apply_hex_settings(MainWindow& w, const std::function<void(HexViewSettingBubble&)>& change)
{
    SplitterView& panel = w.decodedDataView();
    HexViewSettingBubble& bubble = *panel.hexBubble();
    QTest::mouseClick(panel.header()->settingButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return bubble.isVisible(); }));
    change(bubble);
    QTest::mouseClick(bubble.applyButton(), Qt::LeftButton);
    EXPECT_FALSE(bubble.isVisible());
}

} // namespace

TEST_F(WindowTest, EveryAnnotationChangeThroughTheViewAsksBeforeItsTabCloses)
{
    MainWindow& w = window();
    annotated a{w, w.waveformView()};
    a.ws = captured_demo(w, kt4_demo);
    ASSERT_NE(a.ws, nullptr);
    a.view.onFitToScreen();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !a.view.geometry().animating(); }));
    ASSERT_TRUE(activate(w));
    a.view.repaint();
    ASSERT_NO_FATAL_FAILURE(a.add_marker_and_block(settings()));
    ASSERT_TRUE(open_sections(w.toolsPage()));
    const QString file = path(QStringLiteral("annotations_saved.orbel"));

    const std::size_t markers_at_start = a.markers().count();
    each_asks_when_it_changes(w, a.ws, file, {
        {"a new marker dropped",
         [&] {
             point_at(a.view, a.on_trace(0.3));
             a.keys(QKeySequence(Qt::CTRL | Qt::Key_M));
             a.click(a.on_trace(0.3));
             EXPECT_EQ(a.markers().count(), markers_at_start + 1);
         },
         true},
        {"a new marker left where it stands for another one, which Esc takes back",
         [&] {
             point_at(a.view, a.on_trace(0.35));
             a.keys(QKeySequence(Qt::CTRL | Qt::Key_M));
             point_at(a.view, a.on_trace(0.4));
             a.keys(QKeySequence(Qt::CTRL | Qt::Key_M));
             a.keys(QKeySequence(Qt::Key_Escape));
             EXPECT_EQ(a.view.mode(), 0);
             EXPECT_EQ(a.markers().count(), markers_at_start + 2);
         },
         true},
        {"a marker picked up and dropped where it lay",
         [&] {
             const QPoint circle = a.on_circle(a.marker);
             a.click(circle);
             ASSERT_EQ(a.view.mode(), WorkspacePainter::mode_move_marker);
             a.click(circle);
             EXPECT_EQ(a.view.mode(), 0);
         },
         false},
        {"a marker picked up, moved and taken back with Esc",
         [&] {
             a.click(a.on_circle(a.marker));
             ASSERT_EQ(a.view.mode(), WorkspacePainter::mode_move_marker);
             point_at(a.view, a.on_trace(0.45));
             a.keys(QKeySequence(Qt::Key_Escape));
             EXPECT_EQ(a.view.mode(), 0);
         },
         false},
        {"a marker picked up and dropped elsewhere",
         [&] {
             a.click(a.on_circle(a.marker));
             a.click(a.on_trace(0.25));
             EXPECT_EQ(a.view.mode(), 0);
         },
         true},
        {"a time block moved",
         [&] {
             const QPoint table = a.on_table(a.block);
             ASSERT_FALSE(table.isNull());
             QMenu* menu = right_click_menu(a.view, table);
             ASSERT_NE(menu, nullptr);
             ASSERT_TRUE(click_entry(menu, QStringLiteral("Move measurement")));
             ASSERT_EQ(a.view.mode(), WorkspacePainter::mode_move_measure);
             a.click(QPoint(table.x() - 60, table.y()));
             EXPECT_EQ(a.view.mode(), 0);
         },
         true},
        {"a measure customised",
         [&] {
             const std::size_t measures = a.blocks().get_timeblock(a.block)->get_measure_keys().size();
             ASSERT_TRUE(measure_dialog(a, a.on_table(a.block), QStringLiteral("Customize this measure"),
                                        [](MeasureDialog* dialog) {
                                            click_rising_edges(dialog);
                                            click_ok(dialog);
                                        }));
             EXPECT_EQ(a.blocks().get_timeblock(a.block)->get_measure_keys().size(), measures + 1);
         },
         true},
        {"the customising dialog cancelled after a change in it",
         [&] {
             ASSERT_TRUE(measure_dialog(a, a.on_table(a.block), QStringLiteral("Customize this measure"),
                                        [](MeasureDialog* dialog) {
                                            click_rising_edges(dialog);
                                            click_cancel(dialog);
                                        }));
         },
         false},
        {"the customising dialog accepted as it opened",
         [&] {
             ASSERT_TRUE(
                 measure_dialog(a, a.on_table(a.block), QStringLiteral("Customize this measure"), click_ok));
         },
         false},
        {"the custom measure dialog cancelled",
         [&] {
             ASSERT_TRUE(
                 measure_dialog(a, a.on_trace(0.9), QStringLiteral("Add custom measure"), click_cancel));
             EXPECT_EQ(a.view.mode(), 0);
         },
         false},
        {"a standard measure placed",
         [&] {
             point_at(a.view, a.on_trace(0.82));
             a.keys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
             a.click(a.on_trace(0.82));
             a.click(a.on_trace(0.9));
             EXPECT_EQ(a.view.mode(), 0);
             EXPECT_EQ(a.blocks().count(), 2u);
         },
         true},
        {"a marker removed",
         [&] {
             QMenu* menu = right_click_menu(a.view, a.on_circle(a.marker));
             ASSERT_NE(menu, nullptr);
             ASSERT_TRUE(click_entry(menu, QStringLiteral("Remove marker")));
         },
         true},
        {"every marker and block removed with the tools page's button",
         [&] {
             click_tools_button(w, QStringLiteral("Delete all annotation"));
             EXPECT_EQ(a.markers().count_of_type(annotations::marker_ordinary), 0u);
             EXPECT_EQ(a.blocks().count(), 0u);
         },
         true},
        {"the button pressed again with nothing left to remove",
         [&] { click_tools_button(w, QStringLiteral("Delete all annotation")); }, false},
    });
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
}

// How the workspace shows, as its file keeps it (the annotations shown,
// the statistics rows, the legend's rows, labels and order, the panel's
// page, filter, packets, hex settings and raw width, which decoders'
// results show, the dock, the log and the tools page's sections): each
// change by the user asks before the tab closes. What the file does not
// keep, or keeps as it was, leaves the workspace saved.
TEST_F(WindowTest, EveryChangeOfHowTheWorkspaceShowsAsksBeforeItsTabCloses)
{
    MainWindow& w = window();
    annotated a{w, w.waveformView()};
    a.ws = captured_demo(w, kt4_demo, QStringLiteral("uart.js"));
    ASSERT_NE(a.ws, nullptr);
    PacketTreeModel* packets = a.ws->get_views()->get_packet_model();
    ASSERT_TRUE(test_wait::until_serving_events(
        [&] { return packets->rowCount() > 0 && packets->rowCount(packets->index(0, 0)) > 0; }));
    a.view.onFitToScreen();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !a.view.geometry().animating(); }));
    ASSERT_TRUE(open_sections(w.toolsPage()));
    ASSERT_TRUE(activate(w));
    a.view.repaint();
    ASSERT_NO_FATAL_FAILURE(a.add_marker_and_block(settings()));
    Workspace_UI* ui = a.ws->get_ui();
    SplitterView& panel = w.decodedDataView();
    const auto shown = [&](quint64 channel) { return ui->get_elements().at(ui->index_of_channel(channel)).is_visible(); };
    const auto order = [&] {
        QList<quint64> ids;
        for (const Element& element : ui->get_elements())
            ids.append(element.get_id());
        return ids;
    };
    const auto page_shows = [&](QWidget* page) {
        return test_wait::until_serving_events(
            [&] { return panel.pages()->currentWidget() == page && page->isVisible(); });
    };
    const QString file = path(QStringLiteral("display_saved.orbel"));

    each_asks_when_it_changes(w, a.ws, file, {
        {"the annotations hidden with the Annotate section's button",
         [&] {
             click_tools_button(w, QStringLiteral("Show/Hide annotation"));
             EXPECT_FALSE(ui->get_annotation_mode());
         },
         true},
        {"and shown again",
         [&] {
             click_tools_button(w, QStringLiteral("Show/Hide annotation"));
             EXPECT_TRUE(ui->get_annotation_mode());
         },
         true},
        {"CH 1's statistics rows hidden from its block's menu",
         [&] {
             const QPoint table = a.on_table(a.block);
             ASSERT_FALSE(table.isNull());
             QMenu* menu = right_click_menu(a.view, table);
             ASSERT_NE(menu, nullptr);
             ASSERT_TRUE(click_entry(menu, QStringLiteral("Hide measurements on this channel")));
             EXPECT_FALSE(ui->is_expanded_channel(0));
         },
         true},
        {"and shown again from the channel's menu",
         [&] {
             QMenu* menu = right_click_menu(a.view, a.on_trace(0.1, 0));
             ASSERT_NE(menu, nullptr);
             ASSERT_TRUE(click_entry(menu, QStringLiteral("Show measurements on this channel")));
             EXPECT_TRUE(ui->is_expanded_channel(0));
         },
         true},
        {"CH 3 hidden with its legend cell's button",
         [&] {
             a.click_zone(a.on_hide_button(2), WorkspacePainter::hover_legend_hide);
             EXPECT_FALSE(shown(2));
         },
         true},
        {"the list of hidden channels opened",
         [&] {
             a.click_zone(QPoint(17, 17), WorkspacePainter::hover_hidden_button);
             EXPECT_TRUE(a.view.hidden_list_open());
         },
         false},
        {"CH 3 shown again from its tile",
         [&] {
             a.click_zone(WorkspacePainter::hiddenTileRect(0).center(), WorkspacePainter::hover_hidden_tile);
             EXPECT_TRUE(shown(2));
         },
         true},
        {"CH 2's row dragged below CH 3's",
         [&] {
             // Its top past CH 3's middle, short of CH 4's.
             const int pitch = a.view.channel_top(2) - a.view.channel_top(1);
             a.drag_row(1, pitch * 3 / 2 + 5);
             EXPECT_LT(ui->index_of_channel(2), ui->index_of_channel(1));
         },
         true},
        {"the default order back with the legend's button",
         [&] {
             a.click_zone(QPoint(17, 17), WorkspacePainter::hover_reset_order);
             EXPECT_TRUE(ui->is_default_order());
         },
         true},
        {"CH 2's row dragged a little and dropped where it was",
         [&] {
             const QList<quint64> before = order();
             a.drag_row(1, 6);
             EXPECT_EQ(order(), before);
         },
         false},
        {"CH 3's label typed anew",
         [&] {
             a.click_zone(a.on_label(2), WorkspacePainter::hover_legend_label);
             a.type(QStringLiteral("X"));
             a.keys(QKeySequence(Qt::Key_Return));
             EXPECT_EQ(ui->get_channel_label(2), QStringLiteral("X"));
         },
         true},
        {"CH 3's label emptied, which keeps it",
         [&] {
             a.click_zone(a.on_label(2), WorkspacePainter::hover_legend_label);
             a.keys(QKeySequence(Qt::Key_Delete));
             a.keys(QKeySequence(Qt::Key_Return));
             EXPECT_EQ(ui->get_channel_label(2), QStringLiteral("X"));
         },
         false},
        {"the other channels hidden from CH 1's legend menu",
         [&] {
             QMenu* menu = right_click_menu(a.view, a.on_cell(0));
             ASSERT_NE(menu, nullptr);
             ASSERT_TRUE(click_entry(menu, QStringLiteral("Hide other channels")));
             EXPECT_TRUE(shown(0));
             EXPECT_FALSE(shown(1));
         },
         true},
        {"the packet page opened with the Views section's button",
         [&] {
             click_tools_button(w, QStringLiteral("PacketView"));
             EXPECT_TRUE(page_shows(panel.packetPage()));
         },
         true},
        {"a packet opened with the Right key",
         [&] {
             PacketViewTable* table = panel.packetPage()->table();
             const QModelIndex first = table->model()->index(0, 0);
             QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualRect(first).center());
             ASSERT_TRUE(test_wait::until_serving_events([&] { return QApplication::focusWidget() == table; }));
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
             EXPECT_TRUE(table->isExpanded(table->model()->index(0, 0)));
         },
         true},
        {"a filter typed into the panel's search field",
         [&] {
             type_search(w, QStringLiteral("0x"));
             EXPECT_EQ(a.ws->get_views()->get_packet_settings().text, QStringLiteral("0x"));
         },
         true},
        {"the hex page chosen instead",
         [&] {
             click_tools_button(w, QStringLiteral("HexView"));
             EXPECT_TRUE(page_shows(panel.hexPage()));
         },
         true},
        {"the hex settings applied with another line length",
         [&] {
             const qint8 before = a.ws->get_views()->get_hex_settings().bytes_per_line;
             apply_hex_settings(w, [](HexViewSettingBubble& bubble) {
                 QTest::keyClick(bubble.bytesPerLineBox(), Qt::Key_Down);
             });
             EXPECT_NE(a.ws->get_views()->get_hex_settings().bytes_per_line, before);
         },
         true},
        {"the hex settings applied as they opened",
         [&] { apply_hex_settings(w, [](HexViewSettingBubble&) {}); },
         false},
        {"a hex search typed",
         [&] {
             type_search(w, QStringLiteral("6c"));
             EXPECT_EQ(a.ws->get_views()->get_hex_settings().hex_search_text, QStringLiteral("6c"));
         },
         true},
        {"the raw page chosen instead", [&] {
             click_tools_button(w, QStringLiteral("RawView"));
             EXPECT_TRUE(page_shows(panel.rawPage()));
         },
         true},
        {"the raw page widened by its handle",
         [&] {
             const int before = w.sideSplitter().sizes().value(1);
             drag_panel_to(w, before + 120);
             EXPECT_GT(w.sideSplitter().sizes().value(1), before);
         },
         true},
        {"the panel closed with its close button",
         [&] {
             QTest::mouseClick(panel.header()->closeButton(), Qt::LeftButton);
             EXPECT_EQ(ui->get_splitter_page(), ws_splitter_page_t::none);
         },
         true},
        {"the decoder's results hidden with its row's eye",
         [&] {
             DecoderDockItem* row = w.toolsPage().findChild<DecoderDockItem*>();
             ASSERT_NE(row, nullptr);
             ASSERT_TRUE(row->isVisible());
             // The row takes a click where it showed the pointer: it shows
             // in the dock's column, laid out, first.
             bring_into_view_in_place(*row);
             const QPoint eye(17, 17);
             point_at(*row, eye);
             QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, eye);
             EXPECT_FALSE(row->isResultVisible());
         },
         true},
        {"a section of the tools page closed with a click on its header",
         [&] {
             Vel_widgets::Vel_toolbox* views = tools_section(w, QStringLiteral("Views"));
             ASSERT_NE(views, nullptr);
             QTest::mouseClick(views->header(), Qt::LeftButton);
             EXPECT_FALSE(views->isChecked());
         },
         true},
        {"the log shown from the main menu",
         [&] {
             WorkspaceSettingBubble& menu = w.tabBar().settingBubble();
             QTest::mouseClick(w.tabBar().settingsButton(), Qt::LeftButton);
             ASSERT_TRUE(test_wait::until_serving_events([&] { return menu.showLogBox().isVisible(); }));
             QTest::mouseClick(&menu.showLogBox(), Qt::LeftButton);
             menu.hide();
             EXPECT_TRUE(ui->is_log_visible());
         },
         true},
        {"the log closed with its close button",
         [&] {
             QTest::mouseClick(&w.logView().closeButton(), Qt::LeftButton);
             EXPECT_FALSE(ui->is_log_visible());
         },
         true},
        {"the dock hidden with the tab bar's button",
         [&] {
             QTest::mouseClick(&w.tabBar().dockButton(), Qt::LeftButton);
             EXPECT_EQ(ui->get_dock_page(), ws_dock_page_t::hidden);
         },
         true},
    });
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
}
