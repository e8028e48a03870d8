/*
 * Tests the side panel inside a horizontal splitter: its width on each page, the lock on the
 * handle, the search field, the settings bubbles and the switch between workspaces. A test binds
 * the panel with workspaceChanged(old, new) and then sets the page on the workspace, not on the
 * panel; the panel follows by changing its stacked page and the splitter's sizes. The results are
 * read back from the splitter, the header and the workspace's stored settings. The fixture gives
 * its workspace a decoder, since a workspace without one shows a placeholder instead of the
 * tables.
 */
#include "panel_fixture.h"

#include "highlevel/mainwindow/splitterview/headerviewwidget.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewsettingbubble.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewwidget.h"
#include "highlevel/mainwindow/splitterview/packetviewsettingbubble.h"
#include "highlevel/mainwindow/splitterview/packetviewwidget.h"
#include "highlevel/mainwindow/splitterview/rawviewwidget.h"
#include "highlevel/mainwindow/splitterview/splitterview.h"
#include "vel_widgets/controls/vel_searchbox.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>

using namespace panel_test;

namespace {

// The panel as the main window holds it: second widget of a horizontal
// splitter of a fixed width.
class Panel : public fixture
{
protected:
    static constexpr int W = 1000;

    void SetUp() override
    {
        fixture::SetUp();
        // Needs the base SetUp first, which writes plain.js and makes the library scan its folder
        // again.
        add_decoder(ws);
        build(W);
    }
    // Can be called again within a test to get a new, unbound panel in a splitter of another
    // width.
    void build(int width)
    {
        panel = nullptr;
        // The window owns the splitter and the splitter owns the panel, so this deletes all three.
        // Without it the assignment below would create the new window before the old one is gone.
        window.reset();
        window = std::make_unique<QWidget>();
        // Wider than the splitter, which leaves room for a test to grow the splitter to 1200.
        window->resize(1500, 600);
        // A child of a plain window, so that only the test sets its width.
        splitter = new QSplitter(Qt::Horizontal, window.get());
        splitter->addWidget(new QWidget(splitter));
        panel = new SplitterView(splitter, splitter);
        splitter->addWidget(panel);
        // The left widget takes all the extra width when the splitter grows, so the panel's width
        // does not change with it.
        splitter->setStretchFactor(0, 1);
        splitter->setStretchFactor(1, 0);
        splitter->setGeometry(0, 0, width, 500);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // The panel goes while the workspace it is bound to and the test's settings are still in
        // place.
        window.reset();
        fixture::TearDown();
    }
    int panel_width() const { return splitter->sizes().value(1); }
    // Handle 1 is the one between the two widgets; QSplitter keeps handle 0 hidden.
    bool locked() const { return !splitter->handle(1)->isEnabled() && splitter->handleWidth() == 0; }
    QString search_text() const { return panel->header()->searchBox()->text(); }

    Workspace ws{kt4_demo, nullptr};
    std::unique_ptr<QWidget> window;
    // Both pointers are owned through the window and are valid only until the next build or
    // TearDown.
    QSplitter* splitter = nullptr;
    SplitterView* panel = nullptr;
};

TEST_F(Panel, WithoutWorkspaceNothingHappens)
{
    panel->workspaceChanged(nullptr, nullptr);
    QSignalSpy closed(panel, &SplitterView::viewClosed);
    panel->setHeaderText(QStringLiteral("abc"));
    panel->onNext();
    panel->onPrev();
    // Emitting the signal directly needs no visible button. With a workspace bound, the same
    // signal closes the page and emits viewClosed once.
    emit panel->header()->closeButton()->pressed();
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(panel_width(), 0);
}

TEST_F(Panel, ClosingAnyPageStoresPageNoneAndCollapsesThePanel)
{
    panel->workspaceChanged(nullptr, &ws);
    for (auto page : {ws_splitter_page_t::packet, ws_splitter_page_t::hex, ws_splitter_page_t::raw}) {
        SCOPED_TRACE(static_cast<int>(page));
        set_page(ws, page);
        ASSERT_GT(panel_width(), 0);
        // A new spy for each page, so the count starts from zero every time.
        QSignalSpy closed(panel, &SplitterView::viewClosed);
        emit panel->header()->closeButton()->pressed();
        EXPECT_EQ(ws.get_ui()->get_splitter_page(), ws_splitter_page_t::none);
        EXPECT_EQ(splitter->sizes(), (QList<int>{W, 0}));
        EXPECT_TRUE(locked());
        EXPECT_EQ(closed.count(), 1);
    }
}

TEST_F(Panel, PageWidths)
{
    panel->workspaceChanged(nullptr, &ws);
    // The packet page is 408 px wide, plus the panel's 1-px border line.
    const int packet_width = PacketViewWidget::page_width + 1;
    set_page(ws, ws_splitter_page_t::packet);
    // A locked handle has no width, so the two sizes add up to the whole splitter: 591 + 409 =
    // 1000.
    EXPECT_EQ(splitter->sizes(), (QList<int>{W - packet_width, packet_width}));
    EXPECT_EQ(panel->packetPage()->width(), 408);
    EXPECT_TRUE(locked());
    EXPECT_EQ(panel->pages()->currentWidget(), panel->packetPage());

    set_page(ws, ws_splitter_page_t::hex);
    EXPECT_GE(panel_width(), SplitterView::hex_minimum_width);
    EXPECT_EQ(panel->pages()->currentWidget(), panel->hexPage());
    EXPECT_TRUE(locked());

    // From the packet page the raw page keeps the width; handle free.
    set_page(ws, ws_splitter_page_t::packet);
    set_page(ws, ws_splitter_page_t::raw);
    EXPECT_EQ(panel_width(), packet_width);
    EXPECT_FALSE(locked());
    // The width must also survive the layout events still pending after the page change.
    QCoreApplication::processEvents();
    EXPECT_EQ(panel_width(), packet_width);
}

TEST_F(Panel, AClosedRawPageOpensNarrowAndKeepsADraggedWidth)
{
    panel->workspaceChanged(nullptr, &ws);
    set_page(ws, ws_splitter_page_t::raw);
    // Opened from the closed state the page gets 210, not the 409 it takes over from the packet
    // page.
    EXPECT_EQ(panel_width(), 210);
    // setSizes emits no splitterMoved, so that signal does not tell the panel of this new width.
    splitter->setSizes({W - 350, 350}); // the user drags the handle
    panel->onWindowSizeChanged();
    splitter->resize(W + 200, 500);
    EXPECT_EQ(panel_width(), 350);
}

// The splitter is the panel's for every workspace: each one's raw page comes
// back at the width it had when the workspace was left, whatever the other
// showed meanwhile, and keeps it through the window's size recomputations.
TEST_F(Panel, EachWorkspaceKeepsItsRawPageWidth)
{
    Workspace other(kt4_demo, nullptr);
    add_decoder(other);
    panel->workspaceChanged(nullptr, &ws);
    set_page(ws, ws_splitter_page_t::raw);
    splitter->setSizes({W - 350, 350}); // the user drags the handle
    // Read back instead of assumed, because QSplitter may adjust the sizes asked for. The check
    // for more than 300 tells it apart from the 210 the page opens at.
    const int dragged = panel_width();
    ASSERT_GT(dragged, 300);

    panel->workspaceChanged(&ws, &other);
    // No page has been set on the other workspace, so the panel collapses.
    EXPECT_EQ(panel_width(), 0);
    panel->workspaceChanged(&other, &ws);
    EXPECT_EQ(panel_width(), dragged);
    // Repeated, since a drift of a single pixel per call would add up.
    for (int i = 0; i < 5; ++i)
        panel->onWindowSizeChanged();
    EXPECT_EQ(panel_width(), dragged);

    // The other workspace on its own raw page, at its own width.
    panel->workspaceChanged(&ws, &other);
    set_page(other, ws_splitter_page_t::raw);
    splitter->setSizes({W - 500, 500});
    const int wider = panel_width();
    panel->workspaceChanged(&other, &ws);
    EXPECT_EQ(panel_width(), dragged);
    panel->workspaceChanged(&ws, &other);
    EXPECT_EQ(panel_width(), wider);
}

TEST_F(Panel, HexPageIsNeverNarrowerThanItsMinimumUnlessTheSplitterIs)
{
    panel->workspaceChanged(nullptr, &ws);
    set_page(ws, ws_splitter_page_t::hex);
    EXPECT_GE(panel_width(), 300);
    // Back to no page, so that setting the hex page on the rebuilt panel is a change again.
    set_page(ws, ws_splitter_page_t::none);
    build(250);
    panel->workspaceChanged(nullptr, &ws);
    set_page(ws, ws_splitter_page_t::hex);
    // 250 is less than the minimum of 300, so the page takes the whole splitter and the left
    // widget gets nothing.
    EXPECT_EQ(splitter->sizes(), (QList<int>{0, 250}));
}

TEST_F(Panel, SettingsButtonOpensOnlyTheBubbleOfThePageShown)
{
    panel->workspaceChanged(nullptr, &ws);
    QPushButton* button = panel->header()->settingButton();
    struct bubble_case
    {
        ws_splitter_page_t page;
        bool packet_bubble;
        bool hex_bubble;
    } cases[] = {
        {ws_splitter_page_t::packet, true, false},
        {ws_splitter_page_t::hex, false, true},
        {ws_splitter_page_t::raw, false, false},
    };
    for (const bubble_case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.page));
        set_page(ws, c.page);
        // Hides the bubble the previous round opened, so that only this round's press counts.
        panel->packetBubble()->hide();
        panel->hexBubble()->hide();
        EXPECT_EQ(button->isVisible(), c.page != ws_splitter_page_t::raw);
        // Emitted on the raw page too, where the button is hidden; neither bubble may open there.
        emit button->pressed();
        EXPECT_EQ(panel->packetBubble()->isVisible(), c.packet_bubble);
        EXPECT_EQ(panel->hexBubble()->isVisible(), c.hex_bubble);
    }
}

// A theme change while the packet page shows: the raw page and the hex
// settings bubble, hidden then, are in the new theme when they show.
TEST_F(Panel, APageOrBubbleHiddenAtAThemeChangeShowsInTheNewTheme)
{
    using Vel_widgets::Vel_color;
    panel->workspaceChanged(nullptr, &ws);
    set_page(ws, ws_splitter_page_t::packet);
    ASSERT_FALSE(panel->rawPage()->isVisible());
    ASSERT_FALSE(panel->hexBubble()->isVisible());
    // The themes are numbered 0 and 1, so this switches to the other one.
    Vel_color::instance()->setTheme(1 - Vel_color::instance()->getTheme());
    panel->themeChanged();
    const QString background = Vel_color::getColor(Vel_color::Role::Background).name();
    // The visible page is restyled at once; the hidden ones are checked only after they show.
    EXPECT_TRUE(panel->packetPage()->styleSheet().contains(background));

    set_page(ws, ws_splitter_page_t::raw);
    ASSERT_TRUE(panel->rawPage()->isVisible());
    EXPECT_TRUE(panel->rawPage()->styleSheet().contains(background));
    set_page(ws, ws_splitter_page_t::hex);
    emit panel->header()->settingButton()->pressed();
    ASSERT_TRUE(panel->hexBubble()->isVisible());
    EXPECT_TRUE(panel->hexBubble()->styleSheet().contains(background));
    panel->hexBubble()->hide();
}

TEST_F(Panel, SearchFieldShowsAndRoutesThePageText)
{
    // Stored before the panel is bound, so the field has to take its text from the workspace's
    // settings.
    HexViewSet hex = ws.get_views()->get_hex_settings();
    hex.ascii_search_text = QStringLiteral("Z");
    ws.get_views()->set_hex_settings(hex);
    PacketViewSet packet = ws.get_views()->get_packet_settings();
    packet.text = QStringLiteral("uart");
    ws.get_views()->set_packet_settings(packet);
    panel->workspaceChanged(nullptr, &ws);

    set_page(ws, ws_splitter_page_t::hex);
    // ASCII text appears in quotes and hex digits without them, which tells the two kinds of
    // search apart in one field.
    EXPECT_EQ(search_text(), QStringLiteral("\"Z\""));
    hex.ascii_search_text.clear();
    hex.hex_search_text = QStringLiteral("5A");
    ws.get_views()->set_hex_settings(hex);
    // Leaving the hex page and coming back makes the field read the settings changed above.
    set_page(ws, ws_splitter_page_t::packet);
    EXPECT_EQ(search_text(), QStringLiteral("uart"));
    set_page(ws, ws_splitter_page_t::hex);
    EXPECT_EQ(search_text(), QStringLiteral("5A"));

    // Typing goes to the page shown only.
    set_page(ws, ws_splitter_page_t::raw);
    panel->setHeaderText(QStringLiteral("frame"));
    EXPECT_EQ(ws.get_views()->get_raw_settings().text, QStringLiteral("frame"));
    EXPECT_EQ(ws.get_views()->get_packet_settings().text, QStringLiteral("uart"));
    EXPECT_EQ(ws.get_views()->get_hex_settings().hex_search_text, QStringLiteral("5A"));
}

TEST_F(Panel, PreviousAndNextOnlyActOnTheHexPage)
{
    add_bytes(ws, 50);
    ASSERT_TRUE(rows_reach(ws.get_views()->get_hex_model(), 50));
    panel->workspaceChanged(nullptr, &ws);
    set_page(ws, ws_splitter_page_t::hex);
    // A single digit matches as a high digit, so bytes 0x00 to 0x0f all match. The search runs
    // before the spy exists and is not counted.
    panel->setHeaderText(QStringLiteral("0"));
    QSignalSpy enabled(panel->hexPage(), &HexViewWidget::enableButton);
    panel->onNext();
    EXPECT_EQ(enabled.count(), 1);
    set_page(ws, ws_splitter_page_t::packet);
    panel->onNext();
    panel->onPrev();
    EXPECT_EQ(enabled.count(), 1);
}

TEST_F(Panel, SwitchingWorkspacesHighlightsTheNewOnesItemsAgain)
{
    Workspace other(kt4_demo, nullptr);
    light_packet_t item;
    item.id = 2;
    item.start_sample = 100;
    item.end_sample = 200;
    // Set before the spy is created, so the one signal counted comes from the switch itself.
    other.get_ui()->set_layout_list({item});
    panel->workspaceChanged(nullptr, &ws);
    QSignalSpy highlighted(other.get_ui(), &Workspace_UI::highlightDecoderItems);
    panel->workspaceChanged(&ws, &other);
    ASSERT_EQ(highlighted.count(), 1);
    const auto list = highlighted.at(0).at(0).value<QList<light_packet_t>>();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.at(0).start_sample, 100);
    // The old workspace's page changes reach the panel no more.
    set_page(ws, ws_splitter_page_t::packet);
    EXPECT_EQ(panel_width(), 0);
}

TEST_F(Panel, ThePlaceholderFollowsTheDecoderList)
{
    Workspace bare(kt4_demo, nullptr);
    panel->workspaceChanged(nullptr, &bare);
    set_page(bare, ws_splitter_page_t::raw);
    EXPECT_EQ(panel->rawPage()->pages()->currentWidget(), panel->rawPage()->noDecoderPage());
    // The page is already showing when the decoder arrives, so the table has to replace the
    // placeholder without another page change.
    add_decoder(bare);
    EXPECT_TRUE(test_wait::until_serving_events(
        [&] { return panel->rawPage()->pages()->currentWidget() == panel->rawPage()->dataTable(); }));
}

} // namespace
