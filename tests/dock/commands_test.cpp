/*
 * Drives the dock page's command handlers, by direct call or by mouse click, and checks the device
 * mode, the overlay editors and the section states that follow. ktIn puts one KT workspace into
 * the mode under test; a BoxAnswers object in scope then supplies the replies to the page's
 * questions and records their titles and texts. Applying overlays finishes later than the call
 * that starts it, so a test that draws again first waits until is_applying turns false.
 */
#include "checks_fixture.h"

#include "features/trs/manager.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/kt/kt_config.h"
#include "vel_widgets/sections/vel_toolbox.h"
#include "vel_widgets/sections/vel_toolbox_button.h"

#include <QTest>

#include <functional>
#include <mutex>

using namespace dock_test;

namespace {

class Commands : public ChecksTest
{
protected:
    // The test's KT (made and bound once) set to that mode.
    Workspace* ktIn(kt::opmode mode)
    {
        // Binding happens on the first call only. A test that has since bound something else, or
        // nullptr, gets the KT back from here without it being bound to the page.
        if (!ktWorkspace) {
            ktWorkspace = workspace(kt1_demo);
            bind(ktWorkspace);
        }
        Workspace* ws = ktWorkspace;
        // The whole configuration is read, changed in one field and written back, so the other
        // settings stay as they were.
        kt::config cfg = ws->get_device()->get_kt_config();
        cfg.mode = mode;
        ws->get_device()->set_kt_config(cfg);
        // Cleared after the configuration is written, so a later look at the flag tells of the
        // test's own actions and not of this setup.
        ws->set_modified(false);
        // The mode went straight to the device, so the page is told to refresh its buttons.
        probe().updateButtonState();
        return ws;
    }
    // Null at the start of each test, because googletest builds a new fixture object for every
    // TEST_F.
    Workspace* ktWorkspace = nullptr;
    static Overlay_manager& editor(Workspace* ws) { return ws->get_device()->get_trs_editor(); }
};

TEST_F(Commands, ApplyOverlayAsksOnlyACaptureKTAndAppliesWhateverTheAnswer)
{
    struct Row
    {
        kt::opmode mode;
        QString answer;
        // Number of boxes expected; with 0 the answer stays unused.
        int questions;
        kt::opmode after;
    };
    // A capture KT is asked once: No leaves it in capture, Yes moves it to gen. The gen and mixed
    // rows offer a Yes as well, so a question asked by mistake would be answered and counted.
    const Row rows[] = {
        {kt::opmode::capture, QStringLiteral("No"), 1, kt::opmode::capture},
        {kt::opmode::capture, QStringLiteral("Yes"), 1, kt::opmode::gen},
        {kt::opmode::gen, QStringLiteral("Yes"), 0, kt::opmode::gen},
        {kt::opmode::mixed, QStringLiteral("Yes"), 0, kt::opmode::mixed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << int(row.mode) << " " << row.answer.toStdString());
        Workspace* ws = ktIn(row.mode);
        checks().onGenDraw();
        // Drawing has to be on here, or the checks for a closed editor and section below would
        // pass without the apply having done anything.
        ASSERT_TRUE(editor(ws).is_enabled());
        ASSERT_TRUE(checks().overlay()->isChecked());

        BoxAnswers answers({row.answer});
        checks().onGenBuild();
        EXPECT_EQ(answers.titles.size(), row.questions);
        // Rows without a question leave the lists empty, and first() needs a list with an entry.
        if (row.questions) {
            EXPECT_EQ(answers.titles.first(), QStringLiteral("Overlay to generator"));
            EXPECT_EQ(answers.texts.first(),
                      QStringLiteral("Do you wish to set the device in generator mode ?"));
        }
        EXPECT_EQ(ws->get_device()->get_kt_config().mode, row.after);
        // Applied: editing ended and the section closed.
        EXPECT_FALSE(editor(ws).is_enabled());
        EXPECT_FALSE(checks().overlay()->isChecked());
        // Drawing again waits for the overlays to be written.
        ASSERT_TRUE(test_wait::until_serving_events([&] { return !editor(ws).is_applying(); }));
    }
}

TEST_F(Commands, OpeningTheOverlayBuildsTheEditorsAndClosingKeepsThem)
{
    Workspace* ws = ktIn(kt::opmode::gen);
    // No editors exist before the first opening, so finding some afterwards shows that the opening
    // made them.
    ASSERT_TRUE(editor(ws).get_editors().empty());
    QSignalSpy changed(ws, QOverload<bool>::of(&Workspace::signalChanged));
    checks().onSignalEditorMenuToggle(true);
    EXPECT_TRUE(editor(ws).is_enabled());
    EXPECT_FALSE(editor(ws).get_editors().empty());
    EXPECT_TRUE(checks().overlay()->isChecked());
    // The device sections stay disabled while overlays are edited; closing the section enables the
    // KT one again.
    for (Vel_widgets::Vel_toolbox* box : checks().deviceSections())
        EXPECT_FALSE(box->isEnabled());
    EXPECT_GE(changed.count(), 1);

    checks().onSignalEditorMenuToggle(false);
    EXPECT_FALSE(editor(ws).is_enabled());
    // Closing only ends the editing. Applying, in contrast, takes the editors away, as the next
    // test shows.
    EXPECT_FALSE(editor(ws).get_editors().empty());
    EXPECT_FALSE(checks().overlay()->isChecked());
    EXPECT_TRUE(probe().ktBox()->isEnabled());

    // Discard drops the overlays and closes the section.
    checks().onGenDraw();
    ASSERT_TRUE(editor(ws).is_enabled());
    checks().onGenExit();
    EXPECT_FALSE(editor(ws).is_enabled());
    EXPECT_FALSE(checks().overlay()->isChecked());
}

// "Draw overlay" right after "Apply overlay", while the overlays are still
// being written: drawing stays off rather than turning on over editors the
// writing is taking away; once written, drawing starts on fresh editors.
TEST_F(Commands, DrawingRightAfterApplyWaitsForTheOverlaysToBeWritten)
{
    Workspace* ws = ktIn(kt::opmode::gen);
    checks().onGenDraw();
    ASSERT_TRUE(editor(ws).is_enabled());
    // Puts something into the first editor, so that its size of 0 at the end proves a new editor
    // and not this one.
    editor(ws).get_editors().at(0)->set_level(trs::editor::ovtrs{10, 1}, 20);
    {
        // Holding channel 0's store mutex keeps the overlay writing from finishing, so the draw
        // request below surely arrives during it. onGenBuild must not take this mutex on the
        // calling thread, or the test would deadlock. The block has to end before the wait for
        // is_applying, which could otherwise not succeed.
        std::lock_guard<std::mutex> writing(*ws->get_device()->get_trs_manager().get_channel_store(0).mutex);
        checks().onGenBuild();
        checks().onGenDraw();
        EXPECT_FALSE(editor(ws).is_enabled());
        EXPECT_TRUE(editor(ws).get_editors().empty());
        EXPECT_FALSE(checks().overlay()->isChecked());
    }
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !editor(ws).is_applying(); }));
    checks().onGenDraw();
    EXPECT_TRUE(editor(ws).is_enabled());
    // An ASSERT, because at(0) on the next line needs an editor to be there.
    ASSERT_EQ(editor(ws).get_editors().size(), 4u);
    EXPECT_EQ(editor(ws).get_editors().at(0)->size(), 0u);
    EXPECT_TRUE(checks().overlay()->isChecked());
    checks().onGenExit();
}

TEST_F(Commands, UnlockingTheBuilderSwitchesAKTToGeneratorModeOnYesOnly)
{
    Workspace* ws = ktIn(kt::opmode::capture);
    {
        // The inner block ends the No answers before the Yes answers are set up.
        BoxAnswers no({QStringLiteral("No")});
        checks().autoUnlockSignalBuilder();
        EXPECT_EQ(no.titles, QStringList{QStringLiteral("Unlock signal builder")});
        EXPECT_EQ(no.texts, QStringList{QStringLiteral(
                                "To unlock this feature, you need to switch to Generator mode, continue ?")});
        EXPECT_EQ(ws->get_device()->get_kt_config().mode, kt::opmode::capture);
        EXPECT_FALSE(checks().builderBox()->isChecked());
    }
    BoxAnswers yes({QStringLiteral("Yes")});
    checks().autoUnlockSignalBuilder();
    EXPECT_EQ(yes.titles.size(), 1);
    EXPECT_EQ(ws->get_device()->get_kt_config().mode, kt::opmode::gen);
    EXPECT_TRUE(checks().builderBox()->isChecked());

    // Without a workspace nothing is asked.
    bind(nullptr);
    BoxAnswers none({});
    checks().autoUnlockSignalBuilder();
    // Serves pending events first, so that a box opened with a delay would still be counted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(none.titles.isEmpty());
}

// A press on a greyed control may ask to change the workspace (switch a KT
// to generator mode, resize its signals): not while an export or a file job
// reads it. Once the job ended the same press asks again.
TEST_F(Commands, PressesOnGreyedControlsAskNothingWhileAJobReadsTheWorkspace)
{
    struct Row
    {
        const char* job;
        // Called with true to begin the job's hold on the workspace and with false to end it.
        std::function<void(bool)> hold;
    };
    const Row rows[] = {
        {"export", [](bool held) { page().onLockedForExport(held); }},
        {"file job", [](bool held) { page().holdForFileJob(held); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.job);
        Workspace* ws = ktIn(kt::opmode::capture);
        // Taken before the presses, to show that neither of them resizes the signals.
        const auto samples = ws->get_device()->get_trs_manager().get_available_samples();
        row.hold(true);
        {
            // One Yes for each of the two clicks: if a box did slip through, the change would be
            // carried out, and the mode, sample count or modified checks would show it too.
            BoxAnswers yes({QStringLiteral("Yes"), QStringLiteral("Yes")});
            QTest::mouseClick(checks().builderBox()->header(), Qt::LeftButton);
            QTest::mouseClick(checks().addBuilder(), Qt::LeftButton);
            QCoreApplication::processEvents();
            EXPECT_TRUE(yes.titles.isEmpty());
            EXPECT_EQ(ws->get_device()->get_kt_config().mode, kt::opmode::capture);
            EXPECT_EQ(ws->get_device()->get_trs_manager().get_available_samples(), samples);
            EXPECT_FALSE(modified(*ws));
        }
        row.hold(false);
        // Sets capture mode again and refreshes the buttons, so the press after the hold starts
        // from the same state as the one during it.
        ktIn(kt::opmode::capture);
        BoxAnswers no({QStringLiteral("No")});
        QTest::mouseClick(checks().builderBox()->header(), Qt::LeftButton);
        EXPECT_EQ(no.titles, QStringList{QStringLiteral("Unlock signal builder")});
    }
}

TEST_F(Commands, PatternGeneratorSectionSetsAndClearsTheConfigurationFlag)
{
    Workspace* ws = workspace(vt7l_demo);
    bind(ws);
    checks().onOCIBuilderMenuToggle(true);
    EXPECT_EQ(ws->get_device()->get_vt7g_config().oci_builder_active, 1);
    checks().onOCIBuilderMenuToggle(false);
    EXPECT_EQ(ws->get_device()->get_vt7g_config().oci_builder_active, 0);
    EXPECT_FALSE(checks().patternBox()->isChecked());

    // Another family has no pattern generator.
    Workspace* other = ktIn(kt::opmode::capture);
    // ktIn has just made and bound the KT, so this toggle meets the KT and not the earlier
    // workspace; its mode must stay as set.
    checks().onOCIBuilderMenuToggle(true);
    EXPECT_EQ(other->get_device()->get_kt_config().mode, kt::opmode::capture);
}

} // namespace
