/*
 * Follows a decoder from the wizard through a capture to the stored results, once with data views
 * and once without. SetUp copies the built-in UART script into the test's library, and
 * add_uart_and_capture() then finishes the wizard and runs the capture. Decoding goes on in its
 * own thread meanwhile, so the tests poll the storages instead of reading them once.
 */
#include "wizard_fixture.h"

#include "features/scripting/decoder/builtin_scripts.h"
#include "features/views_storage/decitems/items_store.h"
#include "highlevel/workspace/demo_offer.h"
#include "vel_widgets/controls/vel_checkbox.h"

#include "common/signal_counter.h"

#include <mutex>

using namespace wizard_test;

namespace {

// The built-in UART decoder added through the wizard to a demo workspace,
// then a demo capture.
class EndToEnd : public fixture
{
protected:
    void SetUp() override
    {
        fixture::SetUp();
        // Swaps in a runner that does nothing for the length of the test; the setting outlives the
        // test object, so TearDown puts the old one back.
        previous_offer = demo_offer::install([](Workspace&) {});
        script::register_builtin_scripts();
        QFile uart(script::builtin_scripts_folder() + QStringLiteral("uart.js"));
        ASSERT_TRUE(uart.open(QIODevice::ReadOnly));
        write(QStringLiteral("uart.js"), uart.readAll());
    }
    void TearDown() override
    {
        demo_offer::install(previous_offer);
        fixture::TearDown();
    }

    void add_uart_and_capture(Workspace& ws, bool no_view_storage)
    {
        auto wizard = add_wizard(ws, QStringLiteral("uart.js"));
        // Stops on the last page, whose nextId() is -1, or when the wizard has closed and
        // currentId() is -1.
        while (wizard->currentId() != -1 && wizard->currentPage()->nextId() != -1)
            wizard->nextButton()->click();
        wizard->noViewStorageBox()->setChecked(no_view_storage);
        // Has to exist before the click, since a question about renaming would open during it.
        box_answer rename(QStringLiteral("No"));
        wizard->finishButton()->click();
        ASSERT_FALSE(wizard->isVisible());
        Workspace_device* device = ws.get_device();
        // Connected before start() so that no signal of the capture is missed.
        signal_counter done(device, &Workspace_device::needUpdateStatusInfo);
        ws.start();
        ASSERT_TRUE(test_wait::until_serving_events([&] { return done.count() >= 2; }));
    }

    // Read under the stores' lock: the decoder thread adds items meanwhile.
    static std::size_t decoded_items(Workspace& ws)
    {
        decitems::global_store& store = ws.get_device()->get_decitems_store();
        std::lock_guard<decitems::global_store> lock(store);
        std::size_t total = 0;
        for (std::size_t i = 0; i < store.store_count(); ++i)
            total += store.store_at(i).size();
        return total;
    }

    demo_offer::runner previous_offer;
};

TEST_F(EndToEnd, UartAddedThroughTheWizardFillsTheDataViews)
{
    Workspace ws(kt4_demo, nullptr);
    add_uart_and_capture(ws, false);
    Workspace_device* device = ws.get_device();
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        return device->get_hex_storage().count() > 0 && device->get_raw_storage().count() > 0 &&
               device->get_packet_storage().count() > 0;
    }));
    EXPECT_GT(decoded_items(ws), 0u);
}

TEST_F(EndToEnd, WithDataViewsDisabledOnlyTheDecodedItemsAreStored)
{
    Workspace ws(kt4_demo, nullptr);
    add_uart_and_capture(ws, true);
    Workspace_device* device = ws.get_device();
    EXPECT_TRUE(test_wait::until_serving_events([&] { return decoded_items(ws) > 0; }));
    const auto decoder = device->get_script_manager().get_decoder(0);
    // Decoded items show that the decoder ran, and its end shows that nothing more will be stored;
    // only then do the zero counts below mean that the views were skipped rather than late.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return !decoder->is_running(); }));
    EXPECT_EQ(device->get_hex_storage().count(), 0);
    EXPECT_EQ(device->get_raw_storage().count(), 0);
    EXPECT_EQ(device->get_packet_storage().count(), 0);
}

} // namespace
