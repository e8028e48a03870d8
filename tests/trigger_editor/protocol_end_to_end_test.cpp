// A protocol trigger chosen in the editor reaching an emulated KT2 through
// a capture start.

#include "kt_end_to_end_fixture.h"
#include "protocol_fixture.h"

#include "common/signal_counter.h"

#include <QSignalSpy>
#include <QTest>

using namespace editor_test;
using namespace protocol_test;

namespace {

// Follows a start condition from the selector in the editor to the words an emulated KT2 receives.
// The base fixture supplies the workspace, the device and the collected errors, joined here with
// the script folder of ProtocolTest. The decoder has to exist before the editor opens, and OK has
// to write slot 0 before the capture starts. The device's frames are then searched for the
// trigger.
class KtProtocolEndToEnd : public KtWorkspaceTest<ProtocolTest>
{
protected:
    KtProtocolEndToEnd() : KtWorkspaceTest("6403122A0047") {}
};

TEST_F(KtProtocolEndToEnd, I2cStartConditionChosenInTheEditorIsWhatTheDeviceReceives)
{
    add_i2c(*workspace, 0, 1); // SDA CH1, SCL CH2
    auto editor = open_editor(workspace.get(), 0);
    editor->show();
    QTest::mouseClick(mode_item(*editor, 9), Qt::LeftButton);
    ASSERT_EQ(editor->pages()->currentIndex(), 9);
    PageVarnetProtocols* page = protocol_page(*editor);
    auto* type = qobject_cast<QComboBox*>(page->form()->field(QStringLiteral("trig_type")));
    ASSERT_TRUE(type);
    // Chosen with the keyboard: away from the start condition and back.
    type->setFocus();
    // Leaving the row and coming back makes the final choice the result of key presses, not of the
    // initial state.
    QTest::keyClick(type, Qt::Key_Down);
    ASSERT_EQ(type->currentIndex(), 1);
    QTest::keyClick(type, Qt::Key_Up);
    ASSERT_EQ(type->currentText(), QStringLiteral("Start condition"));
    QSignalSpy hide(editor.get(), &VarnetWidget::onHide);
    QTest::mouseClick(editor->okButton(), Qt::LeftButton);
    ASSERT_EQ(hide.count(), 1);

    Workspace_device* ws_device = workspace->get_device();
    EXPECT_EQ(ws_device->get_trigger(0).mode.load(), vnt::mode_t::protocol);
    signal_counter finished(ws_device, &Workspace_device::needUpdateStatusInfo);
    workspace->start();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return finished.count() >= 1; }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(ws_device->get_trigger(0).clock.get_clk(), 100000000u);
    const auto frames = device->frames();
    // Frames without trigger words are passed over. The first one that has some must match in
    // number, order and value.
    const auto with_trigger = std::find_if(
        frames.begin(), frames.end(), [](const auto& frame) { return !frame_words(frame).empty(); });
    ASSERT_NE(with_trigger, frames.end());
    EXPECT_EQ(frame_words(*with_trigger),
              (std::vector<std::uint32_t>{0x800003B1u, 0x000003B0u, 0x80000332u}));
}

} // namespace
