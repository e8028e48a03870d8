// The editor's choice reaching an emulated KT2 through a capture start.

#include "editor_fixture.h"
#include "kt_end_to_end_fixture.h"
#include "steps_area_actions.h"

#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetedge.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetmultistep.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_checkbox.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepsdata.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepslistwidget.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepswidget.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepwidget.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/custom/veltimeedit.h"

#include "common/signal_counter.h"

#include <QSignalSpy>
#include <QTest>

using namespace editor_test;

namespace {

// Follows a choice made by mouse in the editor down to the trigger words a simulated KT2 receives.
// Both tests press OK, which puts the trigger into slot 0 of the workspace, and then start a
// capture, which sends configuration frames. The first frame for which frame_words is not empty is
// compared with the expected words. The base fixture provides the device and the workspace and
// gathers message box texts in errors, so a start that fails shows its reason. OK has to come
// before start(), as the capture uses what the slot holds.
class KtEndToEnd : public KtWorkspaceTest<EditorTest>
{
protected:
    KtEndToEnd() : KtWorkspaceTest("6403122A0046") {}
};

TEST_F(KtEndToEnd, EdgeChosenInTheEditorIsWhatTheDeviceReceives)
{
    auto editor = open_editor(workspace.get(), 0);
    editor->show();
    QTest::mouseClick(mode_item(*editor, 1), Qt::LeftButton);
    ASSERT_EQ(editor->pages()->currentIndex(), 1);
    PageVarnetEdge* page = editor->edgePage();
    page->channelBox()->setCurrentChannel(0); // CH1
    ASSERT_TRUE(page->channelBox()->currentText().startsWith(QStringLiteral("CH 1")));
    // The entry is found by its text, so its position in the box does not matter; findText gives
    // -1 when no entry has that text.
    page->polarityBox()->setCurrentIndex(page->polarityBox()->findText(QStringLiteral("Rising")));
    // The spy is attached before the click, since an emission made during the click would
    // otherwise go uncounted.
    QSignalSpy hide(editor.get(), &VarnetWidget::onHide);
    QTest::mouseClick(editor->okButton(), Qt::LeftButton);
    ASSERT_EQ(hide.count(), 1);

    // The words the trigger builder makes of that one step in mode 1.
    vnt_core reference(hw::model_t::kt2);
    vnt::step_t step;
    step.t_max = 1.0;
    step.conditions[0] = vnt::cond::rising;
    reference.steps.append(step);
    reference.mode = vnt::mode_t::edge_rising;
    // The expected words come from the builder itself, so this test checks that the choice arrives
    // unchanged, not how it is encoded; the sequence test compares literal words.
    const std::vector<std::uint32_t> expected = reference.steps.build_hw_steps<std::uint32_t>();
    // The search below picks a frame that has words, so an empty expectation could not match it.
    ASSERT_FALSE(expected.empty());

    Workspace_device* ws_device = workspace->get_device();
    // Connected before start(), so that a notification sent during the call is counted as well.
    signal_counter finished(ws_device, &Workspace_device::needUpdateStatusInfo);
    workspace->start();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return finished.count() >= 1; }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(ws_device->get_trigger(0).mode.load(), vnt::mode_t::edge_rising);
    const auto frames = device->frames();
    ASSERT_FALSE(frames.empty());
    // A frame may carry no trigger words: frame_words gives an empty list for 25 bytes or fewer,
    // or when byte 25 is not F4.
    const auto with_trigger = std::find_if(frames.begin(), frames.end(),
                                           [](const auto& frame) { return !frame_words(frame).empty(); });
    ASSERT_NE(with_trigger, frames.end());
    EXPECT_EQ(frame_words(*with_trigger), expected);
}

TEST_F(KtEndToEnd, SequenceBuiltInTheEditorIsWhatTheDeviceReceives)
{
    auto editor = open_editor(workspace.get(), 0);
    editor->show();
    QTest::mouseClick(mode_item(*editor, 4), Qt::LeftButton);
    ASSERT_EQ(mode_item(*editor, 4)->text(), QStringLiteral("Sequence Trigger"));
    ASSERT_EQ(editor->pages()->currentIndex(), 4);
    // Lets the newly shown page settle before its columns are clicked at positions computed from
    // their geometry.
    QApplication::processEvents();
    VarnetStepsWidget* area = editor->multiStepPage()->stepsArea();
    VarnetStepsListWidget* list = area->list();
    VarnetStepsData* data = area->model();
    // Rows are looked up by channel number, and the asserts below stop the test before a negative
    // row could be clicked.
    const int ch1 = row_of(data, 0);
    const int ch2 = row_of(data, 1);
    ASSERT_GE(ch1, 0);
    ASSERT_GE(ch2, 0);

    // [rising CH1]: the plus, then three clicks (high, low, rising).
    ASSERT_EQ(list->count(), 1);
    QTest::mouseClick(list->column(0), Qt::LeftButton, {}, list->column(0)->plusZone().center());
    click_cell(list->column(0), ch1, 3);
    // [falling CH2]: a new step after it, then four clicks.
    step_menu_entry(list->column(0), QStringLiteral("Add step after"));
    // The list holds one column more than there are steps, the add column at its end: two steps
    // give 3, and the delay added below gives 4.
    ASSERT_EQ(list->count(), 3);
    click_cell(list->column(1), ch2, 4);
    // The time constraint between them, typed in.
    step_menu_entry(list->column(0), QStringLiteral("Add times constraint after"));
    ASSERT_EQ(list->count(), 4);
    // Inserted after column 0, the delay takes index 1 and moves the falling step from 1 to 2.
    VarnetStepWidget* delay = list->column(1);
    ASSERT_TRUE(delay->minEdit()->isVisible());
    ASSERT_TRUE(delay->minCheck()->isChecked());
    ASSERT_TRUE(delay->maxCheck()->isChecked());
    type_time(delay->minEdit(), QStringLiteral("10 us"));
    type_time(delay->maxEdit(), QStringLiteral("20 us"));
    ASSERT_TRUE(editor->okButton()->isEnabled());

    QSignalSpy hide(editor.get(), &VarnetWidget::onHide);
    QTest::mouseClick(editor->okButton(), Qt::LeftButton);
    ASSERT_EQ(hide.count(), 1);

    Workspace_device* ws_device = workspace->get_device();
    vnt_core& trigger = ws_device->get_trigger(0);
    EXPECT_EQ(trigger.mode.load(), vnt::mode_t::sequence);
    // The slot stores the number of the mode, which is not the index of its page: 5 here, while
    // the list item and the page are at 4.
    EXPECT_EQ(ws_device->get_trigger_set(0).mode, 5);
    ASSERT_EQ(trigger.steps.size(), 3u);
    vnt::step_t rising;
    rising.conditions[0] = vnt::cond::rising;
    vnt::step_t between;
    between.is_delay = true;
    between.no_min = false;
    between.no_max = false;
    // The float nearest to 1e-5, widened to double, differs from the double 1e-5, so the exact
    // comparisons below need the same detour.
    between.t_min = static_cast<double>(1e-5f);
    between.t_max = static_cast<double>(2e-5f);
    vnt::step_t falling;
    falling.conditions[1] = vnt::cond::falling;
    expect_same_step(trigger.steps.get_step(0), rising);
    expect_same_step(trigger.steps.get_step(1), between);
    expect_same_step(trigger.steps.get_step(2), falling);
    // The times went through single precision on their way in.
    EXPECT_EQ(trigger.steps.get_step(1).t_min, static_cast<double>(1e-5f));
    EXPECT_EQ(trigger.steps.get_step(1).t_max, static_cast<double>(2e-5f));

    signal_counter finished(ws_device, &Workspace_device::needUpdateStatusInfo);
    workspace->start();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return finished.count() >= 1; }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(trigger.clock.get_clk(), 25000000u);
    const auto frames = device->frames();
    const auto with_trigger = std::find_if(frames.begin(), frames.end(),
                                           [](const auto& frame) { return !frame_words(frame).empty(); });
    ASSERT_NE(with_trigger, frames.end());
    EXPECT_EQ(frame_words(*with_trigger),
              (std::vector<std::uint32_t>{0x800003B0u, 0x000003B1u, 0x3E83EB40u}));
    // The frame's trigger clock field: bit 3 of byte 1, then bytes 4 and 5.
    const std::uint32_t code = kt::config::clock_code(25000000);
    const std::vector<std::uint8_t>& frame = *with_trigger;
    // Bit 0 of the code and its upper 16 bits are compared; bits 1 to 15 are not looked at.
    EXPECT_EQ((frame[1] >> 3) & 1u, code & 1u);
    EXPECT_EQ(std::uint32_t(frame[4]) | std::uint32_t(frame[5]) << 8, code >> 16);
}

} // namespace
