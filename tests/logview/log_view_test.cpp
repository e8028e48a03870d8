// The script log pane: its share of the splitter, the log marker placed by
// sample rows, the verbose level, the forced show and the per-tab state.

#include "panel_fixture.h"

#include "features/annotations/markers.h"
#include "features/trs/manager.h"
#include "features/trs/store.h"
#include "highlevel/mainwindow/logview/log_view.h"
#include "highlevel/mainwindow/logview/terminallog/terminal_log_document.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSplitter>
#include <QSplitterHandle>

using namespace logview_test;
using demo_workspaces::kt4_demo;
using demo_workspaces::make_workspace;

namespace {

// Exercises the log pane in a vertical splitter, with demo workspaces playing the tabs. A test
// changes a workspace's share, visibility, log document or markers, or calls the panel directly,
// then reads the outcome from the splitter's sizes, the markers or the workspace's signals. The
// panel follows a workspace only from the workspaceChanged(from, to) call that names it as the new
// one until a call names it as the old one, so the order of these calls matters.
class LogViewTest : public fixture
{
protected:
    void SetUp() override
    {
        fixture::SetUp();
        splitter = std::make_unique<QSplitter>(Qt::Vertical);
        above = new QWidget(splitter.get());
        // The order of insertion fixes the indices the tests rely on: 0 is the widget above, 1 the
        // log panel, and handle(1) the handle between them.
        splitter->addWidget(above);
        panel = new LogView(splitter.get(), splitter.get());
        splitter->addWidget(panel);
        // Not shown: the splitter keeps the sizes it is given, so the
        // figures are the panel's own.
        splitter->resize(400, 300);
    }
    void TearDown() override
    {
        panel->workspaceChanged(panel->workspace(), nullptr);
        // Deletes the panel and the widget above as well, since the splitter is their parent, and
        // does so before the fixture puts the previous settings back.
        splitter.reset();
        fixture::TearDown();
    }

    static void show_log(Workspace& ws, bool visible, float share)
    {
        // The layout set is read, changed and written back whole, so its other values stay. The
        // share goes in before the visibility, so that a pane opened by the second call is sized
        // from the new share.
        WorkspaceLayoutSet layout = ws.get_ui()->get_layout_set();
        layout.log_share = share;
        ws.get_ui()->set_layout_set(layout);
        ws.get_ui()->set_log_visible(visible);
    }
    static annotations::markers& markers(Workspace& ws)
    {
        return ws.get_device()->get_annotations().get_markers();
    }
    static std::vector<annotations::marker> log_markers(Workspace& ws)
    {
        // Collects by type instead of asking for the one log marker id, so that a second log
        // marker left behind by a move would show up in the count.
        std::vector<annotations::marker> found;
        for (const annotations::marker& record : markers(ws).get_markers())
            if (record.type == annotations::marker_log_view)
                found.push_back(record);
        return found;
    }
    // Every channel holds samples up to `last`.
    static void capture(Workspace& ws, qint64 last)
    {
        trs::manager& transitions = ws.get_device()->get_trs_manager();
        for (std::uint64_t i = 0; i < transitions.channels_count(); ++i)
            transitions.get_channel_store(i).transitions->set_end(last, 0);
    }
    // A missing second entry gives -1, which cannot be mistaken for the 0 of a closed pane.
    int pane() const { return splitter->sizes().value(1, -1); }
    bool handle_shown() const
    {
        return splitter->handle(1)->isEnabled() && splitter->handleWidth() == LogView::shown_handle_px;
    }

    std::unique_ptr<QSplitter> splitter;
    QWidget* above = nullptr;
    LogView* panel = nullptr;
};

} // namespace

TEST_F(LogViewTest, WithoutAWorkspaceThePaneIsClosedAndItsHandleGone)
{
    panel->workspaceChanged(nullptr, nullptr);
    EXPECT_EQ(splitter->sizes(), (QList<int>{300, 0}));
    EXPECT_FALSE(splitter->handle(1)->isEnabled());
    EXPECT_EQ(splitter->handleWidth(), 0);
    EXPECT_EQ(splitter->handle(1)->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(panel->terminal().documents(), nullptr);
}

// The expected heights fit one rule: the share of the height, raised to at least 100 px and at
// least a fifth of the height, then capped at half. For example, 0.7 of 300 is 210 and is capped
// to 150, while 0.25 of 1000 lies between 200 and 500 and stays 250.
TEST_F(LogViewTest, TheStoredShareSizesThePaneWithinItsBounds)
{
    struct row
    {
        bool visible;
        float share;
        int height;
        int pane;
    };
    const row rows[] = {
        {true, 0.1f, 300, 100},                            // 30 px is too small: 100 px
        {true, 0.7f, 300, 150},                            // at most half
        {true, 0.25f, 1000, 250}, {true, 0.1f, 2000, 400}, // 200 px are enough, but at least a fifth
        {true, 0.0f, 300, 100},   {false, 0.4f, 300, 0},
    };
    auto ws = make_workspace(kt4_demo);
    panel->workspaceChanged(nullptr, ws.get());
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.share << " of " << r.height);
        // A closed pane first: its handle is 0 px wide, so H = A.
        ws->get_ui()->set_log_visible(false);
        splitter->resize(400, r.height);
        show_log(*ws, r.visible, r.share);
        EXPECT_EQ(pane(), r.pane);
        // The waveforms above take what the pane and its handle leave.
        EXPECT_EQ(splitter->sizes().value(0), r.height - r.pane - (r.visible ? LogView::shown_handle_px : 0));
        EXPECT_EQ(handle_shown(), r.visible);
    }
    // Dragging the handle never changes the stored share.
    emit splitter->splitterMoved(120, 1);
    // 0.4 is the share of the last row. The signal is emitted by hand and moves nothing, so only a
    // slot that stored a share from it could change the value.
    EXPECT_FLOAT_EQ(ws->get_ui()->get_layout_set().log_share, 0.4f);
}

TEST_F(LogViewTest, SampleRowsMoveOneLogMarker)
{
    auto ws = make_workspace(kt4_demo);
    capture(*ws, 1000);
    const qint64 user = markers(*ws).add_marker(annotations::marker_ordinary);
    const qint64 trigger = markers(*ws).place_trigger_marker(300);
    panel->workspaceChanged(nullptr, ws.get());
    QSignalSpy centred(ws.get(), &Workspace::signalCenterAt);

    struct row
    {
        qint64 clicked;
        qint64 placed;
        bool modified;
    };
    // The rows build on one another: the first click places the marker, the second finds it at 40
    // already and leaves the flag clear, 5000 is limited to the last captured sample, 1000, and -1
    // leaves the marker there.
    for (const row& r : {row{40, 40, true}, row{40, 40, false}, row{700, 700, true}, row{5000, 1000, true},
                         row{-1, 1000, false}}) {
        SCOPED_TRACE(r.clicked);
        // The modified flag tells about this click only.
        std::vector<annotations::marker> all = markers(*ws).get_markers();
        for (annotations::marker& record : all)
            record.modified = false;
        markers(*ws).replace_all(all, trigger, markers(*ws).get_log_marker_id());
        panel->onSampleClicked(r.clicked);
        const auto found = log_markers(*ws);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].sample, r.placed);
        EXPECT_EQ(found[0].modified, r.modified);
        EXPECT_EQ(found[0].name, std::to_string(found[0].id));
    }
    // The view centres on the clicked sample, not on the limited one; -1
    // carries no sample and does nothing.
    ASSERT_EQ(centred.size(), 4);
    // Five clicks gave four signals: the repeated 40 centres again although the marker did not
    // move, and index 3 is the click on 5000.
    EXPECT_EQ(centred.at(3).at(0).toLongLong(), 5000);

    // Closing removes only the log marker and closes the pane.
    ws->get_ui()->set_log_visible(true);
    ASSERT_GT(pane(), 0);
    panel->onClose();
    EXPECT_TRUE(log_markers(*ws).empty());
    EXPECT_NO_THROW(markers(*ws).get_marker(user));
    EXPECT_EQ(markers(*ws).get_marker(trigger).sample, 300);
    EXPECT_FALSE(ws->get_ui()->is_log_visible());
    EXPECT_EQ(pane(), 0);
}

TEST_F(LogViewTest, SampleRowsClickedInTheTerminalReachTheMarker)
{
    auto ws = make_workspace(kt4_demo);
    capture(*ws, 1000);
    TerminalLogDocument& doc = *ws->get_ui()->get_log();
    doc.set_follow_newest(false);
    doc.append(QStringLiteral("edge"), QStringLiteral("SPI"), 123, QtDebugMsg);
    panel->workspaceChanged(nullptr, ws.get());
    show_log(*ws, true, 0.5f);
    splitter->show();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return panel->terminal().isVisible(); }));
    TerminalLog& term = panel->terminal();
    term.adjust();
    // Two cells in from the left margin and 2 px below the middle of the first line: with a line
    // height of 16 that is y = 10, inside the row.
    const QPoint at(TerminalLog::left_margin + term.cellWidth() * 2, term.lineHeight() / 2 + 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, term.viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers the press before it returns, so the marker can be read at once. No
    // release follows: the press alone places it.
    QApplication::sendEvent(term.viewport(), &press);
    const auto found = log_markers(*ws);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].sample, 123);
}

TEST_F(LogViewTest, LinksCentreTheViewOnlyWhenTheyAreNumbers)
{
    auto ws = make_workspace(kt4_demo);
    QSignalSpy centred(ws.get(), &Workspace::signalCenterAt);
    panel->onLinkClicked(QStringLiteral("12"));
    EXPECT_TRUE(centred.isEmpty());
    panel->workspaceChanged(nullptr, ws.get());
    // 12x shows that a leading number is not enough. The last link is all digits but lies above
    // 2147483647, the largest 32-bit int.
    for (const char* link : {"", "abc", "12x", "99999999999"})
        panel->onLinkClicked(QString::fromLatin1(link));
    EXPECT_TRUE(centred.isEmpty());
    panel->onLinkClicked(QStringLiteral("4321"));
    ASSERT_EQ(centred.size(), 1);
    EXPECT_EQ(centred.at(0).at(0).toLongLong(), 4321);
}

TEST_F(LogViewTest, TheChosenLevelFiltersArrivingMessagesOnly)
{
    auto ws = make_workspace(kt4_demo);
    TerminalLogDocument& doc = *ws->get_ui()->get_log();
    doc.append(QStringLiteral("before"), QStringLiteral("x"), -1, QtWarningMsg);
    panel->workspaceChanged(nullptr, ws.get());
    panel->verboseLevel().setCurrentIndex(2);
    EXPECT_EQ(panel->verboseLevel().currentText(), QStringLiteral("Error"));
    doc.append(QStringLiteral("warned"), QStringLiteral("x"), -1, QtWarningMsg);
    doc.append(QStringLiteral("info"), QStringLiteral("x"), -1, QtInfoMsg);
    EXPECT_EQ(doc.row_count(), 1);
    doc.append(QStringLiteral("failed"), QStringLiteral("x"), -1, QtCriticalMsg);
    EXPECT_EQ(doc.row_count(), 2);
    panel->verboseLevel().setCurrentIndex(0);
    // A message dropped on arrival was never stored, so going back to index 0 brings none back and
    // the count stays 2.
    EXPECT_EQ(doc.row_count(), 2);
    doc.append(QStringLiteral("info"), QStringLiteral("x"), -1, QtInfoMsg);
    EXPECT_EQ(doc.row_count(), 3);
    EXPECT_EQ(doc.row_at(0).text(), QStringLiteral("[x] before"));
    EXPECT_EQ(doc.row_at(1).text(), QStringLiteral("[x] failed"));

    // Another workspace's document keeps its own level.
    auto other = make_workspace(kt4_demo);
    panel->verboseLevel().setCurrentIndex(1);
    panel->workspaceChanged(ws.get(), other.get());
    // Switching writes no level into either document: the box still shows 1, the new document
    // keeps its 0 and the old one its 1.
    EXPECT_EQ(panel->verboseLevel().currentIndex(), 1);
    EXPECT_EQ(other->get_ui()->get_log()->verbose_level(), 0);
    EXPECT_EQ(doc.verbose_level(), 1);
}

TEST_F(LogViewTest, ACriticalMessageOpensTheClosedPane)
{
    auto ws = make_workspace(kt4_demo);
    auto other = make_workspace(kt4_demo);
    panel->workspaceChanged(nullptr, ws.get());
    ASSERT_EQ(pane(), 0);
    ws->get_ui()->get_log()->append(QStringLiteral("warned"), QStringLiteral("x"), -1, QtWarningMsg);
    EXPECT_FALSE(ws->get_ui()->is_log_visible());
    ws->get_ui()->get_log()->append(QStringLiteral("broken"), QStringLiteral("x"), -1, QtCriticalMsg);
    EXPECT_TRUE(ws->get_ui()->is_log_visible());
    EXPECT_GT(pane(), 0);

    // A workspace no longer shown opens nothing.
    panel->workspaceChanged(ws.get(), other.get());
    // The critical message above left this flag set. It is cleared first, or the checks below
    // could not tell a new opening from the old one.
    ws->get_ui()->set_log_visible(false);
    ws->get_ui()->get_log()->append(QStringLiteral("again"), QStringLiteral("x"), -1, QtFatalMsg);
    EXPECT_FALSE(ws->get_ui()->is_log_visible());
    EXPECT_EQ(pane(), 0);
}

TEST_F(LogViewTest, EachTabKeepsItsOwnPaneAndShare)
{
    auto first = make_workspace(kt4_demo);
    auto second = make_workspace(kt4_demo);
    auto third = make_workspace(kt4_demo);
    // At 1000 px the bounds are 200 and 500, so the shares 0.25 and 0.4 give 250 and 400
    // unchanged, and the pane's height tells which tab's share was used.
    splitter->resize(400, 1000);
    show_log(*first, true, 0.25f);
    show_log(*second, false, 0.4f);
    show_log(*third, true, 0.4f);
    struct step
    {
        Workspace* to;
        int pane;
    };
    Workspace* from = nullptr;
    // The first tab comes back after the third to show that its 250 returns, not the 400 shown
    // last. The null step closes the pane and leaves the terminal without a document.
    for (const step& s : {step{first.get(), 250}, step{second.get(), 0}, step{third.get(), 400},
                          step{first.get(), 250}, step{nullptr, 0}}) {
        panel->workspaceChanged(from, s.to);
        EXPECT_EQ(pane(), s.pane);
        EXPECT_EQ(panel->terminal().documents(), s.to != nullptr ? s.to->get_ui()->get_log() : nullptr);
        from = s.to;
    }
    // The pane of a workspace no longer shown does not follow its changes.
    panel->workspaceChanged(nullptr, second.get());
    first->get_ui()->set_log_visible(true);
    EXPECT_EQ(pane(), 0);
}
