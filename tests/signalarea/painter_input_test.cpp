// Pointer and keyboard handling of the waveform view, driven by mouse, wheel
// and key events: presses by what lies under the pointer, drags, releases,
// the context menus, the label editor, the keys and the double click.

#include "annotations_fixture.h"
#include "features/extended_channels/vac_manager.h"
#include "global/textformat/textformat.h"
#include "highlevel/workspace/message_boxes.h"
#include "highlevel/workspace/overlay_manager.h"
#include "vel_widgets/controls/vel_lineedit.h"
#include "vel_widgets/theme/vel_color.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <vector>

namespace painter_test {
namespace {

// A view whose workspace status the test sets and whose screenshots it counts.
class InputView : public AnnotationsView
{
public:
    using AnnotationsView::AnnotationsView;
    // Status handed to the view until a test sets another. With 2 the presses of the other tests
    // take effect, while the trigger test switches to 6, 14 and 7.
    unsigned code = 2;
    std::vector<QRect> shots;

protected:
    unsigned statusCode() const override { return code; }
    // Records the two corners instead of taking a picture, so a test can count the calls and
    // compare the area. QRect takes both points as inclusive corners: (0, 0) and (w - 1, h - 1)
    // cover the whole view.
    void screenshot(const QPoint& a, const QPoint& b) override { shots.emplace_back(a, b); }
};

// The entries of a menu, submenus by their titles; separators as "-".
QStringList menu_entries(const QMenu* menu)
{
    QStringList texts;
    // A submenu appears in its parent's list as an action whose text is the submenu's title, so it
    // needs no case of its own.
    for (const QAction* action : menu->actions()) {
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

// Finds an entry by its exact text, the first one if two match, and gives nullptr if there is
// none. A submenu is reached through menu() on the action found under its title.
QAction* menu_action(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

void keep_input_picture(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("SIGNALAREA_PNG_DIR");
    // Pictures are kept for looking at and take no part in the checks: with the variable unset or
    // empty nothing is written. The folder has to exist already, as QImage::save does not create
    // it.
    if (!folder.isEmpty()) {
        image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
}

// 1000 samples, a square wave of period 100 on every channel, 1 px per
// sample, sample s at x = 140 + s.
class ViewInput : public AnnotationsFixture
{
protected:
    void SetUp() override
    {
        // The base fixture sets up its own view first. That one is destroyed before the InputView
        // is built, and both the annotated pointer and the owning view are then set to the new
        // object, so the base helpers and the tests work on the same widget.
        AnnotationsFixture::SetUp();
        view.reset();
        input = new InputView(nullptr);
        annotated = input;
        view.reset(input);
        view->resize(view_width, view_height);
        view->show();
        // A press repaints at once only in a window on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // The capture goes in once the window is exposed, and a render follows, so each test
        // starts from a view that has already drawn its rows.
        square_capture();
        render();
    }

    // The scale of the whole capture fitted to the view: 10 px left and 10
    // px right, or 20 beside a vertical scroll bar.
    double fitted_scale()
    {
        // Content taller than the rows area means a vertical scroll bar, which widens the right
        // margin from 10 to 20 px. For 1000 samples on 1000 px the scale is then (1000 - 10 - 20)
        // / 1000 = 0.97, and 0.98 without the bar.
        const int margin = view->rows().content_height > view->rows().rows_height ? 20 : 10;
        return (1000.0 - 10 - margin) / 1000;
    }

    void TearDown() override
    {
        // The menu is reached through the view, so it has to be closed before the base fixture
        // tears down what the view stands on.
        close_menu();
        AnnotationsFixture::TearDown();
    }

    // Uses the scale and offset of the moment and cuts to a whole pixel. A position taken before a
    // bind() or a fit no longer points at the same sample afterwards, so tests work it out again.
    int x(qint64 sample) { return static_cast<int>(view->sample_to_x(sample)); }

    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers held = Qt::NoModifier)
    {
        QTest::mousePress(view.get(), button, held, at);
    }
    void release(QPoint at, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers held = Qt::NoModifier)
    {
        QTest::mouseRelease(view.get(), button, held, at);
    }
    // A move with these buttons held.
    void drag_to(QPoint at, Qt::MouseButtons held)
    {
        // Built by hand so that the event carries exactly the buttons passed in. A move has no
        // button of its own, hence Qt::NoButton, and the held ones go in the argument after it.
        // sendEvent delivers it before returning.
        QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &move);
    }
    // Hovers the position, then presses the right button there.
    QMenu* right_press(QPoint at)
    {
        // The menu depends on what the view found under the pointer, so the move and the render
        // that update the hover state come before the press. The result is nullptr when the press
        // opened no menu, which one test expects.
        point_at(at.x(), at.y());
        render();
        press(at, Qt::RightButton);
        release(at, Qt::RightButton);
        return view->context_menu();
    }
    void close_menu()
    {
        // Also called from TearDown, where the view may be missing if the set-up stopped early,
        // hence the test of view before it is used.
        if (QMenu* menu = view ? view->context_menu() : nullptr) {
            menu->close();
        }
        // A test does not return to the event loop, so a deletion put off with deleteLater would
        // stay pending. Delivering the DeferredDelete events here lets a closed menu go at once,
        // and context_menu() is nullptr afterwards.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Overlay_manager& editor() { return workspace->get_device()->get_trs_editor(); }
    // Looks the slot up on each call, so a test that rebuilds the editors with reset_editors()
    // does not keep a reference to an old one.
    trs::editor::channel_slot& slot(std::uint64_t channel) { return *editor().get_editors().at(channel); }

    // The same object as view, seen as its own type to reach code and shots. The view member owns
    // it, so it is not deleted through this pointer.
    InputView* input = nullptr;
};

TEST_F(ViewInput, ALeftPressInIdlePicksUpAMarkerAndOtherwiseOnlyRepaints)
{
    struct row
    {
        bool marker; // at sample 300
        int mode;    // after the press
    };
    // The row without a marker has to come first: marker_at(300) leaves its marker in place for
    // the rest of the test.
    for (const row r : {row{false, 0}, row{true, WorkspacePainter::mode_move_marker}}) {
        // -1 is what active_marker() gives when no marker is held, so the same comparison serves
        // both rows.
        const qint64 id = r.marker ? marker_at(300) : -1;
        const QPoint at(x(300), row_middle(0));
        point_at(at.x(), at.y());
        render();
        const qint64 offset = view->geometry().offset;
        // The signal stands for a repaint: it has to have arrived by the time press() returns. The
        // spy is created after the render, so that paint is not counted.
        QSignalSpy painted(view.get(), &WorkspacePainter::cursorHint);
        press(at);
        EXPECT_GE(painted.count(), 1) << "a press repaints at once";
        EXPECT_EQ(view->mode(), r.mode);
        EXPECT_EQ(view->active_marker(), id);
        EXPECT_EQ(view->geometry().offset, offset);
        release(at);
        // Ends the marker move that the second row started, so nothing stays held when the test
        // ends.
        view->onCancel();
    }
}

TEST_F(ViewInput, MovesTellTheTimeUnderThePointer)
{
    QSignalSpy time(view.get(), &WorkspacePainter::cursorTime);
    point_at(x(250), row_middle(0));
    ASSERT_EQ(time.count(), 1);
    const double period = transitions().get_sampling_period();
    // The expected text comes from the same formatter and the capture's own period, so the test
    // checks which sample is reported, not how a time is written.
    EXPECT_EQ(time.front().front().toString(), TextFormat::formatSamplesTime(250, period, 'f', -1));
    EXPECT_EQ(view->cursor_sample(), 250);
    // Left of sample 0, and leaving the view: no time.
    point_at(x(0) - 5, row_middle(0));
    EXPECT_TRUE(time.back().front().toString().isEmpty());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view.get(), &leave);
    // One signal for each of the three events: sample 250, the spot left of sample 0, and the
    // leave. The last one is sent although the text was empty already.
    EXPECT_EQ(time.count(), 3);
    EXPECT_TRUE(time.back().front().toString().isEmpty());
}

TEST_F(ViewInput, MiddleDragScrollsLikeTheLeftAndBothButtonsDoNot)
{
    struct row
    {
        Qt::MouseButtons held;
        // Change of the offset in pixels. The drag runs from 600 to 650, so a scrolling row goes
        // from offset 10 to 60 and the row with both buttons stays at 10.
        qint64 moved;
    };
    for (const row r :
         {row{Qt::LeftButton, 50}, row{Qt::MiddleButton, 50}, row{Qt::LeftButton | Qt::MiddleButton, 0}}) {
        bind(10, 1.0);
        const QPoint at(600, row_middle(0));
        point_at(at.x(), at.y());
        render();
        // Marks the workspace as saved just before the drag. A drag that scrolls has to clear the
        // flag and one that does nothing has to leave it, which the check of saved below tells
        // apart.
        workspace->set_modified(false);
        // Made by hand because the press has to report all the buttons held. In the third row the
        // middle button goes down while the left one is held already.
        QMouseEvent down(QEvent::MouseButtonPress, at, view->mapToGlobal(at),
                         r.held == Qt::LeftButton ? Qt::LeftButton : Qt::MiddleButton, r.held,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &down);
        drag_to(QPoint(650, at.y()), r.held);
        EXPECT_EQ(view->geometry().offset, 10 + r.moved) << r.held;
        EXPECT_EQ(workspace->get_file_info().saved, r.moved == 0) << r.held;
        release(QPoint(650, at.y()));
        view->workspaceChanged(workspace.get(), nullptr);
    }
}

TEST_F(ViewInput, WaitingForANextTriggerTheViewDrawsButIgnoresPresses)
{
    const qint64 id = marker_at(300);
    const QPoint at(x(300), row_middle(0));
    struct row
    {
        unsigned status;
        int mode;
    };
    // In bits, 14 is 6 with the 8 added and lets the press pick up the marker, while 7 is 6 with
    // the 1 added and does not. The view therefore has to tell the two additions apart.
    for (const row r : {row{6, 0}, row{14, WorkspacePainter::mode_move_marker}, row{7, 0}}) {
        // Set before the move and the render, so that hover, paint and press all happen under the
        // same status.
        input->code = r.status;
        point_at(at.x(), at.y());
        render();
        press(at);
        EXPECT_EQ(view->mode(), r.mode) << r.status;
        EXPECT_EQ(view->active_marker(), r.mode == 0 ? -1 : id) << r.status;
        release(at);
        // Drops the marker picked up under status 14, so that the row after it can expect mode 0
        // and no active marker.
        view->onCancel();
    }
    input->code = 6;
    render();
    EXPECT_GE(view->channel_top(0), 0) << "status 6 still draws the rows";
}

TEST_F(ViewInput, ALegendDragDropsTheElementWhereTheGapOpened)
{
    Workspace_UI* ui = workspace->get_ui();
    const int top1 = view->channel_top(1);
    // The distance between two neighbouring rows, measured on screen so that the drop point does
    // not rest on a fixed row height.
    const int pitch = view->channel_top(2) - top1;
    // Grabbed 3 px below its cell's top (the cell starts 3 px above the trace).
    const QPoint at(60, view->channel_top(5));
    point_at(at.x(), at.y());
    render();
    ASSERT_EQ(view->hover_zone(), WorkspacePainter::hover_legend_cell);
    press(at);
    EXPECT_EQ(view->mode(), 1);
    // The press keeps the element itself, not its position, so it can be compared with the entry
    // of channel 5 in the list.
    EXPECT_EQ(view->press_element(), ui->get_elements().at(ui->index_of_channel(5)));
    const qint64 offset = view->geometry().offset;
    // The grabbed row's top just above channel 1's middle.
    const QPoint to(60, top1 + pitch / 2 - 10 + 3);
    drag_to(to, Qt::LeftButton);
    // The gap is worked out from the dragged position, so the view is drawn between the move and
    // the release that drops the element into it.
    render();
    EXPECT_EQ(view->geometry().offset, offset) << "no scroll while an element is grabbed";
    release(to);
    EXPECT_EQ(view->mode(), 0);
    EXPECT_EQ(view->press_element(), Element());
    // Channel 5 has to sit directly before channel 1 and still after channel 0. The two checks
    // together rule out a drop one row too high or too low.
    EXPECT_EQ(ui->index_of_channel(5) + 1, ui->index_of_channel(1));
    EXPECT_LT(ui->index_of_channel(0), ui->index_of_channel(5));
}

TEST_F(ViewInput, LegendButtonsHideShowAndReorder)
{
    Workspace_UI* ui = workspace->get_ui();
    // The hide button of channel 3's cell.
    const QPoint hide(120, view->channel_top(3) + 4);
    point_at(hide.x(), hide.y());
    render();
    press(hide);
    release(hide);
    EXPECT_FALSE(ui->get_elements().at(ui->index_of_channel(3)).is_visible());
    // The hidden-elements button opens and closes the list; the channel's
    // tile in it shows the channel again.
    for (const bool open : {true, false, true}) {
        // Three presses on the same spot open, close and open the list. The odd number matters:
        // the list has to be open for the press on its tile below.
        press(QPoint(15, 15));
        release(QPoint(15, 15));
        EXPECT_EQ(view->hidden_list_open(), open);
    }
    // Channel 3 is the one element hidden here, so its tile is the first, at index 0.
    const QPoint tile = WorkspacePainter::hiddenTileRect(0).center();
    point_at(tile.x(), tile.y());
    render();
    press(tile);
    release(tile);
    EXPECT_TRUE(ui->get_elements().at(ui->index_of_channel(3)).is_visible());

    // A changed order shows the reset button in the corner.
    ui->move_element(ui->get_elements().at(ui->index_of_channel(4)), ui->get_elements().first());
    // Makes sure the move did change the order. Without this the last check could pass with a
    // button that does nothing. The spot pressed next is the one that toggled the hidden list
    // above.
    ASSERT_FALSE(ui->is_default_order());
    point_at(15, 15);
    render();
    press(QPoint(15, 15));
    release(QPoint(15, 15));
    EXPECT_TRUE(ui->is_default_order());
}

TEST_F(ViewInput, ViewButtonsZoomAndFit)
{
    struct row
    {
        // Distance from the right edge of the view. The press lands 8 px further right, so 78, 58,
        // 38 and 18 put it 70, 50, 30 and 10 px from the edge.
        int right_offset;
        int zoom;  // animation after the press
        int mode;  // after the press
        bool fits; // the scale fits the capture
    };
    const row rows[] = {{78, ViewGeometry::zoom_in, 0, false},
                        {58, ViewGeometry::zoom_stop, 0, true},
                        {38, ViewGeometry::zoom_stop, 9, false},
                        {18, ViewGeometry::zoom_out, 0, false}};
    for (const row& r : rows) {
        // Scale 2 is far from the fitted 0.97 or 0.98, so a match afterwards can come from nothing
        // but the fit button.
        bind(10, 2.0);
        const QPoint at(view_width - r.right_offset + 8, view_height - 13);
        point_at(at.x(), at.y());
        render();
        press(at);
        release(at);
        EXPECT_EQ(view->geometry().zoom_anim, r.zoom) << r.right_offset;
        EXPECT_EQ(view->mode(), r.mode) << r.right_offset;
        // Compared exactly, without a tolerance: fitted_scale() has to round as the view does. A
        // change to the view's margins or to its formula has to be made in the helper too.
        EXPECT_EQ(view->geometry().scale == fitted_scale(), r.fits) << r.right_offset;
        // The next row expects neither the animation nor the region mode this one started, so the
        // view is given its workspace anew and bind() then sets offset and scale again.
        view->workspaceChanged(workspace.get(), nullptr);
    }
}

TEST_F(ViewInput, RightPressOnAMarkerShowsItsEntries)
{
    const qint64 ordinary = marker_at(300);
    markers().place_trigger_marker(600);
    struct row
    {
        qint64 sample;
        // False for the trigger marker. Its menu lacks the entries to move and to remove it, while
        // the entries common to both are checked in each row.
        bool ordinary;
    };
    for (const row r : {row{300, true}, row{600, false}}) {
        QMenu* menu = right_press(QPoint(x(r.sample), row_middle(0)));
        ASSERT_NE(menu, nullptr) << r.sample;
        EXPECT_TRUE(menu->isVisible());
        const QStringList entries = menu_entries(menu);
        EXPECT_FALSE(entries.contains(QStringLiteral("Add a marker"))) << entries.join(',').toStdString();
        EXPECT_EQ(entries.contains(QStringLiteral("Move marker")), r.ordinary);
        EXPECT_EQ(entries.contains(QStringLiteral("Remove marker")), r.ordinary);
        for (const char* text : {"Remove all markers", "Copy info to clipboard", "PacketView filter",
                                 "RawView filter", "Hide other channels"}) {
            EXPECT_TRUE(entries.contains(QString::fromLatin1(text))) << text << " at " << r.sample;
        }
        const QMenu* packets = menu_action(menu, QStringLiteral("PacketView filter"))->menu();
        EXPECT_EQ(menu_entries(packets), QStringList({QStringLiteral("Show only data after this marker"),
                                                      QStringLiteral("Show only data before this marker")}));
        // Has to close before the next row, which opens another menu and reads it back through
        // context_menu().
        close_menu();
    }
    // The entries call their slots for the marker the menu was opened on.
    QMenu* menu = right_press(QPoint(x(300), row_middle(0)));
    ASSERT_NE(menu, nullptr);
    // trigger() runs the slot at once but does not close the menu as a click would, so the menu is
    // closed by hand below. The marker's id shows that the entry acts on the one at 300, not on
    // the trigger marker.
    menu_action(menu, QStringLiteral("Move marker"))->trigger();
    EXPECT_EQ(view->mode(), WorkspacePainter::mode_move_marker);
    EXPECT_EQ(view->active_marker(), ordinary);
    view->onCancel();
    close_menu();
}

TEST_F(ViewInput, RightPressOffMarkersOffersToAddAndTheChannelEntries)
{
    struct row
    {
        bool server;
        bool editor;
    };
    for (const row r : {row{false, false}, row{true, false}, row{false, true}}) {
        view->onServeurConnection(r.server);
        if (r.editor) {
            // Starts the overlay editor, during which a right press gives no menu. stopEdition()
            // ends it again before the loop goes on, so the presses after the loop find the usual
            // menu.
            editor().reset_editors();
        }
        QMenu* menu = right_press(QPoint(x(420), row_middle(2)));
        if (r.editor) {
            EXPECT_EQ(menu, nullptr) << "no menu while the overlay editor works";
            editor().stopEdition(true);
            continue;
        }
        ASSERT_NE(menu, nullptr);
        const QStringList entries = menu_entries(menu);
        // The entries at the start of the menu, in order. Without a server connection there are
        // five; with one the two "Show in" entries are missing and three remain. What follows
        // depends on the channel, so just this leading part is compared.
        QStringList expected = {QStringLiteral("Add a marker"), QStringLiteral("Add standard measure"),
                                QStringLiteral("Add custom measure")};
        if (!r.server) {
            expected << QStringLiteral("Show in PacketView") << QStringLiteral("Show in RawView");
        }
        EXPECT_EQ(entries.mid(0, expected.size()), expected) << entries.join(',').toStdString();
        EXPECT_EQ(entries.contains(QStringLiteral("Show in PacketView")), !r.server);
        EXPECT_EQ(entries.last(), QStringLiteral("Hide other channels"));
        // Asked of the workspace instead of fixed here, so the check holds whether or not channel
        // 2 can be expanded.
        const bool expandable = workspace->get_ui()->is_expandable_channel(2);
        EXPECT_EQ(entries.contains(QStringLiteral("Show measurements on this channel")), expandable);
        close_menu();
        EXPECT_EQ(view->context_menu(), nullptr) << "a closed menu goes";
    }
    view->onServeurConnection(false);
    // "Add a marker" starts a placement at the pointer.
    QMenu* menu = right_press(QPoint(x(420), row_middle(2)));
    ASSERT_NE(menu, nullptr);
    menu_action(menu, QStringLiteral("Add a marker"))->trigger();
    EXPECT_EQ(view->mode(), WorkspacePainter::mode_new_marker);
    // Ends the placement so that no marker is left half placed. The menu may still be open at this
    // point, and TearDown closes it.
    view->onCancel();
}

// With the most user markers a workspace holds less one, "Duplicate
// measurement" on a block's table is refused with a message naming the
// limit (the copy needs two markers), and nothing is added: a save then
// writes only what the next open takes.
TEST_F(ViewInput, DuplicatingABlockPastWhatAWorkspaceHoldsIsRefused)
{
    std::vector<QString> errors;
    // Swaps in a handler that collects the error text, so no message box opens and waits for a
    // click. The previous handlers are kept to be put back at the end.
    const workspace_boxes::handlers previous =
        workspace_boxes::install({{}, [&errors](const QString& text) { errors.push_back(text); }});
    const qint64 id = blocks().add_timeblock(marker_at(200), marker_at(400), 0);
    blocks().get_timeblock(id)->add_measure(annotations::measure_total_time, 3);
    ASSERT_TRUE(computed(id));
    // Fills up to one below the limit, counting the block's own two markers. One place is then
    // free while the copy needs two, so the case where a single marker would still fit is the one
    // tested.
    while (markers().count() < annotations::manager::max_ordinary_markers - 1)
        markers().add_marker(annotations::marker_ordinary);
    const std::size_t present = markers().count();

    // Halfway between the block's markers at 200 and 400 and 6 px below the trace of channel 0,
    // which is where the block's table lies.
    QMenu* menu = right_press(QPoint(x(300), view->channel_bottom(0) + 6));
    ASSERT_NE(menu, nullptr);
    QAction* duplicate = menu_action(menu, QStringLiteral("Duplicate measurement"));
    ASSERT_NE(duplicate, nullptr);
    duplicate->trigger();
    // Comparing the whole vector checks the wording and also that exactly one message came.
    EXPECT_EQ(errors,
              std::vector<QString>{QStringLiteral("No time block added: a workspace holds at most %1 markers "
                                                  "besides the trigger and log markers.")
                                       .arg(annotations::manager::max_ordinary_markers)});
    EXPECT_EQ(view->mode(), 0);
    EXPECT_EQ(markers().count(), present);
    EXPECT_EQ(blocks().count(), 1u);
    // The handler refers to the local errors vector, so it has to be taken out before the function
    // ends.
    workspace_boxes::install(previous);
}

TEST_F(ViewInput, LegendMenusOfAChannelAndOfAnAnalogChannel)
{
    // Over a channel's legend cell: the one entry.
    QMenu* menu = right_press(QPoint(60, view->channel_top(1)));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu_entries(menu), QStringList({QStringLiteral("Hide other channels")}));
    close_menu();

    vac::manager& analog = workspace->get_device()->get_vac_manager();
    analog.add(vac::vac_id_t{5, 0}, QStringLiteral("V"), 3, Qt::green, QStringLiteral("Vbat"));
    // One analog channel was added, so the front of the list is its id.
    const qint64 id = analog.get_unique_ids().front();
    struct row
    {
        bool log;
        const char* scale_entry;
    };
    for (const row r : {row{false, "Log scale"}, row{true, "Decimal scale"}}) {
        analog.set_log_scale(id, r.log);
        // Clears the other targets before the analog channel is set, as the menu is opened
        // directly here and no press under the pointer has chosen one.
        view->setMenuTarget(-1, -1, WorkspacePainter::no_id);
        view->setMenuVac(static_cast<quint64>(id));
        menu = view->showLegendMenu(view->mapToGlobal(QPoint(60, 200)));
        ASSERT_NE(menu, nullptr);
        // The scale entry names what a click would switch to: "Log scale" while the scale is
        // decimal and "Decimal scale" while it is logarithmic.
        EXPECT_EQ(menu_entries(menu),
                  QStringList({QStringLiteral("Hide other channels"), QStringLiteral("-"),
                               QString::fromLatin1(r.scale_entry), QStringLiteral("Change color"),
                               QStringLiteral("Change display size")}));
        const QMenu* sizes = menu_action(menu, QStringLiteral("Change display size"))->menu();
        ASSERT_NE(sizes, nullptr);
        EXPECT_EQ(menu_entries(sizes),
                  QStringList({QStringLiteral("Min"), QStringLiteral("Small"), QStringLiteral("Medium"),
                               QStringLiteral("Big"), QStringLiteral("Max")}));
        int ticked = 0;
        for (const QAction* action : sizes->actions()) {
            EXPECT_TRUE(action->isCheckable());
            // The data of an entry is its index in the submenu, 0 for Min to 4 for Max. Medium has
            // index 2 and is ticked for display size 3, so the size is one more than the index.
            // Inserting or reordering entries would break that link.
            EXPECT_EQ(action->data().toInt(), sizes->actions().indexOf(const_cast<QAction*>(action)));
            ticked += action->isChecked() ? 1 : 0;
        }
        EXPECT_EQ(ticked, 1);
        EXPECT_TRUE(menu_action(sizes, QStringLiteral("Medium"))->isChecked()) << "display size 3";
        if (!r.log) {
            keep_input_picture(view->grab().toImage(), QStringLiteral("legend_menu_view"));
            keep_input_picture(menu->grab().toImage(), QStringLiteral("legend_menu"));
        }
        close_menu();
    }
}

TEST_F(ViewInput, TypingTwoLettersRenamesTwice)
{
    Workspace_UI* ui = workspace->get_ui();
    const QPoint label(75, row_middle(2));
    point_at(label.x(), label.y());
    render();
    ASSERT_EQ(view->hover_zone(), WorkspacePainter::hover_legend_label);
    press(label);
    release(label);
    Vel_widgets::Vel_lineedit* editor = view->rename_editor();
    ASSERT_TRUE(editor->isVisible());
    // The whole label is selected when the editor opens, so the first letter replaces the old name
    // instead of being added to it.
    EXPECT_EQ(editor->selectedText(), ui->get_ch_label(ui->index_of_channel(2)));
    keep_input_picture(render(), QStringLiteral("rename_editor"));
    const int position = ui->index_of_channel(2);
    // Each string is the label expected after one more key, and its last letter is the key sent: S
    // gives "S", then D gives "SD". The label has to change at each key, without Enter.
    for (const QString& typed : {QStringLiteral("S"), QStringLiteral("SD")}) {
        // Cleared before each letter, so the check below shows that the second rename marks the
        // workspace as changed too, not just the first.
        workspace->set_modified(false);
        QTest::keyClick(editor, typed.back().toLatin1());
        EXPECT_EQ(ui->get_ch_label(position), typed);
        EXPECT_FALSE(workspace->get_file_info().saved) << typed.toStdString();
    }
    // A press elsewhere closes the editor.
    const QPoint away(x(500), row_middle(4));
    point_at(away.x(), away.y());
    press(away);
    release(away);
    EXPECT_FALSE(editor->isVisible());
}

TEST_F(ViewInput, KeysOfTheView)
{
    struct row
    {
        Qt::Key key;
        int move;     // navigation animation after the key
        int zoom;     // zoom animation
        double scale; // 0: unchanged, 1: fitted
        std::size_t shots;
    };
    const row rows[] = {
        {Qt::Key_Left, ViewGeometry::move_page_earlier, 0, 0, 0},
        {Qt::Key_Right, ViewGeometry::move_page_later, 0, 0, 0},
        {Qt::Key_Up, ViewGeometry::move_row_up, 0, 0, 0},
        {Qt::Key_Down, ViewGeometry::move_row_down, 0, 0, 0},
        {Qt::Key_F2, 0, 0, 1, 0},
        {Qt::Key_ZoomIn, 0, ViewGeometry::zoom_in, 0, 0},
        {Qt::Key_ZoomOut, 0, ViewGeometry::zoom_out, 0, 0},
        {Qt::Key_F12, 0, 0, 0, 1},
        {Qt::Key_A, 0, 0, 0, 0},
    };
    for (const row& r : rows) {
        // Scale 2 again differs from the fitted scale, so F2 can be told from a key that leaves
        // the scale alone.
        bind(10, 2.0);
        input->shots.clear();
        if (r.key == Qt::Key_ZoomIn || r.key == Qt::Key_ZoomOut) {
            // Keys without a text: the override, then the press, as a keyboard sends them.
            QKeyEvent override(QEvent::ShortcutOverride, r.key, Qt::NoModifier);
            QCoreApplication::sendEvent(view.get(), &override);
            QKeyEvent down(QEvent::KeyPress, r.key, Qt::NoModifier);
            QCoreApplication::sendEvent(view.get(), &down);
            QKeyEvent up(QEvent::KeyRelease, r.key, Qt::NoModifier);
            QCoreApplication::sendEvent(view.get(), &up);
        } else {
            QTest::keyClick(view.get(), r.key);
        }
        EXPECT_EQ(view->geometry().move_anim, r.move) << r.key;
        EXPECT_EQ(view->geometry().zoom_anim, r.zoom) << r.key;
        if (r.zoom != 0) {
            // A zoom repeated at once would have started half-way.
            EXPECT_DOUBLE_EQ(view->geometry().zoom_phase, M_PI / 2) << r.key << ": zoomed once";
        }
        // The zoom keys are expected to leave the scale at 2 here: they start an animation, and
        // the scale has not moved yet when the key returns.
        EXPECT_DOUBLE_EQ(view->geometry().scale, r.scale == 0 ? 2.0 : fitted_scale()) << r.key;
        ASSERT_EQ(input->shots.size(), r.shots) << r.key << ": acted on once";
        if (r.shots > 0) {
            // F12 takes the whole view. The far corner is inclusive, hence the width and height
            // less one.
            EXPECT_EQ(input->shots.front(), QRect(QPoint(0, 0), QPoint(view_width - 1, view_height - 1)));
        }
        view->workspaceChanged(workspace.get(), nullptr);
    }

    // The view takes the shortcut override of a key it acts on (no
    // application shortcut on the key acts then) and acts once for the
    // override and the press after it; Esc is the view's only while a
    // placement is under way, and a key it ignores is never taken.
    struct override_row
    {
        Qt::Key key;
        bool placing;
        // Whether the view accepts the override. A key that is not taken gets no press afterwards
        // in this loop.
        bool taken;
        std::size_t shots;
    };
    const override_row overrides[] = {
        {Qt::Key_F12, false, true, 1},   {Qt::Key_Right, false, true, 0},   {Qt::Key_F2, false, true, 0},
        {Qt::Key_Escape, true, true, 0}, {Qt::Key_Escape, false, false, 0}, {Qt::Key_A, false, false, 0},
    };
    for (const override_row& r : overrides) {
        bind(10, 1.0);
        input->shots.clear();
        // Counted before the placement starts, so that a cancelled placement has to bring the
        // count back to this number.
        const std::size_t before = markers().count();
        if (r.placing) {
            view->onMarkerAdd();
            ASSERT_EQ(view->mode(), WorkspacePainter::mode_new_marker);
        }
        QKeyEvent override(QEvent::ShortcutOverride, r.key, Qt::NoModifier);
        // A new event starts out accepted. It has to be ignored first, or a view that did nothing
        // with it would seem to have taken the key.
        override.ignore();
        QCoreApplication::sendEvent(view.get(), &override);
        EXPECT_EQ(override.isAccepted(), r.taken) << r.key;
        if (r.taken) {
            // For Esc during a placement this shows that the cancel took place at the override
            // itself, before the press was sent.
            EXPECT_EQ(view->mode(), 0) << r.key << ": acted at the override";
            QKeyEvent down(QEvent::KeyPress, r.key, Qt::NoModifier);
            QCoreApplication::sendEvent(view.get(), &down);
            // The press is still accepted although the work is done. The view has to recognise it
            // as the second half of the same keystroke and not act again.
            EXPECT_TRUE(down.isAccepted()) << r.key;
            QKeyEvent up(QEvent::KeyRelease, r.key, Qt::NoModifier);
            QCoreApplication::sendEvent(view.get(), &up);
        }
        EXPECT_EQ(input->shots.size(), r.shots) << r.key;
        EXPECT_EQ(markers().count(), before) << r.key;
        if (r.key == Qt::Key_Right) {
            // One page, not two.
            EXPECT_EQ(view->geometry().h_anim_from - view->geometry().h_anim_to,
                      view->geometry().trace_width() - 50);
        }
        view->workspaceChanged(workspace.get(), nullptr);
    }
    // The next keystroke acts again.
    bind(10, 1.0);
    input->shots.clear();
    QTest::keyClick(view.get(), Qt::Key_F12);
    QTest::keyClick(view.get(), Qt::Key_F12);
    // Two whole keystrokes give two screenshots, so the rule of acting once covers one press and
    // not every later press of the same key.
    EXPECT_EQ(input->shots.size(), 2u);
    view->workspaceChanged(workspace.get(), nullptr);

    // Esc cancels a marker placement.
    bind(10, 1.0);
    const std::size_t before = markers().count();
    view->onMarkerAdd();
    ASSERT_EQ(view->mode(), WorkspacePainter::mode_new_marker);
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(view->mode(), 0);
    EXPECT_EQ(markers().count(), before);
}

TEST_F(ViewInput, RegionsTakeTwoClicks)
{
    // Screenshot region: first corner, then the second takes the picture.
    view->setMode(7);
    point_at(200, 200);
    press(QPoint(200, 200));
    release(QPoint(200, 200));
    EXPECT_EQ(view->mode(), 8);
    const qint64 offset = view->geometry().offset;
    // Mode 8 waits for the second corner. The left button is reported as held, which in the idle
    // view would scroll.
    drag_to(QPoint(400, 300), Qt::LeftButton);
    EXPECT_EQ(view->geometry().offset, offset) << "no drag-scroll while choosing a region";
    press(QPoint(400, 300));
    release(QPoint(400, 300));
    EXPECT_EQ(view->mode(), 0);
    ASSERT_EQ(input->shots.size(), 1u);
    EXPECT_EQ(input->shots.front(), QRect(QPoint(200, 200), QPoint(400, 300)));

    // Fit-to-region: the span between the two corners fills the trace area.
    view->onFitToRegion();
    ASSERT_EQ(view->mode(), 9);
    // The right corner is clicked before the left one, so the region must work in either order.
    // x() is worked out within the loop, from the scale in force at each click.
    for (const qint64 sample : {300, 100}) {
        const QPoint at(x(sample), row_middle(1));
        point_at(at.x(), at.y());
        press(at);
        release(at);
    }
    EXPECT_EQ(view->mode(), 0);
    EXPECT_DOUBLE_EQ(view->geometry().scale, (1000.0 - 20) / 200);
    // The span of 200 samples fills 980 px, so the scale is 4.9. Sample 100 then lies 490 px from
    // sample 0, and an offset of 10 - 490 = -480 puts it 10 px inside the trace area.
    EXPECT_EQ(view->geometry().offset, 10 - static_cast<qint64>(100 * view->geometry().scale));
}

TEST_F(ViewInput, TheWheelIsIgnoredWhileTheSecondCornerOfAFitIsAwaited)
{
    struct row
    {
        int mode;
        int zoom;
    };
    // Mode 9 waits for the first corner of the fit and still lets the wheel zoom. Mode 10 waits
    // for the second and has to leave the zoom animation at 0.
    for (const row r : {row{0, ViewGeometry::zoom_in}, row{9, ViewGeometry::zoom_in}, row{10, 0}}) {
        bind(10, 1.0);
        view->setMode(r.mode);
        const QPointF at(600, row_middle(0));
        // 120 is one notch of a common wheel, turned away from the user. With Ctrl held it asks
        // for a zoom in.
        QWheelEvent wheel(at, view->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.get(), &wheel);
        EXPECT_EQ(view->geometry().zoom_anim, r.zoom) << r.mode;
        view->setMode(0);
        view->workspaceChanged(workspace.get(), nullptr);
    }
}

TEST_F(ViewInput, ADoubleClickOnADecodedItemGivesItsTimeSpan)
{
    transitions().reset(1e-6, trs::manager::all_channels);
    // 4000 samples at 0.2 px each take 800 px, so the item from 1000 to 2000 is 200 px wide, and
    // sample 1500 is its middle.
    square_capture(4000, 0.2);
    constexpr script::id source = 3;
    workspace->get_ui()->add_decoder_entry(source);
    workspace->get_ui()->set_decoder_shown(source, true);
    workspace->get_device()->get_decitems_store().add_item(source, 0, 1000, 2000, {QStringLiteral("A")}, {},
                                                           {}, 0);
    QSignalSpy clicked(view.get(), &WorkspacePainter::decItemClicked);
    struct row
    {
        ws_splitter_page_t page;
        int emitted;
    };
    // With the hex page open in the splitter the same double click sends no signal.
    for (const row r : {row{ws_splitter_page_t::none, 1}, row{ws_splitter_page_t::hex, 0}}) {
        WorkspaceLayoutSet layout = workspace->get_ui()->get_layout_set();
        layout.splitter_page = r.page;
        workspace->get_ui()->set_layout_set(layout);
        clicked.clear();
        const QPoint at(x(1500), row_middle(0));
        point_at(at.x(), at.y());
        render();
        // The item has to be under the pointer in both rows. Otherwise the expected 0 signals of
        // the second row could come from missing it.
        ASSERT_TRUE(view->hover_dec_item().has_value());
        QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_EQ(clicked.count(), r.emitted);
        if (r.emitted > 0) {
            // Samples 1000 and 2000 at a period of 1 microsecond are 0.001 s and 0.002 s.
            EXPECT_EQ(clicked.front().front().toString(), QStringLiteral("[ 0.001000000 ; 0.002000000 ]"));
        }
    }
}

TEST_F(ViewInput, AnOverlayStrokeIsWrittenOnReleaseAsOneUndoStep)
{
    editor().reset_editors();
    editor().set_tool(Overlay_manager::tool_edit);
    QSignalSpy updated(view.get(), &WorkspacePainter::overlaysUpdated);
    // 2 px above the bottom of the row, so the stroke draws the low level. It is the 0 in the
    // transition expected below.
    const int low = view->channel_bottom(0) - 2;
    point_at(x(100), low);
    render();
    press(QPoint(x(100), low));
    EXPECT_EQ(view->mode(), 13);
    drag_to(QPoint(x(300), low), Qt::LeftButton);
    render();
    // While dragging, the stroke is a preview. The slot and the undo list change at the release,
    // which keeps a long drag down to one undo step.
    EXPECT_FALSE(editor().can_undo()) << "nothing written before the release";
    release(QPoint(x(300), low));
    EXPECT_EQ(view->mode(), 0);
    EXPECT_EQ(updated.count(), 1);
    // Sample 200 is inside the stroke from 100 to 300, and the lookup there gives the stroke's
    // start, sample 100 at level 0.
    EXPECT_EQ(slot(0).find_nearest(200), (trs::editor::ovtrs{100, 0}));
    EXPECT_TRUE(editor().can_undo());
    EXPECT_TRUE(editor().undo());
    EXPECT_EQ(slot(0).size(), 0u) << "one undo step takes the stroke back";

    // A press on the legend or with no sample under the pointer draws nothing.
    const QPoint legend(60, view->channel_top(0));
    point_at(legend.x(), legend.y());
    render();
    press(legend);
    // The press may still begin something of the legend's own, so this rules out just the stroke
    // mode. The mode is set back to 0 afterwards.
    EXPECT_NE(view->mode(), 13);
    release(legend);
    view->setMode(0);
    editor().stopEdition(true);
}

TEST_F(ViewInput, AnOverlayTransitionMovesOnReleaseAloneOrWithTheLaterOnes)
{
    struct row
    {
        Qt::KeyboardModifiers held;
        qint64 second; // start of the second high pulse after the move
    };
    for (const row r : {row{Qt::NoModifier, 700}, row{Qt::ControlModifier, 750}}) {
        editor().reset_editors();
        editor().set_tool(Overlay_manager::tool_move);
        // Two high pulses, from 200 to 400 and from 700 to 800. The handle grabbed below is the
        // end of the first, at 400.
        slot(0).set_level({200, 1}, 200);
        slot(0).set_level({700, 1}, 100);
        QSignalSpy updated(view.get(), &WorkspacePainter::overlaysUpdated);
        const int middle = row_middle(0);
        // 2 px beside the transition, to show that the handle can be caught a little off its exact
        // position.
        point_at(x(400) + 2, middle);
        render();
        ASSERT_EQ(view->hover_zone(), WorkspacePainter::hover_overlay_handle);
        // Read before the press, while the handle is hovered. The moved transition is looked up by
        // this index afterwards, as its sample has changed.
        const quint32 index = view->edit_transition();
        press(QPoint(x(400) + 2, middle), Qt::LeftButton, r.held);
        EXPECT_EQ(view->mode(), 14);
        drag_to(QPoint(x(450), middle), Qt::LeftButton);
        render();
        release(QPoint(x(450), middle), Qt::LeftButton, r.held);
        EXPECT_EQ(view->mode(), 0);
        EXPECT_EQ(updated.count(), 1);
        // The transition lands on the sample under the pointer at the release, 450. The 2 px by
        // which the grab was off are not carried over, which would give 448.
        EXPECT_EQ(slot(0).at(static_cast<std::int32_t>(index)).sample, 450) << r.held;
        // Without Ctrl the second pulse stays at 700. With Ctrl it moves by the same 50 samples to
        // 750. The lookup is made 10 samples later, inside the pulse.
        EXPECT_EQ(slot(0).find_nearest(r.second + 10).sample, r.second) << r.held;
        editor().stopEdition(true);
    }
}

TEST_F(ViewInput, MenusAndTheLabelEditorFollowTheTheme)
{
    Vel_widgets::Vel_color* colours = Vel_widgets::Vel_color::instance();
    // The colours are one shared instance, so the theme is noted here and put back at the end for
    // the tests that follow.
    const int theme = colours->getTheme();
    marker_at(300);
    for (const int each : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        const bool dark = each == Vel_widgets::Vel_color::dark_theme;
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        colours->setTheme(each);
        ZelvaroSet set = settings->getZelvaroSet();
        set.enable_printer_friendly_colors = !dark; // the light ground of the view
        settings->setZelvaroSet(set);
        // The view is told of the change after both the theme and the settings are in place, so
        // that it takes up the two together.
        view->themeChanged();

        QMenu* menu = right_press(QPoint(x(300), row_middle(1)));
        ASSERT_NE(menu, nullptr);
        const QImage marker_menu = menu->grab().toImage();
        keep_input_picture(marker_menu, QStringLiteral("marker_menu") + suffix);
        // A pixel 3 px below the top edge, in the middle of the width, stands for the menu's
        // ground. Lightness runs from 0 to 255, so below 128 counts as dark.
        EXPECT_EQ(marker_menu.pixelColor(marker_menu.width() / 2, 3).lightness() < 128, dark);
        close_menu();
        menu = right_press(QPoint(x(420), row_middle(1)));
        ASSERT_NE(menu, nullptr);
        keep_input_picture(menu->grab().toImage(), QStringLiteral("trace_menu") + suffix);
        close_menu();

        const QPoint label(75, row_middle(1));
        point_at(label.x(), label.y());
        render();
        press(label);
        release(label);
        ASSERT_TRUE(view->rename_editor()->isVisible());
        const QImage image = render();
        keep_input_picture(image, QStringLiteral("rename_editor") + suffix);
        // The point at sample 20, halfway up the row, shows the ground of the view and not the
        // trace.
        EXPECT_EQ(image.pixelColor(x(20), row_middle(1)).lightness() < 128, dark) << "the ground of the view";
        // Hidden by hand so that the second theme starts with the editor closed and its own press
        // has to open it.
        view->rename_editor()->hide();
    }
    colours->setTheme(theme);
    view->themeChanged();
}

} // namespace
} // namespace painter_test
