#pragma once

// A workspace on an emulated KT2 plugged into the devices monitor, for tests
// that follow the editor's choice through a capture start to the frames the
// device receives.

#include "editor_fixture.h"

#include "common/wait_serving_events.h"
#include "features/devices/devices_monitor.h"
#include "highlevel/workspace/message_boxes.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/kt/kt_config.h"
#include "hw/simulated/kt/kt_device.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace editor_test {

// The trigger words of a configuration frame: after its 25 bytes, F4 and
// four little-endian bytes per word.
inline std::vector<std::uint32_t> frame_words(const std::vector<std::uint8_t>& frame)
{
    std::vector<std::uint32_t> words;
    if (frame.size() <= 25 || frame[25] != 0xF4)
        return words;
    for (std::size_t at = 26; at + 4 <= frame.size(); at += 4)
        words.push_back(std::uint32_t(frame[at]) | std::uint32_t(frame[at + 1]) << 8 |
                        std::uint32_t(frame[at + 2]) << 16 | std::uint32_t(frame[at + 3]) << 24);
    return words;
}

// Base is the test's own fixture; each user picks its own serial so that
// two programs never share a device.
template <class Base>
class KtWorkspaceTest : public Base
{
protected:
    explicit KtWorkspaceTest(std::string device_serial) : serial(std::move(device_serial)) {}

    void SetUp() override
    {
        Base::SetUp();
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
        Base::TearDown();
    }

    const std::string serial;
    std::shared_ptr<sim::kt_device> device;
    std::unique_ptr<Workspace> workspace;
    workspace_boxes::handlers previous_boxes;
    QStringList errors;
};

} // namespace editor_test
