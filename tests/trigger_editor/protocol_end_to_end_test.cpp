// A protocol trigger chosen in the editor reaching an emulated KT2 through
// a capture start.

#include "protocol_fixture.h"

#include "common/wait_serving_events.h"
#include "features/devices/devices_monitor.h"
#include "highlevel/workspace/message_boxes.h"
#include "hw/kt/kt_config.h"
#include "hw/simulated/kt/kt_device.h"

#include <QSignalSpy>
#include <QTest>

using namespace editor_test;
using namespace protocol_test;

namespace {

// The trigger words of a configuration frame: after its 25 bytes, F4 and
// four little-endian bytes per word.
std::vector<std::uint32_t> protocol_frame_words(const std::vector<std::uint8_t>& frame)
{
    std::vector<std::uint32_t> words;
    if (frame.size() <= 25 || frame[25] != 0xF4)
        return words;
    for (std::size_t at = 26; at + 4 <= frame.size(); at += 4)
        words.push_back(std::uint32_t(frame[at]) | std::uint32_t(frame[at + 1]) << 8 |
                        std::uint32_t(frame[at + 2]) << 16 | std::uint32_t(frame[at + 3]) << 24);
    return words;
}

class KtProtocolEndToEnd : public ProtocolTest
{
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        previous_boxes = workspace_boxes::install(
            {[](const QString&) { return false; }, [this](const QString& text) { errors << text; }});
        device = std::make_shared<sim::kt_device>(serial);
        device->plug_into(environment());
        devices_monitor::instance()->start();
        ASSERT_TRUE(test_wait::until([&] { return devices_monitor::instance()->is_connected(serial); }));
        workspace = std::make_unique<Workspace>(QString::fromStdString(serial), nullptr);
        kt::config config(hw::model_t::kt2);
        config.cap_depth = 4096;
        config.post_trig_depth = 2048;
        workspace->get_device()->set_kt_config(config);
    }
    void TearDown() override
    {
        workspace.reset();
        QCoreApplication::processEvents();
        device->pull_out_of(environment());
        test_wait::until([&] { return !devices_monitor::instance()->is_connected(serial); });
        workspace_boxes::install(previous_boxes);
        ProtocolTest::TearDown();
    }

    const std::string serial = "6403122A0047";
    std::shared_ptr<sim::kt_device> device;
    std::unique_ptr<Workspace> workspace;
    workspace_boxes::handlers previous_boxes;
    QStringList errors;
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
    QTest::keyClick(type, Qt::Key_Down);
    ASSERT_EQ(type->currentIndex(), 1);
    QTest::keyClick(type, Qt::Key_Up);
    ASSERT_EQ(type->currentText(), QStringLiteral("Start condition"));
    QSignalSpy hide(editor.get(), &VarnetWidget::onHide);
    QTest::mouseClick(editor->okButton(), Qt::LeftButton);
    ASSERT_EQ(hide.count(), 1);

    Workspace_device* ws_device = workspace->get_device();
    EXPECT_EQ(ws_device->get_trigger(0).mode.load(), vnt::mode_t::protocol);
    QSignalSpy finished(ws_device, &Workspace_device::needUpdateStatusInfo);
    workspace->start();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return finished.count() >= 1; }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(ws_device->get_trigger(0).clock.get_clk(), 100000000u);
    const auto frames = device->frames();
    const auto with_trigger = std::find_if(
        frames.begin(), frames.end(), [](const auto& frame) { return !protocol_frame_words(frame).empty(); });
    ASSERT_NE(with_trigger, frames.end());
    EXPECT_EQ(protocol_frame_words(*with_trigger),
              (std::vector<std::uint32_t>{0x800003B1u, 0x000003B0u, 0x80000332u}));
}

} // namespace
