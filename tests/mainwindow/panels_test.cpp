// The panels the window adds under and around the waveform view: the order
// in which a new current workspace reaches them, the status bar fed by the
// waveform view's cursor, and the script log pane.

#include "window_fixture.h"

#include "dock_helpers.h"

#include "highlevel/mainwindow/logview/terminallog/terminal_log_document.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QImage>

#include <string>
#include <vector>

using namespace window_test;

TEST_F(WindowTest, AWorkspaceChangeReachesWaveformViewDockDecodedDataViewLogViewInThatOrder)
{
    MainWindow& w = window();
    auto* ws = new Workspace(rm5_demo, nullptr);
    // Each panel gives itself away by something it does while it takes the
    // workspace; every probe notes which of the later panels already hold it.
    struct seen
    {
        std::string panel;
        bool tools;
        bool decoded;
        bool log;
    };
    std::vector<seen> order;
    auto note = [&](const std::string& panel) {
        for (const seen& s : order)
            if (s.panel == panel)
                return;
        order.push_back({panel, w.toolsPage().workspace() == ws, w.decodedDataView().workspace() == ws,
                         w.logView().workspace() == ws});
    };
    const QMetaObject::Connection probes[] = {
        // The waveform view hands the workspace's waveform settings to the store.
        QObject::connect(&settings(), &AppSettings::WaveformsSetChanged, ws, [&] { note("waveform view"); }),
        // The tools page announces its status texts once bound.
        QObject::connect(&w.toolsPage(), &DockPageTools::updateSignalInfo, ws, [&] { note("dock"); }),
        // The decoded-data view hands the highlighted items back to the workspace.
        QObject::connect(ws->get_ui(), &Workspace_UI::highlightDecoderItems, ws,
                         [&] { note("decoded-data view"); }),
        // A probe connected after the panels runs once all of them have reacted.
        QObject::connect(&w.tabBar(), &WorkspaceTabBar::workspaceChanged, ws,
                         [&] { note("after the panels"); }),
    };

    w.tabBar().onAdd(ws);
    for (const QMetaObject::Connection& probe : probes)
        QObject::disconnect(probe);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0].panel, "waveform view");
    EXPECT_FALSE(order[0].tools || order[0].decoded || order[0].log);
    EXPECT_EQ(order[1].panel, "dock");
    EXPECT_TRUE(order[1].tools);
    EXPECT_FALSE(order[1].decoded || order[1].log);
    EXPECT_EQ(order[2].panel, "decoded-data view");
    EXPECT_TRUE(order[2].tools && order[2].decoded);
    EXPECT_FALSE(order[2].log);
    EXPECT_EQ(order[3].panel, "after the panels");
    EXPECT_TRUE(order[3].tools && order[3].decoded && order[3].log);
    EXPECT_EQ(w.logView().terminal().documents(), ws->get_ui()->get_log());
}

TEST_F(WindowTest, TheStatusBarShowsTheWaveformViewsCursor)
{
    MainWindow& w = window();
    EXPECT_EQ(w.statusBar(), &w.mainStatusBar());
    emit w.waveformView().cursorTime(QStringLiteral("T: 1.5 ms"));
    EXPECT_EQ(w.mainStatusBar().cursorItem().time(), QStringLiteral("T: 1.5 ms"));
    WorkspacePainter::cursor_txt hint;
    hint.text = QStringLiteral("Marker 2");
    emit w.waveformView().cursorHint(hint);
    EXPECT_EQ(w.mainStatusBar().cursorItem().hint(), QStringLiteral("Marker 2"));
    ASSERT_TRUE(test_wait::until_serving_events([&] { return w.mainStatusBar().isVisible(); }));
    EXPECT_EQ(w.mainStatusBar().cursorItem().width(), (w.mainStatusBar().width() - 200) / 3);
}

TEST_F(WindowTest, TheLogPaneOpensUnderTheWaveformsAndClosesWithTheLastTab)
{
    MainWindow& w = window();
    auto* ws = new Workspace(rm5_demo, nullptr);
    w.tabBar().onAdd(ws);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return w.viewsSplitter().height() > 0; }));
    EXPECT_EQ(w.viewsSplitter().sizes().value(1, -1), 0);
    EXPECT_EQ(w.viewsSplitter().indexOf(&w.logView()), 1);

    TerminalLogDocument& doc = *ws->get_ui()->get_log();
    doc.append(QStringLiteral("Decoder started"), QStringLiteral("I2C"), 120, QtInfoMsg);
    doc.append(QStringLiteral("No acknowledge at frame 3"), QStringLiteral("I2C"), 3400, QtWarningMsg);
    doc.append(QStringLiteral("Script stopped: time-out"), QStringLiteral("I2C"), -1, QtCriticalMsg);
    // The critical message opened the pane.
    EXPECT_TRUE(ws->get_ui()->is_log_visible());
    ASSERT_TRUE(test_wait::until_serving_events([&] { return w.viewsSplitter().sizes().value(1) >= 100; }));

    const int first = Vel_widgets::Vel_color::instance()->getTheme();
    for (int theme : {first, 1 - first}) {
        if (theme != Vel_widgets::Vel_color::instance()->getTheme())
            Vel_widgets::Vel_color::instance()->setTheme(theme);
        test_wait::until_serving_events([&] { return sections_settled(w.toolsPage()); });
        const QImage image = w.grab().toImage();
        if (const QByteArray out = qgetenv("ZELVARO_RENDER_DIR"); !out.isEmpty()) {
            const QString suffix = theme == Vel_widgets::Vel_color::light_theme ? QStringLiteral("light")
                                                                                : QStringLiteral("dark");
            image.save(QString::fromLocal8Bit(out) + QStringLiteral("/mainwindow_log_%1.png").arg(suffix));
        }
    }

    EXPECT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
    EXPECT_EQ(w.logView().workspace(), nullptr);
    EXPECT_EQ(w.viewsSplitter().sizes().value(1, -1), 0);
    EXPECT_EQ(w.viewsSplitter().handleWidth(), 0);
}
