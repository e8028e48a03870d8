// The window's requests: workspace files dropped on it, a second start, the
// status-bar feed, the online guide, the display-scaling restart and the
// workspace requests of a control client.

#include "window_fixture.h"

#include "common/log_capture.h"
#include "common/signal_counter.h"
#include "global/maker_addresses.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_status.h"
#include "highlevel/workspace/workspace_ui.h"
#include "script_library/modal_helper.h"
#include "script_library/url_catcher.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

using namespace window_test;
using script_library_test::click_box_button;
using script_library_test::modal_answer;

namespace {

// Hands one real main window its requests, by sending it events or calling its handlers, and
// checks what shows from outside: tab names, status-bar texts, files on disk, log lines and device
// signals. Workspace files come from workspaceFile(), which saves through that same window and may
// empty its tabs, so tests call it before they open anything they want to keep. Opening and saving
// run as file jobs, and file_job_ended() has to come between such a request and a look at its
// result. Where a message box may come up, an answerer is set up before the request, as a modal
// box would otherwise hold the test.
class RequestsTest : public WindowTest
{
protected:
    // A workspace file on disk under the name, written by the window itself.
    QString workspaceFile(const QString& name)
    {
        MainWindow& w = window();
        const QString file = path(name);
        // A name asked for again gets the file already on disk, and the window is left alone.
        // Otherwise all open tabs are closed below, even when only a copy is made.
        if (!QFileInfo::exists(file)) {
            w.tabBar().onAdd(new Workspace(rm5_demo, nullptr));
            const QString written = path(QStringLiteral("written.orbel"));
            // The || saves once only: the first call writes written.orbel, and later names find it
            // there and become copies of it.
            EXPECT_TRUE(QFileInfo::exists(written) || w.tabBar().onSave(written));
            // The save has to be over before its tab is closed and the file is copied.
            EXPECT_TRUE(file_job_ended(w));
            while (w.tabBar().tabCount() > 0)
                w.tabBar().closeTabWithoutQuestion(0);
            EXPECT_TRUE(QFile::copy(written, file));
        }
        return file;
    }
};

} // namespace

TEST_F(RequestsTest, OnlyFilesWithTheCompleteSuffixOrbelAreTakenFromADrop)
{
    struct row
    {
        const char* what;
        QStringList files;
        bool accepted;
        // Names expected after the drop, in the order of the files; empty for a refused drag.
        QStringList tabs;
    };
    const row rows[] = {
        {"one workspace file", {"capture.orbel"}, true, {"capture"}},
        {"suffix in capitals", {"capture.ORBEL"}, false, {}},
        {"two suffixes", {"capture.backup.orbel"}, false, {}},
        {"another file", {"capture.txt"}, false, {}},
        {"two workspace files and another",
         {"first.orbel", "notes.txt", "second.orbel"},
         true,
         {"first", "second"}},
    };
    MainWindow& w = window();
    // The tab bar's error box would tell that a refused file was opened.
    int errors = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        QList<QUrl> urls;
        // Each file, notes.txt included, is a copy of a real workspace, so a refusal can only come
        // from the name and not from the content.
        for (const QString& name : r.files)
            urls << QUrl::fromLocalFile(workspaceFile(name));
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &enter);
        EXPECT_EQ(enter.isAccepted(), r.accepted);
        // Dropped anyway: the drop itself must skip what the drag refused.
        modal_answer<QMessageBox> error([&](QMessageBox* box) {
            // Counted over all rows, so one error box fails the row it came up in and the later
            // ones too. Rejecting the box lets the test go on to report it.
            ++errors;
            box->reject();
        });
        QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &drop);
        // The files open one after the other.
        EXPECT_TRUE(file_job_ended(w));
        // In the mixed row this gives "first", "second": notes.txt is skipped without stopping the
        // file after it.
        EXPECT_EQ(w.tabBar().getWorkspaceNames(), r.tabs);
        EXPECT_EQ(errors, 0);
        while (w.tabBar().tabCount() > 0)
            w.tabBar().closeTabWithoutQuestion(0);
    }
    // A remote address is no local file.
    QMimeData remote;
    // The path ends in .orbel, so the suffix alone would let it through; it is the https scheme
    // that must refuse it.
    remote.setUrls({QUrl(QStringLiteral("https://www.velomar.example/capture.orbel"))});
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(RequestsTest, SecondStartRestoresAMinimisedWindowAndOpensItsFile)
{
    MainWindow& w = window();
    const QString file = workspaceFile(QStringLiteral("handed.orbel"));
    struct row
    {
        const char* what;
        QStringList arguments;
        QStringList tabs;
    };
    // The first argument is the program and the second the file. The third names a file that is
    // never made, and it must yield neither a tab nor a wait that fails.
    const row rows[] = {
        {"program only", {QStringLiteral("/usr/bin/zelvaro")}, {}},
        {"with a file",
         {QStringLiteral("/usr/bin/zelvaro"), file, path(QStringLiteral("ignored.orbel"))},
         {QStringLiteral("handed")}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        w.showMinimized();
        // Minimising may take effect only once events are served. Without this wait the check for
        // a restored window could pass before the window was ever minimised.
        ASSERT_TRUE(test_wait::until_serving_events([&] { return w.isMinimized(); }));
        w.anotherInstanceArguments(r.arguments);
        EXPECT_TRUE(file_job_ended(w));
        EXPECT_TRUE(test_wait::until_serving_events([&] { return !w.isMinimized(); }));
        EXPECT_TRUE(test_wait::until_serving_events([&] { return QApplication::activeWindow() == &w; }));
        EXPECT_EQ(w.tabBar().getWorkspaceNames(), r.tabs);
        while (w.tabBar().tabCount() > 0)
            w.tabBar().closeTabWithoutQuestion(0);
    }
    w.showNormal();
}

TEST_F(RequestsTest, StatusBarShowsTheCurrentWorkspaceAndEmptiesWithoutOne)
{
    MainWindow& w = window();
    MainWindowStatusBar& bar = w.mainStatusBar();
    auto* ws = new Workspace(rm5_demo, nullptr);
    w.tabBar().onAdd(ws);
    // The tab bar reports the new current workspace.
    EXPECT_EQ(bar.deviceName(), ws->get_device()->get_model_name());
    // Without this, two empty names would pass as equal above.
    EXPECT_FALSE(bar.deviceName().isEmpty());
    EXPECT_EQ(bar.deviceStatus(), Workspace_Status::status_text(ws->get_status()->status_code()));
    EXPECT_FALSE(bar.deviceStatus().isEmpty());

    // The tools page's three texts, each in its own place.
    ws->get_ui()->set_status_info(
        {QStringLiteral("rate"), QStringLiteral("time"), QStringLiteral("trigger")});
    // The signal carries no texts, so the bar has to fetch them from the workspace. Three
    // different words make a swapped pair show.
    emit w.toolsPage().updateSignalInfo();
    EXPECT_EQ(bar.samplingRate(), QStringLiteral("rate"));
    EXPECT_EQ(bar.captureTime(), QStringLiteral("time"));
    EXPECT_EQ(bar.triggerInfo(), QStringLiteral("trigger"));

    // The workspace's tab is still open here, so the bar must go by what is reported and not by
    // the tabs. That also lets the same workspace be reported again below.
    w.report(nullptr);
    EXPECT_EQ(bar.deviceStatus(), QString());
    EXPECT_EQ(bar.deviceName(), QString());
    w.report(ws);
    EXPECT_FALSE(bar.deviceName().isEmpty());
    // Closing the last tab reports no workspace.
    w.tabBar().closeTabWithoutQuestion(0);
    EXPECT_EQ(bar.deviceStatus(), QString());
    EXPECT_EQ(bar.deviceName(), QString());
}

TEST_F(RequestsTest, OnlineHelpOpensTheMakersGuide)
{
    MainWindow& w = window();
    script_library_test::url_catcher recorder;
    w.onHelp();
    // Has to stop the test on failure, as at(0) below needs an entry.
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened.at(0), maker_addresses::onlineGuide());
    // The line above compares with the same function the program may use; the written-out host
    // also notices a change inside that function.
    EXPECT_EQ(recorder.opened.at(0).host(), QStringLiteral("www.velomar.example"));
}

TEST_F(RequestsTest, DisplayScalingRestartClosesOnlyOnYes)
{
    MainWindow& w = window();
    using Vel_widgets::Vel_color;
    Vel_color& colors = *Vel_color::instance();
    // The last row goes back to this theme. Starting from light, the rows run light, dark, light,
    // and setTheme() is called twice; starting from dark it is also called twice, for the first
    // and second rows.
    const int theme = colors.getTheme();
    // "No" in either theme (each rendered when asked), then "Yes".
    const std::pair<int, const char*> rows[] = {
        {Vel_color::light_theme, "No"}, {Vel_color::dark_theme, "No"}, {theme, "Yes"}};
    for (const auto& [rowTheme, answer] : rows) {
        SCOPED_TRACE(answer);
        if (colors.getTheme() != rowTheme)
            colors.setTheme(rowTheme);
        QString title;
        QString text;
        // The answer is copied by name because a C++17 lambda cannot capture a structured binding
        // directly.
        modal_answer<QMessageBox> reply([&, answer = answer](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            // Pictures are saved only if the variable names a directory, and before the click that
            // closes the box. The third row writes over the picture of its theme.
            if (const QByteArray out = qgetenv("ZELVARO_RENDER_DIR"); !out.isEmpty()) {
                const bool dark = colors.getTheme() == Vel_color::dark_theme;
                box->grab().save(QString::fromLocal8Bit(out) +
                                 QStringLiteral("/restart_question_%1.png").arg(dark ? "dark" : "light"));
            }
            click_box_button(box, QString::fromLatin1(answer));
        });
        // Returns only after the box is answered, so the text and the count can be read straight
        // away.
        w.onNeedRebootForScaling();
        EXPECT_EQ(reply.count(), 1);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Display parameters have been changed.")));
        const bool yes = QLatin1String(answer) == QLatin1String("Yes");
        EXPECT_EQ(w.isRestartOnClose(), yes);
        // "Yes" closes the window, which is why it has to be the last row.
        EXPECT_EQ(w.isVisible(), !yes);
    }
    // The fixture shows the window again for the next test.
    w.setRestartOnClose(false);
}

TEST_F(RequestsTest, ControlClientOpensOnlyIntoAnEmptyWindow)
{
    MainWindow& w = window();
    const QString first = workspaceFile(QStringLiteral("served.orbel"));
    // Made before the first open: making it later would close the "served" tab, and the empty
    // window would then accept this file.
    const QString second = workspaceFile(QStringLiteral("other.orbel"));
    w.onServerOpenWS(first);
    ASSERT_TRUE(file_job_ended(w));
    EXPECT_EQ(w.tabBar().getWorkspaceNames(), QStringList{QStringLiteral("served")});
    w.onServerOpenWS(second);
    // Gives a wrongly started open time to end, so that its tab would show in the names.
    ASSERT_TRUE(file_job_ended(w));
    EXPECT_EQ(w.tabBar().getWorkspaceNames(), QStringList{QStringLiteral("served")});
}

TEST_F(RequestsTest, ControlClientSavesTheCurrentWorkspace)
{
    MainWindow& w = window();
    const QString target = path(QStringLiteral("client_saved.orbel"));
    // No workspace: nothing to save, and no dialog either.
    w.onServerSaveWSAs(target);
    w.onServerSaveWS();
    EXPECT_FALSE(QFileInfo::exists(target));

    w.tabBar().onAdd(new Workspace(kt4_demo, nullptr));
    w.onServerSaveWSAs(target);
    ASSERT_TRUE(file_job_ended(w));
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(w.tabBar().getWorkspaceNames(), QStringList{QStringLiteral("client_saved")});
    EXPECT_EQ(w.tabBar().countUnsavedWorkspaces(), 0);
    // Spoilt on disk: a save to its own path writes it again, asking nothing.
    {
        // The inner scope closes the file, and so flushes it, before the window writes to the same
        // path.
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("spoilt");
    }
    // Takes any kind of window, so an unexpected file dialog is closed and counted instead of
    // holding the test.
    modal_answer<QWidget> dialog([](QWidget* window) { window->close(); });
    w.onServerSaveWS();
    ASSERT_TRUE(file_job_ended(w));
    EXPECT_EQ(dialog.count(), 0);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file existed all along, so only its first bytes tell that "spoilt" was replaced.
    EXPECT_TRUE(file.readAll().startsWith("ORBELQT5"));
}

TEST_F(RequestsTest, ControlClientNeverClosesUnsavedWork)
{
    MainWindow& w = window();
    const QString saved = workspaceFile(QStringLiteral("closable.orbel"));
    // First tab unsaved: refused, whatever tab is current.
    w.tabBar().onAdd(new Workspace(kt4_demo, nullptr));
    // Opens as the second tab, behind the unsaved one at index 0, which is the tab a close request
    // looks at.
    ASSERT_TRUE(w.onOpen(saved));
    ASSERT_TRUE(file_job_ended(w));
    {
        LogCapture log;
        w.onServerCloseWS();
        EXPECT_EQ(w.tabBar().tabCount(), 2);
        EXPECT_EQ(log.count(QStringLiteral("unsaved")), 1);
    }
    // First tab saved: it goes without a question, the current one stays.
    w.tabBar().closeTabWithoutQuestion(0);
    w.tabBar().onAdd(new Workspace(kt4_demo, nullptr));
    // The order is now the reverse: saved file first, unsaved workspace second. value(0) gives an
    // empty string if there is no tab, where at(0) would not be allowed.
    ASSERT_EQ(w.tabBar().getWorkspaceNames().value(0), QStringLiteral("closable"));
    modal_answer<QMessageBox> question([](QMessageBox* box) { box->reject(); });
    w.onServerCloseWS();
    EXPECT_EQ(question.count(), 0);
    EXPECT_EQ(w.tabBar().tabCount(), 1);
    // One tab left and one unsaved means that the saved tab went.
    EXPECT_EQ(w.tabBar().countUnsavedWorkspaces(), 1);
}

TEST_F(RequestsTest, SingleWorkspaceQueriesAnswerOnlyForExactlyOneWorkspace)
{
    MainWindow& w = window();
    // False only if all seven queries are false, so one check covers them all for no workspace and
    // again for two.
    const auto any = [&] {
        return w.singleWorkspaceDecodersReady() || w.singleWorkspaceBusy() || w.singleWorkspaceHwReady() ||
               w.singleWorkspaceWaitingTrigger() || w.singleWorkspaceTriggered() ||
               w.singleWorkspaceDownloading() || w.singleWorkspaceOtherState();
    };
    EXPECT_FALSE(any());
    auto* ws = new Workspace(rm5_demo, nullptr);
    w.tabBar().onAdd(ws);
    EXPECT_EQ(w.singleWorkspaceHwReady(), ws->get_device()->is_hw_ready());
    EXPECT_EQ(w.singleWorkspaceBusy(), ws->get_device()->is_busy());
    w.tabBar().onAdd(new Workspace(rm5_demo, nullptr));
    EXPECT_FALSE(any());
}

TEST_F(RequestsTest, DeviceEventsWakeTheDeviceStatusOfTheirWorkspaces)
{
    MainWindow& w = window();
    auto* first = new Workspace(rm5_demo, nullptr);
    auto* second = new Workspace(rm5_demo, nullptr);
    auto* other = new Workspace(kt4_demo, nullptr);
    for (Workspace* ws : {first, second, other})
        w.tabBar().onAdd(ws);
    // The last one added is current, so the two that share a serial number are both in the
    // background when their device goes.
    ASSERT_EQ(w.tabBar().getCurrentWorkspace(), other);
    // A woken status thread reports its state.
    signal_counter firstWoken(first->get_device(), &Workspace_device::status_changed);
    signal_counter secondWoken(second->get_device(), &Workspace_device::status_changed);
    signal_counter otherWoken(other->get_device(), &Workspace_device::status_changed);

    // Every workspace bound to the serial number that went.
    w.onDeviceDisconnected(rm5_demo);
    // Both counters have to move: waking only the first match, or only the current workspace,
    // would let the wait run out.
    EXPECT_TRUE(
        test_wait::until_serving_events([&] { return firstWoken.count() > 0 && secondWoken.count() > 0; }));

    // A changed device list: the current workspace.
    const int before = otherWoken.count();
    // The count so far is the baseline, as this device may have reported already: after 2 reports,
    // a third is needed.
    w.onDeviceListChanged();
    EXPECT_TRUE(test_wait::until_serving_events([&] { return otherWoken.count() > before; }));
}
