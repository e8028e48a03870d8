// The view's links to the decoded-data views: the splitter page each link
// shows and the filter text it sends, and the annotation show/hide toggle.

#include "painter_fixture.h"

#include <QSignalSpy>

#include <vector>

namespace painter_test {
namespace {

// A 10 ns capture of 5000 samples on every channel.
class PainterLinks : public PainterFixture
{
protected:
    void SetUp() override
    {
        PainterFixture::SetUp();
        transitions().reset(1e-8, trs::manager::all_channels);
        start_all_low();
        end_all(5000);
    }

    // Binds the view at 2 px per sample with this offset and a trace area
    // 3999 pixels wide, and paints it once: the visible range runs from
    // -offset / 2 to (3999 - offset) / 2.
    void show_span(qint64 offset)
    {
        bind(offset, 2.0);
        render();
        view->resize(view->legend_width() + 3999, 300);
        render();
        ASSERT_EQ(view->geometry().offset, offset);
        ASSERT_EQ(view->geometry().scale, 2.0);
    }

    ws_splitter_page_t page() { return workspace->get_ui()->get_splitter_page(); }
};

using Slot = void (WorkspacePainter::*)();

TEST_F(PainterLinks, EachLinkShowsItsViewAndSendsItsFilter)
{
    // Visible samples 1000.5 to 3000 at 10 ns; the menu was opened on marker 3.
    show_span(-2001);
    view->setMenuTarget(3, -1, WorkspacePainter::no_id);
    const QString span = QStringLiteral("[ 0.000010005 ; 0.000030000 ]");
    struct Row
    {
        const char* name;
        Slot slot;
        ws_splitter_page_t page;
        QString filter;
    };
    const std::vector<Row> rows{
        {"onShowInPV", &WorkspacePainter::onShowInPV, ws_splitter_page_t::packet, span},
        {"onShowInRV", &WorkspacePainter::onShowInRV, ws_splitter_page_t::raw, span},
        {"onShowInPV_aftermarker", &WorkspacePainter::onShowInPV_aftermarker, ws_splitter_page_t::packet,
         QStringLiteral("[ M3 ; end ]")},
        {"onShowInPV_beforemarker", &WorkspacePainter::onShowInPV_beforemarker, ws_splitter_page_t::packet,
         QStringLiteral("[ start ; M3 ]")},
        {"onShowInRV_aftermarker", &WorkspacePainter::onShowInRV_aftermarker, ws_splitter_page_t::raw,
         QStringLiteral("[ M3 ; end ]")},
        {"onShowInRV_beforemarker", &WorkspacePainter::onShowInRV_beforemarker, ws_splitter_page_t::raw,
         QStringLiteral("[ start ; M3 ]")},
    };
    for (const Row& row : rows) {
        // From the hex view, so that every link must change the page.
        workspace->get_ui()->setSplitter(ws_splitter_page_t::hex);
        QSignalSpy pages(workspace->get_ui(), &Workspace_UI::splitterPageChanged);
        QSignalSpy filters(view.get(), &WorkspacePainter::decItemClicked);
        (view.get()->*row.slot)();
        EXPECT_EQ(page(), row.page) << row.name;
        ASSERT_EQ(pages.count(), 1) << row.name << ": the change is announced";
        ASSERT_EQ(filters.count(), 1) << row.name;
        EXPECT_EQ(filters.front().front().toString(), row.filter) << row.name;
    }
}

TEST_F(PainterLinks, SpanIsNotClampedToTheCapture)
{
    // Scrolled as far left as the view goes: samples -5 to 1994.5.
    show_span(10);
    QSignalSpy filters(view.get(), &WorkspacePainter::decItemClicked);
    view->onShowInPV();
    ASSERT_EQ(filters.count(), 1);
    EXPECT_EQ(filters.front().front().toString(), QStringLiteral("[ -0.000000050 ; 0.000019945 ]"));
}

TEST_F(PainterLinks, HexLinkAndUnboundViewChangeNothing)
{
    show_span(-2001);
    workspace->get_ui()->setSplitter(ws_splitter_page_t::raw);
    view->setMenuTarget(3, -1, WorkspacePainter::no_id);
    QSignalSpy filters(view.get(), &WorkspacePainter::decItemClicked);
    view->onShowInHV();
    EXPECT_EQ(page(), ws_splitter_page_t::raw);
    EXPECT_EQ(view->mode(), 0);

    // Without a workspace or without a marker under the menu the links do nothing.
    view->setMenuTarget(-1, -1, WorkspacePainter::no_id);
    view->onShowInPV_aftermarker();
    view->onShowInRV_beforemarker();
    EXPECT_EQ(page(), ws_splitter_page_t::raw);
    view->workspaceChanged(workspace.get(), nullptr);
    view->setMenuTarget(3, -1, WorkspacePainter::no_id);
    for (const Slot slot : {&WorkspacePainter::onShowInPV, &WorkspacePainter::onShowInRV_aftermarker,
                            &WorkspacePainter::onAnnotationShowHide}) {
        (view.get()->*slot)();
    }
    EXPECT_EQ(filters.count(), 0);
    EXPECT_EQ(page(), ws_splitter_page_t::raw);
}

TEST_F(PainterLinks, AnnotationToggleFlipsBetweenShownAndHidden)
{
    show_span(-2001);
    Workspace_UI* ui = workspace->get_ui();
    ui->set_annotation_mode(true);
    for (const bool expected : {false, true, false}) {
        view->onAnnotationShowHide();
        EXPECT_EQ(ui->get_annotation_mode(), expected);
    }
}

} // namespace
} // namespace painter_test
