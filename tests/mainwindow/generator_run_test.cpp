// A KT demo switched to generator mode by the user, with a signal built for
// one of its outputs: Start plays what was built (the run goes on until
// Stop), and the built signals are still there afterwards, ready for the
// next run.

#include "user_actions.h"

#include "dock_helpers.h"

#include "common/wait_serving_events.h"
#include "features/scripting/builder/builder.h"
#include "features/trs/iterator.h"
#include "features/trs/manager.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "highlevel/scripts/wizard/builder/addscriptbuilderwizzard.h"
#include "highlevel/scripts/wizard/builder/addscriptbuilderwizzardpagelist.h"
#include "highlevel/scripts/wizard/builder/addscriptbuilderwizzardpagescriptgui.h"
#include "highlevel/scripts/wizard/common/scriptconfigform.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_status.h"
#include "hw/kt/kt_config.h"
#include "script_library/modal_helper.h"
#include "scripts_wizard/choose_script.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_toolbutton.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <vector>

using namespace window_test;
using script_library_test::click_box_button;
using script_library_test::modal_answer;

namespace {

// Every transition of every channel, and each channel's end: what a run
// must leave as it was.
struct store_picture
{
    std::vector<std::vector<std::pair<qint64, int>>> channels;
    std::vector<qint64> ends;
    // Vectors compare element by element, so one edge moved by a single sample, one level flipped
    // or one end shifted makes two pictures differ.
    bool operator==(const store_picture& other) const
    {
        return channels == other.channels && ends == other.ends;
    }
};

store_picture picture_of(trs::manager& store)
{
    store_picture picture;
    for (std::uint64_t channel = 0; channel < store.channels_count(); ++channel) {
        trs::channel_store_t writer = store.get_channel_store(channel);
        // Held for one channel's walk and let go at the end of each turn, so channels are copied
        // one after another, not all at one instant. The lock is declared after the writer and so
        // is released before the writer goes.
        std::lock_guard<std::mutex> lock(*writer.mutex);
        trs::iterator it(writer.transitions);
        std::vector<std::pair<qint64, int>> transitions;
        while (it.has_next()) {
            const trs::tr t = it.next();
            transitions.emplace_back(t.sample, t.level);
        }
        // A channel without transitions still adds its empty list, which keeps the index in the
        // picture equal to the channel number; channels.at(2) below relies on that.
        picture.channels.push_back(transitions);
        picture.ends.push_back(writer.transitions->get_last_sample());
    }
    return picture;
}

} // namespace

TEST_F(WindowTest, AKtGeneratorRunPlaysTheBuiltSignalsAndKeepsThem)
{
    MainWindow& w = window();
    Workspace* ws = captured_demo(w, kt4_demo);
    ASSERT_NE(ws, nullptr);
    Workspace_device& device = *ws->get_device();
    trs::manager& store = device.get_trs_manager();

    // The greyed "Signal builder" header offers generator mode: Yes.
    {
        // Set up before the click, because the box has to be answered while the click is still
        // being handled: the count is checked straight after it.
        modal_answer<QMessageBox> yes([](QMessageBox* box) { click_box_button(box, QStringLiteral("Yes")); });
        ASSERT_TRUE(click_section(w, QStringLiteral("Signal builder")));
        ASSERT_EQ(yes.count(), 1);
    }
    ASSERT_EQ(device.get_kt_config().mode, kt::opmode::gen);
    QAbstractButton* add = nullptr;
    // The button is looked up again on each turn, so the wait covers both its appearing and its
    // becoming enabled.
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        add = tools_control<QAbstractButton>(w, QStringLiteral("Add builder"));
        return add != nullptr && add->isEnabled();
    }));

    // "Add builder": the shipped UART generator on CH3.
    QTest::mouseClick(add, Qt::LeftButton);
    AddScriptBuilderWizzard* wizard = nullptr;
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        wizard = qobject_cast<AddScriptBuilderWizzard*>(QApplication::activeModalWidget());
        return wizard != nullptr;
    }));
    ASSERT_TRUE(wizard_test::choose_script(wizard->listPage()->list(), QStringLiteral("uart_generator.js")));
    wizard->nextButton()->click();
    ASSERT_EQ(wizard->settingPages().size(), 1);
    auto* channel =
        qobject_cast<ComboBoxChannels*>(wizard->settingPages().first()->form()->field(QStringLiteral("ch")));
    ASSERT_NE(channel, nullptr);
    // Channels count from 0 here: 2 is CH3, the same 2 expected among the touched channels and
    // read from the picture.
    channel->setCurrentChannel(2);
    // Turns null when the wizard is destroyed, which the plain pointer would not show.
    QPointer<AddScriptBuilderWizzard> closing(wizard);
    QTest::mouseClick(wizard->finishButton(), Qt::LeftButton);
    // Closed, it goes as the event loop deletes it (its pages hold the builder).
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        // Deferred deletions may stay queued while a test serves events itself, so they are
        // delivered by hand on each turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return closing.isNull();
    }));
    Script_manager& scripts = device.get_script_manager();
    ASSERT_EQ(scripts.builders_count(), 1);
    const std::shared_ptr<script::builder> builder = scripts.get_builder(0);
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        // Idle alone would not prove that the script ran; the touched channel shows that it did,
        // and on CH3 only.
        return builder->get_status() == script::status::idle &&
               builder->get_touched_channels() == std::vector<std::uint8_t>{2};
    }));
    const store_picture built = picture_of(store);
    // Stops the test on a nearly empty channel (100 transitions fail, 101 pass), since comparing
    // empty pictures later would prove nothing.
    ASSERT_GT(built.channels.at(2).size(), 100u) << "the UART frames on CH3";
    const qint64 pattern = static_cast<qint64>(device.get_kt_config().gen_depth);
    ASSERT_EQ(store.get_available_samples(), pattern);

    // Start: the pattern plays until Stop.
    ButtonStartStop* button = start_button(w);
    ASSERT_NE(button, nullptr);
    // The same button starts and stops, so it must be enabled and unchecked for this click to mean
    // Start.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return button->isEnabled() && !button->isChecked(); }));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        return ws->get_status()->status_code() == Workspace_Status::generating && button->isChecked() &&
               button->isEnabled();
    }));
    // An expectation, not an assertion: on a mismatch the test still goes on to press Stop.
    EXPECT_TRUE(picture_of(store) == built) << "the signals changed while they played";
    QTest::mouseClick(button, Qt::LeftButton);
    // Stopping takes a while; the store is compared again only once the job has ended and the
    // status is back to demo.
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        return ws->get_status()->status_code() == Workspace_Status::demo && !device.has_running_job() &&
               !button->isChecked();
    }));

    // The built signals stay, and nothing stands in the way of the next run.
    EXPECT_TRUE(picture_of(store) == built) << "the run changed the built signals";
    // Compared with the depth read before the run, so samples added or dropped by playing would
    // show.
    EXPECT_EQ(store.get_available_samples(), pattern);
    EXPECT_TRUE(test_wait::until_serving_events([&] { return button->isEnabled(); }));
    EXPECT_FALSE(warning_shown(w, QStringLiteral("Memory incoherence")));
    EXPECT_TRUE(add->isEnabled());
    keep_window_pictures(w, QStringLiteral("kt_generator_after_run"));
    ws->set_modified(false);
}
