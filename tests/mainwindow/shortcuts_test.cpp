// The window's 28 keyboard shortcuts: default keys, the log line each one
// writes and what it does; keys taken from the settings again on request;
// switched off together; silent behind a modal dialog.

#include "window_fixture.h"

#include "common/log_capture.h"
#include "features/annotations/manager.h"
#include "features/annotations/markers.h"
#include "features/trs/manager.h"
#include "global/shortcut_set.h"
#include "highlevel/mainwindow/add_workspace/workspace_add_dialog.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/scripts/wizard/decoder/decoderwizard.h"
#include "highlevel/workspace/overlay_manager.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_status.h"
#include "script_library/modal_helper.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMouseEvent>
#include <QShortcut>
#include <QTest>

#include <cmath>
#include <functional>

using namespace window_test;
using script_library_test::modal_answer;

namespace {

// Presses the shortcuts of a real main window and compares both the captured "Shortcut ..." log
// lines and the visible effect. The first test walks a table whose order matches the settings'
// entries and the window's shortcut list; its rows share one workspace and build on each other.
// The other tests change the stored keys or put a modal dialog in front. Keys reach the window
// only while it is active, and view positions are read only after its animation has ended, which
// the helpers here take care of. Stored keys and live shortcuts are shared with later tests, so
// both are put back after each one.
class ShortcutsTest : public WindowTest
{
protected:
    void TearDown() override
    {
        // The defaults are stored before the shortcuts are connected again, because connecting is
        // what takes the keys from the settings. This runs after a failed assertion too, so a
        // changed or disabled key does not reach the next test.
        settings().setShortcutSet(defaults());
        window().connectShortcut(true);
        WindowTest::TearDown();
    }

    static ShortcutSet defaults()
    {
        ShortcutSet set;
        set.setDefaults();
        return set;
    }

    // Keys go to the active main window, as a user's would.
    static bool activate(MainWindow& w)
    {
        w.show();
        w.activateWindow();
        // Activation is a request to the window system and may take effect later, so the result is
        // awaited rather than assumed.
        return test_wait::until_serving_events([&] { return QApplication::activeWindow() == &w; });
    }
    static void press(MainWindow& w, const QKeySequence& keys) { QTest::keySequence(&w, keys); }

    // The sample in the middle of the traces, once the view has come to rest.
    static qint64 centreSample(MainWindow& w)
    {
        // Some callers drop the returned sample and use this only to wait for the end of a zoom or
        // a scroll.
        WorkspacePainter& view = w.waveformView();
        test_wait::until_serving_events([&] { return !view.geometry().animating(); });
        // The x coordinate counts from the view's left edge, legend included: with a legend of 200
        // pixels and traces of 1000, the middle is at 700.
        return view.x_to_sample(view.legend_width() + view.geometry().trace_width() / 2);
    }
    // Within a couple of pixels of the sample.
    static bool near(MainWindow& w, qint64 sample, qint64 at)
    {
        // The scale is in pixels per sample, so its inverse is the samples under one pixel. At a
        // scale of 0.01 that is 100 samples and the tolerance is 201; at a scale of 2 it is half a
        // sample and the tolerance is 2.
        const double pixel = 1.0 / w.waveformView().geometry().scale;
        return std::abs(static_cast<double>(at - sample)) <= 2 * pixel + 1;
    }
};

} // namespace

TEST_F(ShortcutsTest, EachDefaultKeyLogsItsCommandAndActs)
{
    MainWindow& w = window();
    auto* a = new Workspace(rm5_demo, nullptr);
    w.tabBar().onAdd(a);
    // Gives the workspace a file of its own, which the Ctrl+S row spoils and expects to be written
    // again.
    const QString aFile = path(QStringLiteral("keys.orbel"));
    ASSERT_TRUE(w.tabBar().onSave(aFile));
    ASSERT_TRUE(file_job_ended(w));
    WorkspacePainter& view = w.waveformView();
    annotations::markers& markers = a->get_device()->get_annotations().get_markers();
    Overlay_manager& editor = a->get_device()->get_trs_editor();
    // A function rather than a number, because the count changes with the capture that the Ctrl+R
    // row makes.
    const auto samples = [&] {
        return static_cast<qint64>(a->get_device()->get_trs_manager().get_available_samples());
    };
    // Marker ids start at 1: Ctrl+1 to Ctrl+9 each find one, Ctrl+0 none.
    const auto goesToMarker = [&](qint64 id) {
        // The id is captured by value, since the returned check runs long after this call has
        // ended. The marker must be away from the centre before the key and at it afterwards, so a
        // view that was already there does not pass. Qt's digit keys follow each other: Key_0 + 3
        // is Key_3.
        return [&, id] {
            const qint64 sample = markers.get_marker(id).sample;
            const qint64 before = centreSample(w);
            press(w, QKeySequence(Qt::CTRL | static_cast<int>(Qt::Key_0 + id)));
            return !near(w, sample, before) && near(w, sample, centreSample(w));
        };
    };

    struct row
    {
        const char* stored; // default text in the settings
        // Left empty in the rows for Ctrl+1 to Ctrl+9, where the loop below works the key out from
        // the row's index.
        QKeySequence keys;  // what the user presses
        const char* log;
        // Runs while the log is captured, so it must cause no "Shortcut " line besides its own. It
        // also has to leave the window fit for the rows after it.
        std::function<bool()> pressAndObserve;
    };
    const QKeySequence ctrl_n(Qt::CTRL | Qt::Key_N);
    const row rows[] = {
        {"CTRL+N", ctrl_n, "Shortcut onNew",
         [&] {
             // The answer is set up before the key is pressed, because the dialog runs its own
             // event loop and the press does not return until it is closed.
             modal_answer<WorkspaceAddDialog> dialog([](WorkspaceAddDialog* d) { d->reject(); });
             press(w, ctrl_n);
             return dialog.count() == 1;
         }},
        {"CTRL+W", QKeySequence(Qt::CTRL | Qt::Key_W), "Shortcut onClose",
         [&] {
             // A second tab for Ctrl+W to close; the first workspace must remain, and be the
             // current one, for the rows below.
             w.tabBar().onAdd(new Workspace(kt4_demo, nullptr));
             if (!w.tabBar().onSave(path(QStringLiteral("keys_closed.orbel"))) || !file_job_ended(w))
                 return false;
             press(w, QKeySequence(Qt::CTRL | Qt::Key_W));
             return w.tabBar().tabCount() == 1 && w.tabBar().getCurrentWorkspace() == a;
         }},
        {"CTRL+TAB", QKeySequence(Qt::CTRL | Qt::Key_Tab), "Shortcut onNextTab",
         [&] {
             // The new tab is the last one and current, so the next tab after it is the first
             // again. It is closed by its index, 1, to leave a single tab.
             w.tabBar().onAdd(new Workspace(kt4_demo, nullptr));
             press(w, QKeySequence(Qt::CTRL | Qt::Key_Tab));
             const bool wrapped = w.tabBar().getCurrentWorkspace() == a;
             w.tabBar().closeTabWithoutQuestion(1);
             return wrapped;
         }},
        {"CTRL+O", QKeySequence(Qt::CTRL | Qt::Key_O), "Shortcut onOpen",
         [&] {
             modal_answer<QFileDialog> dialog([](QFileDialog* d) { d->reject(); });
             press(w, QKeySequence(Qt::CTRL | Qt::Key_O));
             return dialog.count() == 1;
         }},
        {"CTRL+S", QKeySequence(Qt::CTRL | Qt::Key_S), "Shortcut onSave",
         [&] {
             // The file is overwritten with other bytes first, so finding the signature again
             // proves that the key wrote it; the copy saved at the start of the test cannot pass
             // for it.
             QFile file(aFile);
             if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                 return false;
             file.write("spoilt");
             file.close();
             press(w, QKeySequence(Qt::CTRL | Qt::Key_S));
             // The order counts: the save job must have ended before the file is opened and its
             // first eight bytes are read.
             return file_job_ended(w) && file.open(QIODevice::ReadOnly) && file.read(8) == "ORBELQT5";
         }},
        {"CTRL+SHIFT+S", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), "Shortcut onSaveAs",
         [&] {
             modal_answer<QFileDialog> dialog([](QFileDialog* d) { d->reject(); });
             press(w, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
             return dialog.count() == 1;
         }},
        {"CTRL+R", QKeySequence(Qt::CTRL | Qt::Key_R), "Shortcut Start",
         [&] {
             press(w, QKeySequence(Qt::CTRL | Qt::Key_R));
             // The capture is over only when samples exist, the status is back to demo and the
             // button is enabled and released. The marker, move and zoom rows below need these
             // samples.
             return test_wait::until_serving_events([&] {
                 ButtonStartStop* button = start_button(w);
                 return samples() > 0 && a->get_status()->status_code() == Workspace_Status::demo &&
                        button != nullptr && button->isEnabled() && !button->isChecked();
             });
         }},
        {"CTRL+P", QKeySequence(Qt::CTRL | Qt::Key_P), "Shortcut Protocol",
         [&] {
             press(w, QKeySequence(Qt::CTRL | Qt::Key_P));
             DecoderWizard* wizard = nullptr;
             // Here the wizard is looked for after the press instead of being answered from within
             // it. The row ends only when no modal widget is left, or the next row's key would be
             // blocked.
             const bool shown = test_wait::until_serving_events([&] {
                 wizard = qobject_cast<DecoderWizard*>(QApplication::activeModalWidget());
                 return wizard != nullptr;
             });
             if (wizard != nullptr)
                 wizard->reject();
             return shown && test_wait::until_serving_events(
                                 [] { return QApplication::activeModalWidget() == nullptr; });
         }},
        {"CTRL+M", QKeySequence(Qt::CTRL | Qt::Key_M), "Shortcut onMarkerAdd",
         [&] {
             // The pointer near the left edge: the marker starts there, not
             // at the centre the dock button would move it to first.
             QMouseEvent move(QEvent::MouseMove, QPointF(view.legend_width() + 15, 60), Qt::NoButton,
                              Qt::NoButton, Qt::NoModifier);
             // Delivered directly and handled before the call returns, so the cursor sample read
             // next belongs to this position, wherever the real pointer is.
             QApplication::sendEvent(&view, &move);
             const qint64 cursor = view.cursor_sample();
             const std::size_t count = markers.count();
             press(w, QKeySequence(Qt::CTRL | Qt::Key_M));
             const bool placing =
                 view.mode() == WorkspacePainter::mode_new_marker && markers.count() == count + 1;
             // The same sample still under the pointer shows that the view did not scroll, and the
             // second check that the marker's place did not become the centre.
             const bool uncentred = view.cursor_sample() == cursor && !near(w, centreSample(w), cursor);
             // Leaves the placing mode, so that the next row starts from a view with nothing in
             // hand.
             view.onCancel();
             return placing && uncentred;
         }},
        {"CTRL+SHIFT+M", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), "Shortcut onMeasureAdd",
         [&] {
             press(w, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
             const bool placing = view.mode() == WorkspacePainter::mode_place_measure;
             view.onCancel();
             return placing;
         }},
        {"CTRL++", QKeySequence(Qt::CTRL | Qt::Key_Plus), "Shortcut onShortZoomIn",
         [&] {
             // Only waits: a scale read during an animation would make the comparison below
             // meaningless.
             centreSample(w);
             const double before = view.geometry().scale;
             press(w, QKeySequence(Qt::CTRL | Qt::Key_Plus));
             centreSample(w);
             return view.geometry().scale > before;
         }},
        {"CTRL+-", QKeySequence(Qt::CTRL | Qt::Key_Minus), "Shortcut onShortZoomOut",
         [&] {
             const double before = view.geometry().scale;
             press(w, QKeySequence(Qt::CTRL | Qt::Key_Minus));
             centreSample(w);
             const bool out = view.geometry().scale < before;
             // Zoomed in again for the moves below: the whole capture must
             // not fit on the screen.
             for (int i = 0; i < 4; ++i) {
                 view.onZoomIn();
                 // Waits for each zoom step to finish before the next one is asked for.
                 centreSample(w);
             }
             return out;
         }},
        {"CTRL+T", QKeySequence(Qt::CTRL | Qt::Key_T), "Shortcut ShowTrig",
         [&] {
             // Near the end of the capture, away from the view's centre: of 12000 samples, sample
             // 11000. Multiplying before dividing keeps the integer division from losing the
             // fraction.
             const qint64 trigger = samples() * 11 / 12;
             markers.place_trigger_marker(trigger);
             const qint64 before = centreSample(w);
             press(w, QKeySequence(Qt::CTRL | Qt::Key_T));
             return !near(w, trigger, before) && near(w, trigger, centreSample(w));
         }},
        {"CTRL+0", QKeySequence(Qt::CTRL | Qt::Key_0), "Shortcut ShowM0",
         [&] {
             // With the old markers gone, the nine added here must get the ids 1 to 9, since each
             // digit key looks for its own id. They are spread by twelfths: of 12000 samples,
             // marker 1 is at 1000 and marker 9 at 9000. The nine rows after this one use them.
             markers.remove_marker(annotations::markers::all_markers);
             for (qint64 id = 1; id <= 9; ++id) {
                 if (markers.add_marker(annotations::marker_ordinary) != id)
                     return false;
                 markers.move_marker(id, samples() * id / 12, annotations::markers::no_channel, 1.0, false,
                                     false, 0, samples() - 1);
             }
             const qint64 before = centreSample(w);
             press(w, QKeySequence(Qt::CTRL | Qt::Key_0));
             // Compared exactly, without the tolerance of near(): a key that finds no marker must
             // not move the view at all.
             return centreSample(w) == before;
         }},
        {"CTRL+1", {}, "Shortcut ShowM1", goesToMarker(1)},
        {"CTRL+2", {}, "Shortcut ShowM2", goesToMarker(2)},
        {"CTRL+3", {}, "Shortcut ShowM3", goesToMarker(3)},
        {"CTRL+4", {}, "Shortcut ShowM4", goesToMarker(4)},
        {"CTRL+5", {}, "Shortcut ShowM5", goesToMarker(5)},
        {"CTRL+6", {}, "Shortcut ShowM6", goesToMarker(6)},
        {"CTRL+7", {}, "Shortcut ShowM7", goesToMarker(7)},
        {"CTRL+8", {}, "Shortcut ShowM8", goesToMarker(8)},
        {"CTRL+9", {}, "Shortcut ShowM9", goesToMarker(9)},
        {"CTRL+Home", QKeySequence(Qt::CTRL | Qt::Key_Home), "Shortcut MoveToBegin",
         [&] {
             press(w, QKeySequence(Qt::CTRL | Qt::Key_Home));
             centreSample(w);
             // The capture's first sample, 0, is expected 20 pixels to the right of the legend,
             // give or take one sample.
             return std::llabs(view.x_to_sample(view.legend_width() + 20)) <= 1;
         }},
        {"CTRL+End", QKeySequence(Qt::CTRL | Qt::Key_End), "Shortcut MoveToEnd",
         [&] {
             press(w, QKeySequence(Qt::CTRL | Qt::Key_End));
             centreSample(w);
             // The mirror of the row above: the last sample, whose index is one less than the
             // count, is expected 20 pixels before the right edge.
             return std::llabs(view.x_to_sample(view.legend_width() + view.geometry().trace_width() - 20) -
                               (samples() - 1)) <= 1;
         }},
        {"CTRL+Z", QKeySequence(Qt::CTRL | Qt::Key_Z), "Shortcut Undo",
         [&] {
             // Starts from clean editors and makes one edit, so a single undo must empty the
             // editor. The undone edit stays available for the Ctrl+Y row, which depends on it.
             editor.reset_editors();
             editor.get_editors().at(0)->set_level({100, 1}, 50);
             if (!editor.can_undo())
                 return false;
             press(w, QKeySequence(Qt::CTRL | Qt::Key_Z));
             return editor.get_editors().at(0)->size() == 0 && editor.can_redo();
         }},
        {"CTRL+Y", QKeySequence(Qt::CTRL | Qt::Key_Y), "Shortcut Redo",
         [&] {
             press(w, QKeySequence(Qt::CTRL | Qt::Key_Y));
             const bool redone = editor.get_editors().at(0)->size() > 0 && !editor.can_redo();
             // Ends the edition begun in the Ctrl+Z row, once its result has been noted.
             editor.stopEdition(true);
             return redone;
         }},
        {"ESC", QKeySequence(Qt::Key_Escape), "Shortcut Stop",
         [&] {
             // As while a capture runs: the stop takes the button until the
             // device reports.
             ButtonStartStop* button = start_button(w);
             if (button == nullptr)
                 return false;
             // No capture is running, so the checked button stands in for one. No device will
             // report a stop either, which is why both button states are restored by hand below.
             button->setChecked(true);
             press(w, QKeySequence(Qt::Key_Escape));
             const bool stopped = !button->isEnabled();
             button->setChecked(false);
             button->setEnabled(true);
             return stopped;
         }},
    };
    // The loop uses one index for the rows, the settings' entries and the window's shortcuts, so a
    // shortcut added or moved there needs the same change in this table.
    ASSERT_EQ(std::size(rows), ShortcutSet::count);
    const auto& entries = ShortcutSet::entries();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const row& r = rows[i];
        SCOPED_TRACE(r.log);
        EXPECT_STREQ(entries[i].default_sequence, r.stored);
        // The Ctrl+0 row has index 13, so row 14 gives Key_1 and row 22 gives Key_9.
        const QKeySequence keys =
            r.keys.isEmpty() ? QKeySequence(Qt::CTRL | static_cast<int>(Qt::Key_0 + (i - 13))) : r.keys;
        EXPECT_EQ(w.shortcuts()[i]->key(), keys);
        // Repeated for each row, because a dialog opened by the row before may have taken the
        // activation away.
        ASSERT_TRUE(activate(w));
        LogCapture log;
        EXPECT_TRUE(r.pressAndObserve());
        // The whole list is compared, so a command logged twice fails just as a second command set
        // off by the same key would.
        EXPECT_EQ(log.infoLines().filter(QStringLiteral("Shortcut ")),
                  QStringList{QString::fromLatin1(r.log)});
    }
}

TEST_F(ShortcutsTest, KeysFollowTheSettingsWhenAskedAndCanBeSwitchedOff)
{
    MainWindow& w = window();
    ASSERT_TRUE(activate(w));
    // Each press gets a capture of its own, so a line from an earlier press cannot count for this
    // one.
    const auto saves = [&](const QKeySequence& keys) {
        LogCapture log;
        press(w, keys);
        return log.infoLines().contains(QStringLiteral("Shortcut onSave"));
    };
    const QKeySequence ctrl_s(Qt::CTRL | Qt::Key_S);
    const QKeySequence ctrl_k(Qt::CTRL | Qt::Key_K);

    ShortcutSet changed = defaults();
    changed.save_ws = QStringLiteral("CTRL+K");
    settings().setShortcutSet(changed);
    EXPECT_TRUE(saves(ctrl_s)) << "a stored key takes effect only when asked";
    w.connectShortcut(true);
    EXPECT_TRUE(saves(ctrl_k));
    EXPECT_FALSE(saves(ctrl_s));

    // An empty text never fires, its former key does nothing.
    changed.save_ws.clear();
    settings().setShortcutSet(changed);
    w.connectShortcut(true);
    // Index 4 is the save shortcut, the fifth row of the table in the test above.
    EXPECT_TRUE(w.shortcuts()[4]->key().isEmpty());
    EXPECT_FALSE(saves(ctrl_k));
    EXPECT_FALSE(saves(ctrl_s));

    // Off: every one of them; on again: the stored keys.
    settings().setShortcutSet(defaults());
    // The defaults are already stored at this point, so the silence of Ctrl+S comes from the
    // switch and not from the empty key set before.
    w.connectShortcut(false);
    for (QShortcut* shortcut : w.shortcuts())
        EXPECT_FALSE(shortcut->isEnabled());
    EXPECT_FALSE(saves(ctrl_s));
    w.connectShortcut(true);
    for (QShortcut* shortcut : w.shortcuts())
        EXPECT_TRUE(shortcut->isEnabled());
    EXPECT_TRUE(saves(ctrl_s));
}

TEST_F(ShortcutsTest, NothingFiresBehindAModalDialog)
{
    MainWindow& w = window();
    ASSERT_TRUE(activate(w));
    QDialog dialog(&w);
    dialog.setModal(true);
    // Lives to the end of the test: it must stay empty while the dialog is up and then hold just
    // the one line of the last press.
    LogCapture log;
    int asked = 0;
    // Would tell that Ctrl+N got through.
    modal_answer<WorkspaceAddDialog> added([](WorkspaceAddDialog* d) { d->reject(); });
    modal_answer<QDialog> answer([&](QDialog* d) {
        // Both at the dialog and at the window behind it.
        press(w, QKeySequence(Qt::CTRL | Qt::Key_N));
        QTest::keySequence(d, QKeySequence(Qt::CTRL | Qt::Key_S));
        QTest::keySequence(d, QKeySequence(Qt::CTRL | Qt::Key_N));
        // If one of the keys had opened another dialog, that one would be the active modal widget
        // instead of this one.
        asked = QApplication::activeModalWidget() == d ? 1 : 0;
        d->accept();
    });
    // Blocks until the answer above accepts the dialog, so the presses have all been made when the
    // checks below run.
    dialog.exec();
    EXPECT_EQ(answer.count(), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(added.count(), 0);
    EXPECT_TRUE(log.infoLines().filter(QStringLiteral("Shortcut ")).isEmpty());
    // The window's keys work again afterwards.
    ASSERT_TRUE(activate(w));
    press(w, QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(log.infoLines().filter(QStringLiteral("Shortcut ")),
              QStringList{QStringLiteral("Shortcut onSave")});
}
