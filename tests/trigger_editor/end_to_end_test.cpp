// The editor's choice reaching an emulated KT2 through a capture start.

#include "editor_fixture.h"

#include "common/wait_serving_events.h"
#include "features/devices/devices_monitor.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetedge.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "highlevel/workspace/message_boxes.h"
#include "hw/kt/kt_config.h"
#include "hw/simulated/kt/kt_device.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_combobox.h"

#include <QSignalSpy>
#include <QTest>

using namespace editor_test;

namespace {

// The trigger words of a configuration frame: after its 25 bytes, F4 and
// four little-endian bytes per word.
std::vector<std::uint32_t> frame_words(const std::vector<std::uint8_t>& frame)
{
    std::vector<std::uint32_t> words;
    if (frame.size() <= 25 || frame[25] != 0xF4)
        return words;
    for (std::size_t at = 26; at + 4 <= frame.size(); at += 4)
        words.push_back(std::uint32_t(frame[at]) | std::uint32_t(frame[at + 1]) << 8 |
                        std::uint32_t(frame[at + 2]) << 16 | std::uint32_t(frame[at + 3]) << 24);
    return words;
}

class KtEndToEnd : public EditorTest
{
protected:
    void SetUp() override
    {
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
        EditorTest::TearDown();
    }

    const std::string serial = "6403122A0046";
    std::shared_ptr<sim::kt_device> device;
    std::unique_ptr<Workspace> workspace;
    workspace_boxes::handlers previous_boxes;
    QStringList errors;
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
    page->polarityBox()->setCurrentIndex(page->polarityBox()->findText(QStringLiteral("Rising")));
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
    const std::vector<std::uint32_t> expected = reference.steps.build_hw_steps<std::uint32_t>();
    ASSERT_FALSE(expected.empty());

    Workspace_device* ws_device = workspace->get_device();
    QSignalSpy finished(ws_device, &Workspace_device::needUpdateStatusInfo);
    workspace->start();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return finished.count() >= 1; }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(ws_device->get_trigger(0).mode.load(), vnt::mode_t::edge_rising);
    const auto frames = device->frames();
    ASSERT_FALSE(frames.empty());
    const auto with_trigger = std::find_if(frames.begin(), frames.end(),
                                           [](const auto& frame) { return !frame_words(frame).empty(); });
    ASSERT_NE(with_trigger, frames.end());
    EXPECT_EQ(frame_words(*with_trigger), expected);
}

} // namespace
