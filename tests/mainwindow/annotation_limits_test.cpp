// Markers and time blocks at the most a workspace holds, as the user meets
// them in the window: "Delete all annotation" removes every user marker and
// every time block in one step, and a time block that would go past what a
// workspace holds is refused with a message, so that the file saved after it
// opens whole.

#include "dock_helpers.h"

#include "highlevel/workspace/message_boxes.h"
#include "highlevel/workspace/workspace_file_boxes.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/tabs/vel_tabbar_buttons.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <string>
#include <vector>

using namespace window_test;

namespace {

using annotations::manager;

class AnnotationLimits : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        previous_shown = settings().getWaveformsSet();
        previous_boxes =
            workspace_boxes::install({{}, [this](const QString& text) { errors.push_back(text); }});
        previous_file_boxes = workspace_file_boxes::install(
            [this](workspace_file_boxes::box, const QString& text) { file_boxes.push_back(text); });
    }

    void TearDown() override
    {
        settings().setWaveformsSet(previous_shown);
        workspace_file_boxes::install(previous_file_boxes);
        workspace_boxes::install(previous_boxes);
        WindowTest::TearDown();
    }

    // A demo tab after one capture, with the trigger and the log marker.
    // The view draws the blocks' tables of statistics on expanded channels
    // too; they are not what these tests are about, and stay hidden.
    Workspace* captured(MainWindow& w)
    {
        WaveformsSet shown = settings().getWaveformsSet();
        shown.tb_visible = false;
        settings().setWaveformsSet(shown);
        Workspace* ws = open_demo(w, rm5_demo);
        if (!run_demo(w, *ws))
            return nullptr;
        annotations::markers& list = ws->get_device()->get_annotations().get_markers();
        if (list.get_trigger_marker_id() == -1)
            list.place_trigger_marker(10);
        list.place_log_marker(20);
        return ws;
    }

    // `pairs` pairs of user markers spread over the capture, a time block
    // over each of the first `blocks` pairs.
    static void add_pairs(Workspace& ws, std::size_t pairs, std::size_t blocks)
    {
        annotations::manager& notes = ws.get_device()->get_annotations();
        annotations::markers& list = notes.get_markers();
        const qint64 samples = ws.get_device()->get_trs_manager().get_available_samples();
        const auto placed = [&](qint64 sample) {
            const qint64 id = list.add_marker(annotations::marker_ordinary);
            list.move_marker(id, sample, annotations::markers::no_channel, 1.0, false, false,
                             annotations::markers::no_bound, annotations::markers::no_bound);
            return id;
        };
        for (std::size_t i = 0; i < pairs; ++i) {
            const qint64 at = static_cast<qint64>(i) * samples / static_cast<qint64>(pairs);
            const qint64 first = placed(at);
            const qint64 second = placed(at + 1);
            if (i < blocks)
                notes.get_timeblocks().add_timeblock(first, second, i % 4);
        }
    }

    std::vector<QString> errors;
    std::vector<QString> file_boxes;
    WaveformsSet previous_shown;
    workspace_boxes::handlers previous_boxes;
    workspace_file_boxes::handler previous_file_boxes;
};

QAbstractButton* tools_button(MainWindow& w, const QString& text)
{
    for (QAbstractButton* button : w.toolsPage().findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->text() == text)
            return button;
    }
    return nullptr;
}

// The box the program shows with `text`, in both themes, into
// ZELVARO_RENDER_DIR when it is set.
void keep_box_pictures(const QString& text, const QString& name)
{
    const QString folder = qEnvironmentVariable("ZELVARO_RENDER_DIR");
    if (folder.isEmpty())
        return;
    Vel_widgets::Vel_color* colours = Vel_widgets::Vel_color::instance();
    const int first = colours->getTheme();
    for (const int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        colours->setTheme(theme);
        const auto box = workspace_boxes::make_error_box(text);
        box->show();
        QCoreApplication::processEvents();
        const QString suffix =
            theme == Vel_widgets::Vel_color::dark_theme ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(box->grab().toImage().save(QStringLiteral("%1/%2_%3.png").arg(folder, name, suffix)));
    }
    colours->setTheme(first);
}

} // namespace

// "Delete all annotation" on the most markers a workspace holds, 20,000 of
// them bound by time blocks: the user's markers and the blocks go in one
// step, told to the views once (it was a search and a notice per marker:
// 180 s on the GUI thread); the trigger and log markers stay.
TEST_F(AnnotationLimits, DeletingAllAnnotationsAtTheMostAWorkspaceHoldsIsOneStep)
{
    MainWindow& w = window();
    Workspace* ws = captured(w);
    ASSERT_NE(ws, nullptr);
    annotations::manager& notes = ws->get_device()->get_annotations();
    annotations::markers& list = notes.get_markers();
    const qint64 trigger = list.get_trigger_marker_id();
    const qint64 log = list.get_log_marker_id();
    notes.get_timeblocks().add_timeblock(trigger, log, 0);
    add_pairs(*ws, manager::max_ordinary_markers / 2, manager::max_timeblocks - 1);
    ASSERT_EQ(list.count(), manager::max_markers);
    ASSERT_EQ(notes.get_timeblocks().count(), manager::max_timeblocks);

    ASSERT_TRUE(open_sections(w.toolsPage()));
    QAbstractButton* erase = tools_button(w, QStringLiteral("Delete all annotation"));
    ASSERT_NE(erase, nullptr);
    QSignalSpy told(ws->get_device(), &Workspace_device::annotationChanged);
    QTest::mouseClick(erase, Qt::LeftButton);

    EXPECT_EQ(told.count(), 1);
    EXPECT_EQ(notes.get_timeblocks().count(), 0u);
    ASSERT_EQ(list.count(), 2u);
    EXPECT_EQ(list.get_marker(trigger).type, annotations::marker_trigger);
    EXPECT_EQ(list.get_marker(log).type, annotations::marker_log_view);
    EXPECT_TRUE(errors.empty());
}

// The most user markers a file brings, each named with a thousand
// characters, in view whole: the waveform view keeps a few kilobytes for
// their labels (it kept every name laid out whole: a gigabyte), and none once
// their tab is closed.
TEST_F(AnnotationLimits, LongMarkerNamesKeepLittleOfTheViewAndGoWithTheirTab)
{
    MainWindow& w = window();
    Workspace* ws = captured(w);
    ASSERT_NE(ws, nullptr);
    annotations::markers& list = ws->get_device()->get_annotations().get_markers();
    const qint64 samples = ws->get_device()->get_trs_manager().get_available_samples();
    std::vector<annotations::marker> records = list.get_markers();
    const std::string words = "Measured edge of the MOSI line after the Chip select went low; ";
    records.reserve(records.size() + manager::max_ordinary_markers);
    for (std::size_t i = 0; i < manager::max_ordinary_markers; ++i) {
        // Filled where it stays in the list: a long name is never moved.
        annotations::marker& record = records.emplace_back();
        record.id = static_cast<qint64>(records.size());
        record.sample = static_cast<qint64>(i) * samples / static_cast<qint64>(manager::max_ordinary_markers);
        record.name = std::to_string(i) + ": ";
        while (record.name.size() < 1000)
            record.name += words;
    }
    list.replace_all(records, list.get_trigger_marker_id(), list.get_log_marker_id());
    ASSERT_EQ(list.count(), manager::max_markers);

    WorkspacePainter& view = w.waveformView();
    ASSERT_TRUE(activate(w));
    view.onFitToScreen();
    view.repaint();
    EXPECT_GT(view.marker_label_bytes(), 0u);
    EXPECT_LT(view.marker_label_bytes(), std::size_t(1) << 20);

    // Saved: the tab closes without a question.
    WorkspaceFileSet saved = ws->get_file_info();
    saved.path = path(QStringLiteral("long_marker_names.orbel"));
    saved.saved = true;
    ws->set_file_info(saved);
    QPointer<Workspace> closed = ws;
    auto* button = qobject_cast<Vel_widgets::Vel_tabbarbuttonclosetab*>(
        w.tabBar().tabWidget()->tabBar()->tabButton(0, QTabBar::RightSide));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return closed.isNull(); }));
    EXPECT_EQ(view.marker_label_bytes(), 0u);
}

// At the most time blocks, or the most user markers, a workspace holds, a
// standard measure started with its key is refused with a message naming
// the limit, and nothing is added: the file saved then opens with every
// marker and every block (a block over the limit once made the next open
// drop them all without a word).
TEST_F(AnnotationLimits, ATimeBlockPastWhatAWorkspaceHoldsIsRefusedAndTheSavedFileOpensWhole)
{
    struct row
    {
        const char* what;
        std::size_t pairs;
        std::size_t blocks;
        QString message;
    };
    const row rows[] = {
        {"the most time blocks", manager::max_timeblocks, manager::max_timeblocks,
         QStringLiteral("No time block added: a workspace holds at most %1 time blocks.")
             .arg(manager::max_timeblocks)},
        {"one marker short of the most user markers", manager::max_ordinary_markers / 2, 1000,
         QStringLiteral("No time block added: a workspace holds at most %1 markers besides the trigger and "
                        "log markers.")
             .arg(manager::max_ordinary_markers)},
    };
    MainWindow& w = window();
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        Workspace* ws = captured(w);
        ASSERT_NE(ws, nullptr);
        annotations::manager& notes = ws->get_device()->get_annotations();
        add_pairs(*ws, r.pairs, r.blocks);
        if (r.blocks < manager::max_timeblocks) {
            // One marker short of the most: a block needs two.
            notes.get_markers().remove_marker(notes.get_markers().at(2).id);
        }
        const std::size_t markers = notes.get_markers().count();
        const std::size_t blocks = notes.get_timeblocks().count();

        ASSERT_TRUE(activate(w));
        QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
        EXPECT_EQ(errors, std::vector<QString>{r.message});
        EXPECT_EQ(w.waveformView().mode(), 0);
        EXPECT_EQ(notes.get_markers().count(), markers);
        EXPECT_EQ(notes.get_timeblocks().count(), blocks);
        errors.clear();

        const QString file = path(QStringLiteral("limits.orbel"));
        ASSERT_TRUE(w.tabBar().onSave(file));
        ASSERT_TRUE(file_job_ended(w));
        Workspace reopened(nullptr);
        ASSERT_TRUE(reopened.loadFile(file));
        EXPECT_TRUE(file_boxes.empty());
        annotations::manager& read = reopened.get_device()->get_annotations();
        EXPECT_EQ(read.get_markers().count(), markers);
        EXPECT_EQ(read.get_timeblocks().count(), blocks);
        EXPECT_EQ(read.get_markers().get_trigger_marker_id(), notes.get_markers().get_trigger_marker_id());
        EXPECT_EQ(read.get_markers().get_log_marker_id(), notes.get_markers().get_log_marker_id());
        w.tabBar().closeTabWithoutQuestion(0);
        ASSERT_TRUE(test_wait::until_serving_events([&] { return w.tabBar().closingCount() == 0; }));
    }
    // The messages, as the program shows them.
    keep_box_pictures(rows[0].message, QStringLiteral("timeblock_limit_box"));
    keep_box_pictures(rows[1].message, QStringLiteral("marker_limit_box"));
}
