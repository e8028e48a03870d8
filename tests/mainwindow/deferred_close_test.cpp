// A tab close that cannot happen at once (a file operation reads the
// workspace) is carried out later, from the event loop, which may be a
// dialog's: the close waits until no dialog that may work on the workspace
// is open and the code that opened it has got back from it.

#include "user_actions.h"
#include "view_menus.h"

#include "common/log_capture.h"
#include "features/annotations/manager.h"
#include "features/extended_channels/vac_manager.h"
#include "features/scripting/library.h"
#include "highlevel/mainwindow/signalarea/measure_dialog.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewwidget.h"
#include "highlevel/mainwindow/splitterview/nodecoderwidget.h"
#include "highlevel/mainwindow/splitterview/splitterview.h"
#include "highlevel/scripts/wizard/decoder/decoderwizard.h"
#include "highlevel/workspace/workspace_device.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/controls/vel_button.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <functional>

namespace window_test {
namespace {

using script_library_test::modal_answer;

// Where the legend cell of the analog channel lies, found by pointing down
// the legend column; a null point when it shows nowhere.
QPoint analog_legend_cell(WorkspacePainter& view, quint64 id)
{
    const int x = view.legend_width() / 2;
    for (int y = 0; y < view.height(); y += 4) {
        point_at(view, QPoint(x, y));
        if (view.hover_vac() == id && (view.hover_zone() & WorkspacePainter::hover_legend_cell) != 0)
            return QPoint(x, y);
    }
    return QPoint();
}

constexpr quint64 no_analog = WorkspacePainter::no_id;

const QColor chosen_colour(200, 30, 40);

// A dialog of the view that works on the workspace: opened from a context
// menu, given the user's choice there and accepted; what the accept did to
// the workspace, read afterwards.
struct view_dialog
{
    const char* name;
    // The analog channel whose legend menu opens the dialog, or the trace
    // menu of the first channel.
    bool analog;
    const char* entry;
    std::function<void(QDialog*)> accept;
    // Given the number of markers before the accept.
    std::function<bool(Workspace&, quint64 analog_id, std::size_t markers)> applied;
    // The control client saves before it closes, so the close waits for
    // the save's end, which comes while the dialog is open; else the close
    // comes straight.
    bool saved_first;
    // The dialog leaves the workspace changed from its file, as one that
    // adds a marker and marks the workspace modified does: the close, due
    // once the dialog has ended, then leaves it open.
    bool changes;
};

// The measure dialog's OK: the measure's placement starts on the
// workspace, with its first marker.
void accept_measures(QDialog* dialog)
{
    auto* measures = qobject_cast<MeasureDialog*>(dialog);
    ASSERT_NE(measures, nullptr);
    QTest::mouseClick(measures->ok_button(), Qt::LeftButton);
}

bool placement_started(Workspace& ws, quint64, std::size_t markers)
{
    return ws.get_device()->get_annotations().get_markers().count() == markers + 1;
}

void accept_colour(QDialog* dialog)
{
    auto* colours = qobject_cast<QColorDialog*>(dialog);
    ASSERT_NE(colours, nullptr);
    colours->setCurrentColor(chosen_colour);
    auto* buttons = colours->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

bool colour_applied(Workspace& ws, quint64 id, std::size_t)
{
    return ws.get_device()->get_vac_manager().get_color(static_cast<vac::unique_id>(id)) == chosen_colour;
}

const view_dialog view_dialogs[] = {
    {"custom measure", false, "Add custom measure", accept_measures, placement_started, true, false},
    {"custom measure, the workspace changed", false, "Add custom measure", accept_measures, placement_started,
     true, true},
    {"analog colour", true, "Change color", accept_colour, colour_applied, true, false},
    {"analog colour, closed straight", true, "Change color", accept_colour, colour_applied, false, false},
    {"analog colour, closed straight, the workspace changed", true, "Change color", accept_colour,
     colour_applied, false, true},
};

const QString kept_unsaved = QStringLiteral("Control client: the first workspace is unsaved, it is not closed");

} // namespace

// A control client saves the workspace and closes it while a dialog of the
// view is open on it: the close waits for the dialog, whose accept still
// works on the workspace, then the tab goes; unless the workspace needs
// saving by then, which the client cannot be asked about: it stays open.
TEST_F(WindowTest, AClientsCloseWaitsForTheViewsDialogOpenOnTheWorkspace)
{
    MainWindow& w = window();
    WorkspacePainter& view = w.waveformView();
    for (const view_dialog& row : view_dialogs) {
        SCOPED_TRACE(row.name);
        const QPointer<Workspace> closing = captured_demo(w, kt4_demo);
        ASSERT_FALSE(closing.isNull());
        quint64 analog_id = no_analog;
        if (row.analog) {
            vac::manager& analog = closing->get_device()->get_vac_manager();
            const vac::vac_id_t key{7, 0};
            analog.add(key, QStringLiteral("V"), 2, QColor(0, 160, 255), QStringLiteral("probe"));
            for (qint64 sample = 0; sample < 1000; sample += 10)
                analog.append_sample(key, sample, sample / 100.0);
            analog_id = static_cast<quint64>(analog.get_unique_ids().last());
        }
        ASSERT_TRUE(saved_to(w, path(QStringLiteral("dialog_open.orbel"))));

        LogCapture log;
        bool answered = false;
        std::size_t markers = 0;
        modal_answer<QDialog> in_dialog([&](QDialog* dialog) {
            if (row.saved_first) {
                w.onServerSaveWS();
                EXPECT_TRUE(w.tabBar().isFileBusy());
            }
            w.onServerCloseWS();
            // The save ends while the dialog is open.
            const bool ended = file_job_ended(w);
            EXPECT_TRUE(ended);
            EXPECT_FALSE(closing.isNull()) << "the workspace went from under the dialog";
            if (!ended || closing.isNull()) {
                dialog->reject();
                return;
            }
            EXPECT_EQ(w.tabBar().tabCount(), 1);
            annotations::markers& marks = closing->get_device()->get_annotations().get_markers();
            if (row.changes) {
                marks.add_marker(annotations::marker_ordinary);
                closing->set_modified(true);
            }
            markers = marks.count();
            row.accept(dialog);
            answered = true;
        });
        const QPoint at = row.analog ? analog_legend_cell(view, analog_id)
                                     : QPoint(view.legend_width() + 200,
                                              (view.channel_top(0) + view.channel_bottom(0)) / 2);
        ASSERT_FALSE(at.isNull());
        QMenu* menu = right_click_menu(view, at);
        ASSERT_NE(menu, nullptr);
        // The accept worked on the workspace, whose close comes due once the
        // code that opened the dialog has got back from it.
        bool applied = false;
        ASSERT_TRUE(click_entry(menu, QString::fromLatin1(row.entry), [&] {
            applied = !closing.isNull() && row.applied(*closing, analog_id, markers);
        }));
        EXPECT_TRUE(answered);
        EXPECT_TRUE(applied);
        if (!row.changes) {
            EXPECT_TRUE(test_wait::until_serving_events([&] { return closing.isNull(); }));
            EXPECT_EQ(w.tabBar().tabCount(), 0);
            EXPECT_EQ(log.exactCount(kept_unsaved), 0);
            continue;
        }
        EXPECT_TRUE(test_wait::until_serving_events(
            [&] { return log.exactCount(kept_unsaved) == 1 || closing.isNull(); }));
        ASSERT_FALSE(closing.isNull()) << "the change was closed away";
        EXPECT_EQ(log.exactCount(kept_unsaved), 1);
        EXPECT_EQ(w.tabBar().tabCount(), 1);
        EXPECT_TRUE(WorkspaceTabBar::needsSaving(closing));
        ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
    }
}

// The window closed while a save runs closes once the save has ended; a
// dialog opened meanwhile (the data views offer the decoder wizard) is left
// to the user first, the window closing as soon as it has.
TEST_F(WindowTest, AWindowClosedDuringASaveWaitsForTheDialogOpenWhenTheSaveEnds)
{
    MainWindow& w = window();
    script::library::instance().get_scripts(true);
    const QPointer<Workspace> ws = new Workspace(kt4_demo, nullptr);
    w.tabBar().onAdd(ws);
    const QString file = path(QStringLiteral("window_closing.orbel"));
    ASSERT_TRUE(saved_to(w, file));

    ASSERT_TRUE(w.tabBar().onSave(file));
    EXPECT_FALSE(w.close());
    ASSERT_TRUE(w.isVisible());

    bool open_through = false;
    modal_answer<DecoderWizard> in_wizard([&](DecoderWizard* wizard) {
        // The save ends while the wizard is open.
        const bool ended = file_job_ended(w);
        EXPECT_TRUE(ended);
        open_through = ended && w.isVisible() && !ws.isNull();
        wizard->cancelButton()->click();
    });
    w.decodedDataView().hexPage()->noDecoderPage()->addButton()->click();
    EXPECT_EQ(in_wizard.count(), 1);
    EXPECT_TRUE(open_through) << "the window closed under the wizard";

    EXPECT_TRUE(test_wait::until_serving_events([&] { return !w.isVisible(); }));
    // A window closed and shown again does not get the focus back on the
    // offscreen platform: the next test builds its own.
    destroyWindow();
}

} // namespace window_test
