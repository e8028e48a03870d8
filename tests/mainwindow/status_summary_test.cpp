// The status bar's capture summary of a tab whose capture ended while another
// tab was shown: back on it, the tab shows its own capture's sampling rate,
// captured time and trigger, never nothing, its capture before or the other
// tab's. The capture is held inside its demo decoder (script_gate) until the
// other tab is shown, so it ends in the background whatever the machine's
// speed.

#include "dock_helpers.h"
#include "user_actions.h"

#include "common/script_gate.h"
#include "highlevel/mainwindow/statusbar/mainwindow_statusbar.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_status.h"

#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace window_test;

namespace {

// The three texts of the status bar's capture summary.
struct summary
{
    QString sampling_rate;
    QString capture_time;
    QString trigger;

    bool operator==(const summary& other) const
    {
        return sampling_rate == other.sampling_rate && capture_time == other.capture_time &&
               trigger == other.trigger;
    }
    bool operator!=(const summary& other) const { return !(*this == other); }
};

std::ostream& operator<<(std::ostream& out, const summary& s)
{
    return out << '[' << s.sampling_rate.toStdString() << " | " << s.capture_time.toStdString() << " | "
               << s.trigger.toStdString() << ']';
}

summary shown_summary(MainWindow& w)
{
    MainWindowStatusBar& bar = w.mainStatusBar();
    return {bar.samplingRate(), bar.captureTime(), bar.triggerInfo()};
}

// A click on the tab of that workspace, as a user switches tabs.
void click_tab_of(MainWindow& w, Workspace* ws)
{
    QTabBar* tabs = w.tabBar().tabWidget()->tabBar();
    const int index = static_cast<int>(w.tabBar().workspaces().indexOf(ws));
    ASSERT_GE(index, 0);
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(index).center());
    ASSERT_EQ(w.tabBar().getCurrentWorkspace(), ws);
}

class StatusSummaryTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(gate_.valid());
        ASSERT_TRUE(gate_.write_held_demo_decoder(settings().userScriptFolder()));
    }

    // A workspace in a new tab whose demo captures wait in "held.js" until
    // the gate lets them through, with the named decoder beside it.
    Workspace* held_workspace(MainWindow& w, const QString& serial, const QString& decoder)
    {
        auto* ws = new Workspace(serial, nullptr);
        Script_manager& scripts = ws->get_device()->get_script_manager();
        if (!decoder.isEmpty())
            scripts.add_decoder(decoder);
        scripts.add_decoder(QStringLiteral("held.js"));
        w.tabBar().onAdd(ws);
        return ws;
    }

    // "Start Demo" clicked on the shown workspace; true once its capture
    // waits at the gate.
    bool start_held(MainWindow& w)
    {
        ButtonStartStop* button = start_button(w);
        if (button == nullptr || !test_wait::until_serving_events([&] {
                return button->isEnabled() && !button->isChecked() &&
                       button->currentText() == QStringLiteral("Start Demo");
            }))
            return false;
        gate_.forget_arrival();
        QTest::mouseClick(button, Qt::LeftButton);
        return test_wait::until_serving_events([&] { return gate_.reached(); });
    }

    // Lets the held capture of `ws` through and waits for its end: the
    // workspace's announcement that its capture has ended, then its status
    // back at rest.
    bool end_held(Workspace& ws)
    {
        QSignalSpy ended(&ws, &Workspace::needUpdateStatusInfo);
        return gate_.open() && test_wait::until_serving_events([&] {
                   return ended.count() > 0 && !ws.get_device()->has_running_job() &&
                          ws.get_status()->status_code() == Workspace_Status::demo;
               });
    }

    // A held capture of the shown workspace run to its end in view.
    bool capture_in_view(MainWindow& w, Workspace& ws) { return start_held(w) && end_held(ws); }

    // A held capture of the shown workspace stopped with "Stop" before it
    // kept anything.
    bool capture_stopped(MainWindow& w, Workspace& ws)
    {
        if (!start_held(w))
            return false;
        QTest::mouseClick(start_button(w), Qt::LeftButton);
        return end_held(ws) && ws.get_device()->last_run_stopped();
    }

    script_gate gate_;
};

// A capture ends while its tab is in the background; then the user clicks
// its tab, the other tab, and its tab again. Its tab shows the summary the
// same capture shows in view (taken after, from a capture in view), the
// other tab its own. Once as in the issue (a VT7H decoding I2C, left for a
// KT4 tab opened after it, its first capture), once the other way round (a
// KT4 left for the VT7H tab before it, after a run stopped early, whose
// summary tells of what that run kept).
TEST_F(StatusSummaryTest, ACaptureEndedInABackgroundTabShowsItsOwnSummaryThere)
{
    MainWindow& w = window();
    const struct
    {
        const char* name;
        QString capturing;
        QString decoder;
        QString other;
        bool other_first;
        bool stopped_before;
    } cases[] = {
        {"vt7h left for a kt4 opened after it", vt7h_demo, QStringLiteral("i2c.js"), kt4_demo, false, false},
        {"kt4 left for a vt7h before it", kt4_demo, QString(), vt7h_demo, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace* other = nullptr;
        if (c.other_first) {
            other = captured_demo(w, c.other);
            ASSERT_NE(other, nullptr);
        }
        Workspace* ws = held_workspace(w, c.capturing, c.decoder);
        summary stopped;
        if (c.stopped_before) {
            ASSERT_TRUE(capture_stopped(w, *ws));
            stopped = shown_summary(w);
            ASSERT_TRUE(stopped.capture_time.endsWith(QStringLiteral("nothing kept"))) << stopped;
        }

        ASSERT_TRUE(start_held(w));
        if (other == nullptr) {
            other = captured_demo(w, c.other);
            ASSERT_NE(other, nullptr);
        } else {
            ASSERT_NO_FATAL_FAILURE(click_tab_of(w, other));
        }
        const summary others = shown_summary(w);
        ASSERT_FALSE(others.capture_time.isEmpty());
        ASSERT_TRUE(end_held(*ws));
        EXPECT_EQ(shown_summary(w), others) << "the shown tab's summary stays its own";

        ASSERT_NO_FATAL_FAILURE(click_tab_of(w, ws));
        const summary background = shown_summary(w);
        keep_window_pictures(
            w, QStringLiteral("status_summary_%1").arg(QString::fromLatin1(c.name).replace(' ', '_')));
        ASSERT_NO_FATAL_FAILURE(click_tab_of(w, other));
        EXPECT_EQ(shown_summary(w), others);
        ASSERT_NO_FATAL_FAILURE(click_tab_of(w, ws));
        EXPECT_EQ(shown_summary(w), background) << "the same on every return";

        // The same capture once more, in view, for what its summary says.
        ASSERT_TRUE(capture_in_view(w, *ws));
        const summary in_view = shown_summary(w);
        EXPECT_TRUE(in_view.sampling_rate.startsWith(QStringLiteral("Sampling rate\n"))) << in_view;
        EXPECT_TRUE(in_view.capture_time.startsWith(QStringLiteral("Captured time\n"))) << in_view;
        EXPECT_NE(in_view, others);
        if (c.stopped_before) {
            EXPECT_NE(in_view, stopped);
        }
        EXPECT_EQ(background, in_view);

        ws->set_modified(false);
        other->set_modified(false);
        while (w.tabBar().tabCount() > 0)
            ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
    }
}

} // namespace
