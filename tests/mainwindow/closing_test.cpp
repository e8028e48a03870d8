// Closing a tab, and the window, while a workspace still runs a script: the
// window answers at once and the workspace goes once its threads have ended.
// The script is held inside a native call (script_gate), where no stop reaches
// it: a close that waited for it would wait until the gate's watchdog.

#include "window_fixture.h"
#include "wizard_actions.h"

#include "dock_helpers.h"

#include "common/computing_blocks.h"
#include "common/held_gate.h"
#include "common/log_capture.h"
#include "common/script_gate.h"
#include "features/annotations/manager.h"
#include "features/scripting/decoder/decoder.h"
#include "features/scripting/library.h"
#include "features/trs/manager.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewwidget.h"
#include "highlevel/mainwindow/splitterview/nodecoderwidget.h"
#include "highlevel/mainwindow/splitterview/splitterview.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_device.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/tabs/vel_tabbar_buttons.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

namespace window_test {
namespace {

using script_library_test::click_box_button;
using script_library_test::modal_answer;

// Runs the application's event loop, as the program does after start-up,
// until the window's close ends it; `first` runs once the loop has begun.
// The loop's exit code, -1 when the limit ended it.
int run_until_quit(const std::function<void()>& first)
{
    QTimer::singleShot(0, qApp, first);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, qApp, [] { QCoreApplication::exit(-1); });
    limit.start(test_wait::generous_ms);
    return QApplication::exec();
}

// Clicks the close button of the first tab with the gate's watchdog armed,
// answering "Close without save" to the question: false when the click came
// back only once the watchdog had opened the gate. `questions` counts the
// questions asked.
template <typename Gate>
bool closes_without_waiting(MainWindow& w, Gate& gate, int& questions)
{
    auto* button = qobject_cast<Vel_widgets::Vel_tabbarbuttonclosetab*>(
        w.tabBar().tabWidget()->tabBar()->tabButton(0, QTabBar::RightSide));
    EXPECT_NE(button, nullptr);
    if (button == nullptr)
        return false;
    modal_answer<QMessageBox> discard(
        [](QMessageBox* box) { click_box_button(box, QStringLiteral("Close without save")); });
    gate.arm_watchdog();
    QTest::mouseClick(button, Qt::LeftButton);
    gate.disarm();
    questions = discard.count();
    return !gate.forced();
}

class ClosingTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(gate.valid());
        window();
        ASSERT_TRUE(QDir().mkpath(settings().userScriptFolder()));
        QFile script(settings().userScriptFolder() + QStringLiteral("gated.js"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write((QStringLiteral("function on_decode_signals(resume) {") + gate.script_statements() +
                      QStringLiteral("}"))
                         .toUtf8());
    }
    void TearDown() override
    {
        gate.open(100);
        window().setQuitWaitLimit(MainWindow::quit_wait_limit_ms);
        WindowTest::TearDown();
    }

    // A demo workspace in a new tab whose decoder's script waits at the gate.
    Workspace* busy_workspace(MainWindow& w)
    {
        auto* ws = new Workspace(kt4_demo, nullptr);
        w.tabBar().onAdd(ws);
        ws->get_device()->get_script_manager().add_decoder(QStringLiteral("gated.js"))->start();
        EXPECT_TRUE(test_wait::until([&] { return gate.reached(); }));
        return ws;
    }

    script_gate gate;
};

// A decoder added with the wizard is held by the wizard's page until the
// wizard's deferred deletion. A tab closed before that takes its workspace
// away while the decoder lives on: it touches nothing of the workspace
// meanwhile, while another tab captures, nor when the page lets it go.
TEST_F(WindowTest, ATabClosedWhileTheFinishedDecoderWizardStillHoldsItsDecoder)
{
    MainWindow& w = window();
    script::library::instance().get_scripts(true);
    QPointer<Workspace> closed = new Workspace(kt4_demo, nullptr);
    w.tabBar().onAdd(closed);
    ASSERT_TRUE(open_sections(w.toolsPage()));
    const QPointer<DecoderWizard> wizard = finish_decoder_wizard(w, QStringLiteral("uart.js"));
    ASSERT_FALSE(wizard.isNull());
    ASSERT_EQ(closed->get_device()->get_script_manager().decoders_count(), 1);

    // Saved meanwhile: the tab closes without a question, whose dialog would
    // serve the wizard's deletion first.
    WorkspaceFileSet saved = closed->get_file_info();
    saved.path = path(QStringLiteral("held_decoder.zelvaro"));
    saved.saved = true;
    closed->set_file_info(saved);
    auto* button = qobject_cast<Vel_widgets::Vel_tabbarbuttonclosetab*>(
        w.tabBar().tabWidget()->tabBar()->tabButton(0, QTabBar::RightSide));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return closed.isNull(); }));
    ASSERT_FALSE(wizard.isNull()) << "the wizard went before the workspace";

    // Time passes, with new data elsewhere: another tab captures.
    Workspace* other = captured_demo(w, kt4_demo, QStringLiteral("uart.js"));
    ASSERT_NE(other, nullptr);
    other->set_modified(false);

    // At last the wizard goes, and its page lets the decoder go.
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return wizard.isNull();
    }));
}

// A close asked for while a save of the workspace runs is carried out once
// the save has ended. A decoder wizard opened on the workspace meanwhile (the
// data views offer one while the dock is held) works on it until the user
// leaves it: the close waits for the wizard, the GUI going on meanwhile.
TEST_F(WindowTest, ATabClosedWhenItsSaveEndsWaitsForTheDecoderWizardOpenOnIt)
{
    MainWindow& w = window();
    script::library::instance().get_scripts(true);
    const QPointer<Workspace> closing = new Workspace(kt4_demo, nullptr);
    w.tabBar().onAdd(closing);
    const QString file = path(QStringLiteral("wizard_open.orbel"));
    ASSERT_TRUE(saved_to(w, file));

    // Saved again, and closed while the file is written.
    ASSERT_TRUE(w.tabBar().onSave(file));
    QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::Key_W));
    ASSERT_EQ(w.tabBar().tabCount(), 1);

    bool used = false;
    modal_answer<DecoderWizard> in_wizard([&](DecoderWizard* wizard) {
        // The save ends while the wizard is open.
        const bool saved = file_job_ended(w);
        EXPECT_TRUE(saved);
        EXPECT_FALSE(closing.isNull()) << "the workspace went from under its wizard";
        if (!saved || closing.isNull()) {
            wizard->reject();
            return;
        }
        EXPECT_EQ(w.tabBar().tabCount(), 1);
        // The chosen script's page, drawn, works on the workspace.
        EXPECT_TRUE(wizard_test::choose_script(wizard->listPage()->list(), QStringLiteral("uart.js")));
        wizard->nextButton()->click();
        EXPECT_EQ(wizard->currentId(), 1);
        EXPECT_EQ(closing->get_device()->get_script_manager().decoders_count(), 1);
        used = true;
        wizard->cancelButton()->click();
    });
    w.decodedDataView().hexPage()->noDecoderPage()->addButton()->click();
    EXPECT_TRUE(used);

    // The wizard has ended: the close asked for is carried out.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return closing.isNull(); }));
    EXPECT_EQ(w.tabBar().tabCount(), 0);
}

TEST_F(ClosingTest, ClosedTabAnswersAtOnceAndItsWorkspaceGoesOnceItsScriptsEnded)
{
    MainWindow& w = window();
    QPointer<Workspace> closed = busy_workspace(w);
    QSignalSpy gone(&w.tabBar(), &WorkspaceTabBar::closedWorkspacesGone);

    int questions = 0;
    EXPECT_TRUE(closes_without_waiting(w, gate, questions)) << "the close waited for the script";
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(w.tabBar().tabCount(), 0);
    EXPECT_FALSE(closed.isNull());
    EXPECT_EQ(w.tabBar().closingCount(), 1);
    // The window goes on: another workspace opens meanwhile.
    w.tabBar().onAdd(new Workspace(kt2_demo, nullptr));
    EXPECT_EQ(w.tabBar().tabCount(), 1);

    ASSERT_TRUE(gate.open());
    ASSERT_TRUE(test_wait::until_serving_events([&] { return closed.isNull(); }));
    EXPECT_EQ(gone.count(), 1);
    EXPECT_EQ(w.tabBar().closingCount(), 0);
}

TEST_F(ClosingTest, ClosedWindowHidesAtOnceAndClosesOnceItsWorkspacesEnded)
{
    MainWindow& w = window();
    QPointer<Workspace> busy = busy_workspace(w);
    QPointer<Workspace> idle = new Workspace(kt2_demo, nullptr);
    w.tabBar().onAdd(idle);
    modal_answer<QMessageBox> unsaved(
        [](QMessageBox* box) { click_box_button(box, QStringLiteral("Close")); });
    bool closed_at_once = true;
    int tabs = -1;
    int closing = -1;
    const int code = run_until_quit([&] {
        gate.arm_watchdog();
        closed_at_once = w.close();
        gate.disarm();
        EXPECT_FALSE(w.isVisible());
        // The busy one closes in the background; the quiet one stays for
        // the window's own end.
        tabs = w.tabBar().tabCount();
        closing = w.tabBar().closingCount();
        EXPECT_TRUE(gate.open());
    });
    EXPECT_EQ(code, 0) << "the window did not close once its workspace had ended";
    EXPECT_FALSE(gate.forced()) << "the close waited for the script";
    EXPECT_FALSE(closed_at_once) << "closed before its workspace's threads ended";
    EXPECT_EQ(unsaved.count(), 1);
    EXPECT_EQ(tabs, 1);
    EXPECT_EQ(closing, 1);
    EXPECT_TRUE(busy.isNull());
    EXPECT_FALSE(idle.isNull());
    EXPECT_FALSE(readConfig(QStringLiteral("REPORTS/crash")).toBool());
}

// A workspace whose threads do not end in time does not keep the window:
// it closes after the limit, says so in the log, and the workspace still goes
// once its threads end.
TEST_F(ClosingTest, ClosedWindowWaitsForItsWorkspacesOnlyUpToTheLimit)
{
    MainWindow& w = window();
    QPointer<Workspace> busy = busy_workspace(w);
    busy->set_modified(false);
    w.setQuitWaitLimit(50);
    modal_answer<QMessageBox> unsaved(
        [](QMessageBox* box) { click_box_button(box, QStringLiteral("Close")); });
    LogCapture log;

    const int code = run_until_quit([&] { EXPECT_FALSE(w.close()); });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(busy.isNull());
    EXPECT_EQ(log.count(QStringLiteral("workspaces whose capture or scripts have not ended within")), 1);

    ASSERT_TRUE(gate.open());
    EXPECT_TRUE(test_wait::until_serving_events([&] { return busy.isNull(); }));
}

// The window goes while a closed tab's workspace still ends: the workspace
// goes with it, its scripts before the device part their threads read, and
// its end reaches nothing of the tab bar that has gone.
TEST_F(ClosingTest, WindowDestroyedWhileAClosedWorkspaceEndsTakesItAlong)
{
    MainWindow& w = window();
    QPointer<Workspace> closed = busy_workspace(w);
    closed->set_modified(false);
    std::weak_ptr<script::decoder> decoder = closed->get_device()->get_script_manager().get_decoder(0);
    w.tabBar().closeTabWithoutQuestion(0);
    ASSERT_EQ(w.tabBar().closingCount(), 1);

    ASSERT_TRUE(gate.open());
    destroyWindow();
    EXPECT_TRUE(closed.isNull());
    EXPECT_TRUE(decoder.expired());
}

// A workspace whose time blocks compute: 20,000 blocks with every measure
// over a channel of 200,000 edges. Each computation that completes is held
// in its display update (on its worker) until the gate opens.
class ClosingTimeBlocksTest : public WindowTest
{
protected:
    void TearDown() override
    {
        gate.disarm();
        gate.open();
        WindowTest::TearDown();
    }

    Workspace* computing_workspace(MainWindow& w)
    {
        auto* ws = new Workspace(kt4_demo, nullptr);
        w.tabBar().onAdd(ws);
        annotations::manager& notes = ws->get_device()->get_annotations();
        // Installed before there is a block to compute; the GUI thread is never held.
        notes.cb.notify = [this] {
            if (QThread::currentThread() != qApp->thread())
                gate.pass();
        };
        fill_computing_blocks(*ws->get_device(), 200000, annotations::manager::max_timeblocks);
        EXPECT_TRUE(test_wait::until([&] { return gate.arrivals() > 0; }));
        return ws;
    }

    held_gate gate;
};

TEST_F(ClosingTimeBlocksTest, ClosedTabAnswersAtOnceWhileItsTimeBlocksCompute)
{
    MainWindow& w = window();
    QPointer<Workspace> closed = computing_workspace(w);
    closed->set_modified(true);
    // The tab is closed from behind another one: what is measured here is
    // the close, not a paint of 20,000 blocks.
    w.tabBar().onAdd(new Workspace(kt2_demo, nullptr));
    ASSERT_EQ(w.tabBar().tabWidget()->currentIndex(), 1);
    QSignalSpy gone(&w.tabBar(), &WorkspaceTabBar::closedWorkspacesGone);

    int questions = 0;
    EXPECT_TRUE(closes_without_waiting(w, gate, questions)) << "the close waited for the computations";
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(w.tabBar().tabCount(), 1);
    EXPECT_FALSE(closed.isNull());
    EXPECT_EQ(w.tabBar().closingCount(), 1);

    gate.open();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return closed.isNull(); }));
    EXPECT_EQ(gone.count(), 1);
    EXPECT_EQ(w.tabBar().closingCount(), 0);
}

} // namespace
} // namespace window_test
