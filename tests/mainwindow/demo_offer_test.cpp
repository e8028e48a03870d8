// The demo dialog as "Start Demo" of the real window offers it, while the
// workspace's data keeps coming: the decoder it adds must not decode on the
// engine the dialog draws its settings page with.

#include "window_fixture.h"

#include "features/scripting/decoder/decoder.h"
#include "features/scripting/library.h"
#include "features/trs/manager.h"
#include "highlevel/mainwindow/demo/demo_dialog.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/workspace/demo_offer.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_status.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_messagebox.h"

#include <QTest>

using namespace window_test;
using script_library_test::click_box_button;
using script_library_test::modal_answer;

namespace {

// Toggles on channels 0 and 1 from sample `from` on, one every 7 samples.
void toggle_two_channels(trs::manager& store, std::uint64_t from, int count)
{
    for (std::uint64_t channel : {0u, 1u}) {
        trs::store& data = *store.get_channel_store(channel).transitions;
        for (int i = 0; i < count; ++i)
            data.add(from + 7u * static_cast<std::uint64_t>(i) + channel, (i + 1) & 1);
    }
}

} // namespace

TEST_F(WindowTest, TheDemoDialogAddsItsDecoderWhileCapturedDataArrives)
{
    MainWindow& w = window();
    script::library::instance().get_scripts(true);
    const demo_offer::runner before = demo_offer::install({});
    DemoDialog::install_as_demo_offer();
    settings().setEnableDemoDialog(true);

    auto* ws = new Workspace(kt4_demo, nullptr);
    w.tabBar().onAdd(ws);
    trs::manager& store = ws->get_device()->get_trs_manager();
    toggle_two_channels(store, 0, 100000);

    // Capture data arrives as the decoder is added: it starts decoding
    // before the dialog draws the decoder's settings page. The manager's
    // notifier thread sends the signal too: with a context object of this
    // thread, those calls come queued here instead of running there, and
    // one still queued when the test ends goes with the context.
    Script_manager& scripts = ws->get_device()->get_script_manager();
    std::shared_ptr<script::decoder> added;
    bool decoding = false;
    QObject here;
    const QMetaObject::Connection arriving =
        QObject::connect(&scripts, &Script_manager::script_list_changed, &here, [&] {
            if (added || scripts.decoders_count() == 0)
                return;
            added = scripts.get_decoders().back();
            script::engine& engine = added->get_engine();
            // Its run over the new data may be over before the first look.
            const std::uint64_t runs_before = engine.runs_ended();
            toggle_two_channels(store, 800000, 1000);
            decoding = test_wait::until(
                [&] { return engine.is_running() || engine.runs_ended() != runs_before; });
        });

    modal_answer<DemoDialog> offer([](DemoDialog* dialog) {
        auto* protocols = dialog->findChild<Vel_widgets::Vel_combobox*>();
        protocols->setCurrentIndex(protocols->findText(QStringLiteral("I2C")));
        for (Vel_widgets::Vel_button* button : dialog->findChildren<Vel_widgets::Vel_button*>()) {
            if (button->text() == QStringLiteral("Add this protocol"))
                QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    modal_answer<Vel_widgets::Vel_messagebox> rename(
        [](Vel_widgets::Vel_messagebox* box) { click_box_button(box, QStringLiteral("No")); });
    ButtonStartStop* start = start_button(w);
    ASSERT_NE(start, nullptr);
    QTest::mouseClick(start, Qt::LeftButton);

    EXPECT_EQ(offer.count(), 1);
    ASSERT_TRUE(added);
    EXPECT_TRUE(decoding) << "the new decoder decoded the arriving data";
    EXPECT_EQ(added->get_script_instance_name(), QStringLiteral("I2C (1,2)"));
    EXPECT_FALSE(added->restarts_are_held());
    // The demo capture follows and the decoder decodes it.
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        return ws->get_status()->status_code() == Workspace_Status::demo && !start->isChecked() &&
               start->isEnabled() && !added->is_running();
    }));
    EXPECT_EQ(scripts.decoders_count(), 1);

    QObject::disconnect(arriving);
    settings().setEnableDemoDialog(false);
    demo_offer::install(before);
}
