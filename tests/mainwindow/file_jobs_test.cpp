// Saving, opening and duplicating a workspace through the window: the work
// runs on a worker while the window shows the waiting spinner and holds off
// what would change the workspace; a close asked for meanwhile waits for
// the file to be written whole.

#include "file_jobs_fixture.h"

#include "hw/rm5/config.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

using namespace window_test;
using script_library_test::modal_answer;

TEST_F(FileJobsTest, SaveOpenAndDuplicateRunBehindTheSpinnerWithTheWorkspaceHeld)
{
    MainWindow& w = window();
    LogCapture log;
    Workspace* ws = captured_demo(w, rm5_demo);
    ASSERT_NE(ws, nullptr);
    const qint64 captured = samples(ws);
    ASSERT_TRUE(activate(w));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("held.orbel"));
    const auto chooseFile = [&] {
        return std::make_unique<modal_answer<QFileDialog>>([&](QFileDialog* dialog) {
            dialog->selectFile(file);
            static_cast<QDialog*>(dialog)->accept();
        });
    };

    struct row
    {
        const char* what;
        std::function<void()> action;
        std::function<void()> check;
    };
    const row rows[] = {
        {"save through the dialog",
         [&] {
             auto dialog = chooseFile();
             QTest::mouseClick(w.toolsPage().saveButton(), Qt::LeftButton);
             // The save starts once the dialog has its answer.
             test_wait::until_serving_events([&] { return dialog->count() == 1; });
         },
         [&] {
             QFile written(file);
             ASSERT_TRUE(written.open(QIODevice::ReadOnly));
             EXPECT_EQ(written.read(8), QByteArray("ORBELQT5"));
             EXPECT_EQ(w.tabBar().tabText(0), QStringLiteral("  held"));
             EXPECT_EQ(w.tabBar().countUnsavedWorkspaces(), 0);
         }},
        {"duplicate", [&] { QTest::mouseClick(w.toolsPage().duplicateButton(), Qt::LeftButton); },
         [&] {
             ASSERT_EQ(w.tabBar().tabCount(), 2);
             Workspace* copy = w.tabBar().workspaces().at(1);
             EXPECT_NE(copy, ws);
             EXPECT_EQ(samples(copy), captured);
             EXPECT_EQ(w.tabBar().getCurrentWorkspace(), copy);
         }},
        {"open through the dialog",
         [&] {
             // The saved tab goes first: a file open in a tab is not opened twice.
             ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
             auto dialog = chooseFile();
             QTest::mouseClick(w.toolsPage().openButton(), Qt::LeftButton);
             test_wait::until_serving_events([&] { return dialog->count() == 1; });
         },
         [&] {
             ASSERT_EQ(w.tabBar().tabCount(), 2);
             Workspace* opened = w.tabBar().getCurrentWorkspace();
             ASSERT_NE(opened, nullptr);
             EXPECT_EQ(opened->get_file_info().path, file);
             EXPECT_EQ(samples(opened), captured);
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        held_state held;
        ASSERT_TRUE(runFileJob(w, r.action, held));
        expectHeld(held);
        r.check();
        // Released once it ended.
        EXPECT_TRUE(w.tabBar().tabWidget()->isEnabled());
        Vel_widgets::Vel_toolbox* files = tools_section(w, QStringLiteral("Workspace"));
        ASSERT_NE(files, nullptr);
        EXPECT_TRUE(files->isEnabled());
        w.waveformView().repaint();
        EXPECT_FALSE(spinnerShown(w));
    }
    EXPECT_FALSE(QFile::exists(refusedSave()));
    if (!qEnvironmentVariable("ZELVARO_RENDER_DIR").isEmpty()) {
        // The pictures of the other theme: one more duplicate.
        const int first = Vel_widgets::Vel_color::instance()->getTheme();
        Vel_widgets::Vel_color::instance()->setTheme(first == Vel_widgets::Vel_color::light_theme
                                                         ? Vel_widgets::Vel_color::dark_theme
                                                         : Vel_widgets::Vel_color::light_theme);
        held_state held;
        EXPECT_TRUE(runFileJob(w, rows[1].action, held));
        Vel_widgets::Vel_color::instance()->setTheme(first);
    }
    // Nothing the worker touched belonged to it.
    EXPECT_EQ(log.count(QStringLiteral("another thread")) + log.count(QStringLiteral("different thread")), 0);
}

// The press on "Duplicate workspace" acts, and the duplicate it starts greys
// the button before the release: the log has the click, and no click on a
// disabled button.
TEST_F(FileJobsTest, DuplicateLogsItsClickOnly)
{
    MainWindow& w = window();
    Workspace* ws = captured_demo(w, rm5_demo);
    ASSERT_NE(ws, nullptr);
    LogCapture log;
    QTest::mouseClick(w.toolsPage().duplicateButton(), Qt::LeftButton);
    ASSERT_TRUE(file_job_ended(w));
    EXPECT_EQ(w.tabBar().tabCount(), 2);
    EXPECT_EQ(log.infoLines()
                  .filter(QStringLiteral("Mainwindow/Dock/Workspace/Duplicate"))
                  .join('\n')
                  .toStdString(),
              "\"Mainwindow/Dock/Workspace/Duplicate\" clicked");
    EXPECT_EQ(log.count(QStringLiteral("clicked while disabled")), 0);
}

// The user had the trigger section open and its position slider in hand
// when the save began: while the file is written the section is closed and
// greyed, and keys and clicks on it change nothing; once the file is written
// the section is open again and works.
TEST_F(FileJobsTest, TheTriggerSectionIsHeldWhileTheFileIsWritten)
{
    MainWindow& w = window();
    Workspace* ws = captured_demo(w, rm5_demo);
    ASSERT_NE(ws, nullptr);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(w.tabBar().onSave(folder.filePath(QStringLiteral("trigger.orbel"))));
    ASSERT_TRUE(file_job_ended(w));
    ASSERT_TRUE(activate(w));

    Vel_widgets::Vel_toolbox* trigger = open_trigger_section(w);
    ASSERT_NE(trigger, nullptr);
    item_triggerposition* position = shown_trigger_position(w);
    auto* editA = tools_control<QAbstractButton>(w, QStringLiteral("Edit trigger A"));
    ASSERT_NE(editA, nullptr);
    ASSERT_TRUE(grab_slider(w, *position));
    // A key that moves the slider from where it is.
    const auto step = [position] {
        return position->value() < item_triggerposition::max_position ? Qt::Key_Right : Qt::Key_Left;
    };
    const auto postTrigger = [ws] { return ws->get_device()->get_rm5x_config().post_trig_samples; };
    const auto before = postTrigger();

    struct
    {
        bool enabled = true;
        bool open = true;
        bool editorShown = true;
        decltype(postTrigger()) post = 0;
    } during;
    held_state held;
    ASSERT_TRUE(runFileJob(
        w, [&] { QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::Key_S)); }, held,
        [&] {
            during.enabled = trigger->isEnabled();
            if (QWidget* focus = QApplication::focusWidget())
                QTest::keyClick(focus, step());
            QTest::mouseClick(editA, Qt::LeftButton);
            during.editorShown = trigger_editor_shown(w);
            QTest::mouseClick(trigger->header(), Qt::LeftButton);
            during.open = trigger->isChecked();
            during.post = postTrigger();
        }));
    expectHeld(held);
    EXPECT_FALSE(during.enabled);
    EXPECT_FALSE(during.open);
    EXPECT_FALSE(during.editorShown);
    EXPECT_EQ(during.post, before);

    // Written: the section is open as the user left it, and the slider moves
    // the trigger again.
    EXPECT_TRUE(trigger->isEnabled());
    ASSERT_TRUE(test_wait::until_serving_events(
        [&] { return trigger->isChecked() && !trigger->isAnimating() && position->isVisible(); }));
    ASSERT_TRUE(grab_slider(w, *position));
    const auto grabbed = postTrigger();
    QTest::keyClick(QApplication::focusWidget(), step());
    EXPECT_NE(postTrigger(), grabbed);
    w.tabBar().closeTabWithoutQuestion(0);
}

TEST_F(FileJobsTest, ClosingTheTabOrTheWindowWhileItsSaveRunsWaitsForTheWholeFile)
{
    MainWindow& w = window();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct row
    {
        const char* what;
        std::function<void()> close;
        std::function<bool()> closed;
    };
    const row rows[] = {
        {"Ctrl+W on its tab", [&] { QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::Key_W)); },
         [&] { return w.tabBar().tabCount() == 0; }},
        {"closing the window", [&] { EXPECT_FALSE(w.close()); }, [&] { return !w.isVisible(); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        Workspace* ws = captured_demo(w, rm5_demo);
        ASSERT_NE(ws, nullptr);
        const qint64 captured = samples(ws);
        const QString file = folder.filePath(QStringLiteral("closing.orbel"));
        ASSERT_TRUE(saved_to(w, file));

        modal_answer<QMessageBox> question([](QMessageBox* box) { box->reject(); });
        bool stillThere = false;
        held_state held;
        const bool saved = runFileJob(
            w, [&] { QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::Key_S)); }, held,
            [&] {
                r.close();
                stillThere = w.tabBar().tabCount() == 1 && w.isVisible();
            });
        EXPECT_TRUE(saved);
        expectHeld(held);
        EXPECT_TRUE(stillThere);
        EXPECT_TRUE(test_wait::until_serving_events(r.closed));
        EXPECT_EQ(question.count(), 0);

        // The file is whole: it opens with the capture.
        w.show();
        while (w.tabBar().tabCount() > 0)
            w.tabBar().closeTabWithoutQuestion(0);
        ASSERT_TRUE(w.onOpen(file));
        // Without a workspace, the spinner shows over the welcome page.
        w.waveformView().repaint();
        EXPECT_TRUE(spinnerShown(w));
        ASSERT_TRUE(file_job_ended(w));
        EXPECT_EQ(samples(w.tabBar().getCurrentWorkspace()), captured);
        w.tabBar().closeTabWithoutQuestion(0);
    }
    // A window closed and shown again does not get the focus back on the
    // offscreen platform: the next test builds its own.
    destroyWindow();
}
