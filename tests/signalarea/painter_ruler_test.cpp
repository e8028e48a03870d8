// The time ruler in state mode (an external sample clock) and with Alt held.

#include "painter_fixture.h"

#include "highlevel/workspace/family_vt7g.h"

#include <QTest>

using namespace painter_test;

namespace {

TEST(RulerLabels, MinorTicksCarryTheUnitOfTheirStep)
{
    struct row
    {
        bool state_mode;
        int idx;
        qint64 k;
        double step;
        const char* label;
    };
    // A label counts from the last multiple of ten steps: k = 12 at 1e-7 s reads +0.2 µs, not +1.2
    // µs. Seconds have no larger unit, so four steps of 1e3 read +4000 s.
    const row rows[] = {
        {false, 0, 3, 1e-9, "+3 ns"},
        {false, 2, 1, 1e-7, "+0.1 \u00b5s"},
        {false, 2, 12, 1e-7, "+0.2 \u00b5s"},
        {false, 12, 4, 1e3, "+4000 s"},
        {true, 0, 3, 1, "+3 Sa"},
        {true, 1, 3, 10, "+30 Sa"},
        {true, 2, 5, 100, "+0.5 kSa"},
        {true, 5, 2, 1e5, "+0.2 MSa"},
        {true, 9, 2, 1e9, "+2 GSa"},
        {true, 13, 2, 1e13, "+20 TSa"},
        {true, 14, 2, 1e14, "+0.2 PSa"},
        {true, 18, 2, 1e18, "+2e+18 PSa"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(WorkspacePainter::minorTickLabel(r.state_mode, r.idx, r.k, r.step),
                  QString::fromUtf8(r.label))
            << r.state_mode << " " << r.idx;
    }
}

// State mode: a VT7G capture on its external clock, 2 px per sample, so one
// step of 100 samples spans 200 px and tick k lies at x = 140 + 200 k.
class RulerStateMode : public PainterFixture
{
protected:
    void SetUp() override
    {
        PainterFixture::SetUp();
        // The fixture's view goes before its workspace is replaced, so no view exists while the
        // workspace and its capture change. A new one is made below and then bound.
        view.reset();
        workspace = std::make_unique<Workspace>(QStringLiteral("6405732A0001"), nullptr);
        vt7g::config config = workspace->get_device()->get_vt7g_capture_config();
        config.master_group().state_clk_mode = vt7g::state_clk_mode_t::rising;
        // The cast is unchecked, so the device must be of the VT7G family. The edited config is a
        // copy and counts only once it is set here.
        static_cast<workspace_family::vt7g_part&>(workspace->get_device()->family())
            .set_capture_config(config);
        transitions().reset(-1.0, trs::manager::all_channels);
        start_all_low();
        end_all(1000);
        view = std::make_unique<WorkspacePainter>(nullptr);
        view->resize(view_width, view_height);
        view->show();
        bind(10, 2.0);
    }

    void TearDown() override
    {
        // A failed ASSERT can leave the test between press and release. Releasing Alt here, while
        // the view still exists, keeps it from staying held for later tests.
        QTest::keyRelease(view.get(), Qt::Key_Alt, Qt::NoModifier);
        PainterFixture::TearDown();
    }
};

TEST_F(RulerStateMode, TicksSnapToTheirSampleAndAltSuspendsTheSnap)
{
    ASSERT_TRUE(workspace->get_device()->get_external_clock_mode());
    point_at(340, 300); // tick 1
    render();
    EXPECT_EQ(view->edit_snap(), 100);
    point_at(540, 300); // tick 2
    render();
    EXPECT_EQ(view->edit_snap(), 200);
    point_at(380, 300); // subdivision 2 of tick 1
    render();
    // x = 380 lies 40 px past tick 1, which is 20 samples at 2 px each: 100 + 20 = 120.
    EXPECT_EQ(view->edit_snap(), 120);

    QTest::keyPress(view.get(), Qt::Key_Alt, Qt::AltModifier);
    // Without this check, a platform that ignores the simulated press would fail the next
    // expectation for the wrong reason.
    ASSERT_TRUE(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
    render();
    EXPECT_EQ(view->edit_snap(), -1) << "Alt held";
    QTest::keyRelease(view.get(), Qt::Key_Alt, Qt::NoModifier);
    render();
    EXPECT_EQ(view->edit_snap(), 120) << "the first paint after Alt is released";
}

} // namespace
