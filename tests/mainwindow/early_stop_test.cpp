// A user's Stop asked at a moment soon after Start, from the same instant
// on, for the emulator of every family and for a demo: the run ends, the
// device is let go (the status bar and the button say so), no error is
// shown, and a second Start runs. A Stop that is lost while the run starts
// leaves the run waiting for its trigger and the device held.
//
// The emulators are armed and wait for a trigger that does not come; the
// demo's decoder builds its demo signals until it is stopped.

#include "window_fixture.h"

#include "common/family_captures.h"
#include "features/devices/devices_monitor.h"
#include "features/varnet/vnt_core.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/workspace/message_boxes.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_status.h"

#include <QFile>
#include <QTest>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace window_test {
namespace {

struct early_stop_case
{
    const family_captures::family* family;
    bool demo;
    int stop_after_ms;

    const char* serial() const { return demo ? family->demo_serial : family->emulator_serial; }
};

std::vector<early_stop_case> early_stop_cases()
{
    std::vector<early_stop_case> cases;
    for (const int delay_ms : {0, 10, 50, 200}) {
        for (const family_captures::family& each : family_captures::families)
            cases.push_back({&each, false, delay_ms});
        // The demo runs the same body for every family.
        cases.push_back({&family_captures::families[0], true, delay_ms});
    }
    return cases;
}

class EarlyStopTest : public WindowTest, public ::testing::WithParamInterface<early_stop_case>
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        previous_boxes_ = workspace_boxes::install({[this](const QString& text) {
                                                        shown_ << text;
                                                        return false;
                                                    },
                                                    [this](const QString& text) { shown_ << text; }});
    }

    void TearDown() override
    {
        WindowTest::TearDown();
        EXPECT_TRUE(test_wait::until_serving_events([] { return window().tabBar().closingCount() == 0; }));
        workspace_boxes::install(previous_boxes_);
        if (emulated_) {
            emulated_.reset();
            test_wait::until([] { return !devices_monitor::instance()->is_connected(GetParam().serial()); });
        }
    }

    // A decoder whose demo builder goes on until it is stopped; it decodes
    // too, so that it stays for the second run.
    void add_endless_demo_decoder(Workspace_device& device)
    {
        QFile script(settings().userScriptFolder() + QStringLiteral("endless_demo.js"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("function on_build_demo_signals() { for (;;) {} }\n"
                     "function on_decode_signals(resume) {}\n");
        script.close();
        ASSERT_NE(device.get_script_manager().add_decoder(QStringLiteral("endless_demo.js")), nullptr);
    }

    family_captures::plugged emulated_;
    QStringList shown_;

private:
    workspace_boxes::handlers previous_boxes_;
};

TEST_P(EarlyStopTest, TheRunEndsTheDeviceIsLetGoAndASecondStartRuns)
{
    const early_stop_case& c = GetParam();
    MainWindow& w = window();
    if (!c.demo) {
        emulated_ = c.family->plug(environment());
        devices_monitor::instance()->start();
        ASSERT_TRUE(test_wait::until([&] { return devices_monitor::instance()->is_connected(c.serial()); }));
    }
    auto* ws = new Workspace(QString::fromLatin1(c.serial()), nullptr);
    Workspace_device& device = *ws->get_device();
    c.family->largest(device);
    if (c.demo) {
        add_endless_demo_decoder(device);
    } else {
        device.get_trigger(0).mode = vnt::mode_t::edge_rising;
    }
    w.tabBar().onAdd(ws);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !device.has_running_job(); }));
    ButtonStartStop* button = start_button(w);
    ASSERT_NE(button, nullptr);
    const auto released = [&] {
        const unsigned code = ws->get_status()->status_code();
        return !device.has_running_job() && button->isEnabled() && !button->isChecked() &&
               (code == Workspace_Status::ready || code == Workspace_Status::demo);
    };
    ASSERT_TRUE(test_wait::until_serving_events(released));

    // Start, and Stop at the moment of the case: the window serves no
    // event in between, so the button still shows Stop.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(button->isChecked());
    std::this_thread::sleep_for(std::chrono::milliseconds(c.stop_after_ms));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(device.last_run_stopped());
    EXPECT_TRUE(test_wait::until_serving_events(released))
        << "still " << ws->get_status()->get_status_text().toStdString();

    // The device is free: a second Start runs until it is stopped.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        return device.get_dev_state() == Workspace_device::busy && button->isChecked();
    })) << "the second Start did not run: "
        << ws->get_status()->get_status_text().toStdString();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return button->isEnabled(); }));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(test_wait::until_serving_events(released))
        << "still " << ws->get_status()->get_status_text().toStdString();
    EXPECT_TRUE(shown_.isEmpty()) << shown_.join(QStringLiteral(" / ")).toStdString();
    ws->set_modified(false);
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, EarlyStopTest, ::testing::ValuesIn(early_stop_cases()),
                         [](const ::testing::TestParamInfo<early_stop_case>& info) {
                             return std::string(info.param.family->name) +
                                    (info.param.demo ? "Demo" : "Emulator") + "At" +
                                    std::to_string(info.param.stop_after_ms) + "ms";
                         });

} // namespace
} // namespace window_test
