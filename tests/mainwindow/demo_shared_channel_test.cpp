// Demo decoders whose demo signals share a channel, added and captured as a
// user does: the capture of a long demo ends, and the channel holds one
// script's signal whole, which the script log names.

#include "user_actions.h"
#include "wizard_actions.h"

#include "dock_helpers.h"
#include "script_log_rows.h"

#include "features/scripting/builder/builder.h"
#include "features/scripting/library.h"
#include "features/trs/iterator.h"
#include "features/trs/manager.h"
#include "features/trs/store.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "hw/rm5/config.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <stdexcept>
#include <utility>
#include <vector>

using namespace window_test;
using script_library_test::click_box_button;
using script_library_test::modal_answer;

namespace {

using transitions_t = std::vector<std::pair<std::int64_t, int>>;

// The channel's transitions before a sample.
transitions_t transitions_before(trs::store& channel, std::int64_t end)
{
    transitions_t seen;
    trs::iterator cursor(&channel);
    cursor.reset(0, 10.0, 0);
    while (cursor.has_next()) {
        const trs::tr at = cursor.next();
        if (at.sample >= end)
            break;
        seen.emplace_back(at.sample, at.level);
    }
    return seen;
}

std::size_t chunk_count(const trs::store& channel)
{
    std::size_t count = 0;
    try {
        for (;; ++count)
            channel.get_chunk_start(static_cast<std::uint32_t>(count));
    } catch (const std::out_of_range&) {
    }
    return count;
}

} // namespace

// UART on CH1 and I2C with its SDA on CH1, both as they come, then 100M
// samples of an RM5 demo: CH1's store runs to hundreds of chunks while both
// scripts build it. CH1 holds the signal of I2C (the later decoder) whole,
// I2C's SCL on CH2 beside it, and the script log says so.
TEST_F(WindowTest, DemoDecodersSharingAChannelCaptureAndTheLaterDecodersSignalStands)
{
    MainWindow& w = window();
    script::library::instance().get_scripts(true);
    auto* ws = new Workspace(rm5_demo, nullptr);
    w.tabBar().onAdd(ws);
    // The count as the sample-count list writes it.
    rm5::config_t config = ws->get_device()->get_rm5x_config();
    config.samples = 100000000;
    ws->get_device()->set_rm5x_config(config);
    ASSERT_TRUE(open_sections(w.toolsPage()));
    ASSERT_TRUE(add_decoder_with_wizard(w, QStringLiteral("uart.js")));
    ASSERT_TRUE(add_decoder_with_wizard(w, QStringLiteral("i2c.js")));
    Script_manager& scripts = ws->get_device()->get_script_manager();
    ASSERT_EQ(scripts.decoders_count(), 2);

    ASSERT_TRUE(run_demo(w, *ws));
    trs::manager& store = ws->get_device()->get_trs_manager();
    EXPECT_EQ(store.get_available_samples(), 100000000);
    trs::store& sda = *store.get_channel_store(0).transitions;
    trs::store& scl = *store.get_channel_store(1).transitions;
    EXPECT_GT(chunk_count(sda), 100u);

    // What I2C alone builds over its first million samples, at the same rate.
    vel::semaphore reference_event{1, 0};
    trs::manager reference(store.channels_count(), &reference_event);
    script::builder alone(
        script::builder::variant_t::demo, QStringLiteral("i2c.js"),
        [](const QString&, const QString&, std::int64_t, int) {}, QStringLiteral("RM5"), &reference,
        reference.get_channel_stores(), nullptr);
    alone.start(2000000, store.get_sampling_period());
    ASSERT_TRUE(alone.wait_for_completion(vel::timeout{test_wait::generous_ms, false}));
    alone.wait_worker_done();
    const std::int64_t compared = 1000000;
    const transitions_t expected_sda =
        transitions_before(*reference.get_channel_store(0).transitions, compared);
    ASSERT_GT(expected_sda.size(), 100u);
    EXPECT_EQ(transitions_before(sda, compared), expected_sda);
    EXPECT_EQ(transitions_before(scl, compared),
              transitions_before(*reference.get_channel_store(1).transitions, compared));

    const QString told = QStringLiteral("Channel 1 is built by the demo signals of UART and of I2C: it holds "
                                        "those of I2C, the later decoder");
    EXPECT_TRUE(test_wait::until_serving_events([&] { return script_log_rows(w).filter(told).size() == 1; }))
        << script_log_rows(w).join(QLatin1Char('\n')).toStdString();
    ws->get_ui()->set_log_visible(true);
    keep_window_pictures(w, QStringLiteral("demo_shared_channel"));
    ws->set_modified(false);
}
