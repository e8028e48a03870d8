// Trigger times typed into the editor of an emulated PE6: one its engine
// can count is applied and captured, a longer one is refused on the page
// where it is typed, with the reason.

#include "editor_fixture.h"
#include "steps_area_actions.h"

#include "common/log_capture.h"
#include "common/signal_counter.h"
#include "common/wait_serving_events.h"
#include "features/devices/devices_monitor.h"
#include "global/textformat/textformat.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetmultistep.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetpulse.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepslistwidget.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepswidget.h"
#include "highlevel/workspace/message_boxes.h"
#include "hw/fpga_commands.h"
#include "hw/pe6/config.h"
#include "hw/simulated/d2xx_sim_device.h"
#include "hw/simulated/known_signal.h"
#include "hw/simulated/pe6/pe6_device.h"
#include "hw/simulated/pe6/serial_sim_backend.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_infobox.h"

#include <QSignalSpy>

using namespace editor_test;

namespace {

// The slowest engine clock, 125 MHz over the 8-bit divider's 255, counts
// 511 ticks in about 1.0424 ms.
constexpr std::uint32_t slowest_hz = 125000000 / 255;
// The ending is left open because the two pages close the sentence differently: the pulse page
// with a full stop, the delay column with " between two steps." The integer division gives 490196
// Hz, so the longest time is 511 / 490196 s, about 1.0424 ms, formatted by the same function that
// formats the achieved time below.
const QString longest_text =
    QStringLiteral("This device can time at most %1").arg(TextFormat::timeToString(511.0 / slowest_hz));

// Plugs one emulated PE6 into the emulated serial ports and the emulated USB list, opens a
// workspace on it and keeps the board, so that a test can compare what the editor accepted with
// what the board received. The tests edit slot 0, call capture() and then read the board's words.
class Pe6EndToEnd : public EditorTest
{
protected:
    // The order matters: the message handlers come first so that messages raised while the
    // workspace opens are collected too, and the monitor must list the serial before a workspace
    // is opened on it. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        // The handler that returns a bool answers false, and error texts go into a list that
        // capture() expects to be empty. The former handlers are kept for TearDown to put back.
        previous_boxes = workspace_boxes::install(
            {[](const QString&) { return false; }, [this](const QString& text) { errors << text; }});
        board = std::make_shared<sim::pe6_device>(serial);
        board->set_version(2); // as the image of the resources: no update
        board->load_signal(sim::known_signal::pattern(4, 40000, 2000, 7));
        ports.serial().plug(board);
        // Its USB bridge is what the devices monitor lists.
        environment().d2xx().plug(std::make_shared<sim::d2xx_device>(serial, "PE6"));
        devices_monitor::instance()->start();
        ASSERT_TRUE(test_wait::until([&] { return devices_monitor::instance()->is_connected(serial); }));
        workspace = std::make_unique<Workspace>(QString::fromStdString(serial), nullptr);
        // The configuration below waits for this log line, which the version set on the board
        // above leads to.
        ASSERT_TRUE(test_wait::until_serving_events([&] { return log.has("pe6 no update needed"); }));
        // The configuration is read, changed and written back whole, so the fields not named here
        // keep their values. Half of the 10000 samples come after the trigger.
        pe6::config_t config = workspace->get_device()->get_pe6_config();
        config.samples = 10000;
        config.post_trig_samples = 5000;
        workspace->get_device()->set_pe6_config(config);
    }
    void TearDown() override
    {
        // The workspace goes while its device is still plugged in, and the events it left queued
        // are delivered before the emulated hardware disappears.
        workspace.reset();
        QCoreApplication::processEvents();
        environment().d2xx().unplug(serial);
        ports.serial().unplug(serial);
        // The tests share one serial number. If the monitor still listed it, the wait in the next
        // SetUp could end on the old entry instead of the new device.
        test_wait::until([&] { return !devices_monitor::instance()->is_connected(serial); });
        // The handlers installed in SetUp capture this fixture, so they must be replaced before it
        // is destroyed.
        workspace_boxes::install(previous_boxes);
        EditorTest::TearDown();
    }

    // Starts a capture and waits for its end; then the device holds engine
    // A's clock code and step words.
    void capture()
    {
        Workspace_device* device = workspace->get_device();
        // The counter is connected before the start, so a signal sent early in the capture is
        // counted as well.
        signal_counter finished(device, &Workspace_device::needUpdateStatusInfo);
        workspace->start();
        ASSERT_TRUE(test_wait::until_serving_events([&] { return finished.count() >= 1; }));
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        // Both tests end on 1.04 ms, which needs the slowest clock: divided by 254 the clock would
        // count 511 ticks in about 1.038 ms, just too short.
        EXPECT_EQ(device->get_trigger(0).clock.get_clk(), slowest_hz);
        // Code 254 divides 125 MHz by 255.
        EXPECT_EQ(board->words_of(7), std::vector<std::uint32_t>{hw::fpga_command(7, 254)});
    }

    // The T max field of engine A's last step word, in ticks.
    std::uint64_t last_t_max_ticks() const
    {
        // An empty program yields 0 instead of reading back() of an empty vector. As the tests
        // expect 510, a trigger that was not sent still fails them.
        const std::vector<std::uint64_t> program = board->trigger_program(0);
        // The field takes the nine bits from 21 to 29, so its largest value is 511, the limit the
        // expected message is built from.
        return program.empty() ? 0 : (program.back() >> 21) & 0x1FF;
    }

    const std::string serial = "6403125A0071";
    LogCapture log;
    sim::serial_environment ports;
    std::shared_ptr<sim::pe6_device> board;
    std::unique_ptr<Workspace> workspace;
    workspace_boxes::handlers previous_boxes;
    QStringList errors;
};

// One editor goes through both cases, so the second entry also shows that a refusal is lifted once
// the time fits.
TEST_F(Pe6EndToEnd, PulseWidthBeyondTheEngineIsRefusedOneWithinIsCaptured)
{
    auto editor = open_editor(workspace.get(), 0);
    editor->show();
    QTest::mouseClick(mode_item(*editor, 3), Qt::LeftButton);
    ASSERT_EQ(editor->pages()->currentIndex(), 3);
    PageVarnetPulse* page = editor->pulsePage();
    // A click toggles the box, so it is sent only when the state is wrong. With the minimum off
    // and the maximum on, the maximum alone decides whether the entry is valid.
    if (page->minBox()->isChecked())
        QTest::mouseClick(page->minBox(), Qt::LeftButton);
    if (!page->maxBox()->isChecked())
        QTest::mouseClick(page->maxBox(), Qt::LeftButton);

    // At 490196 Hz, 1.05 ms is about 514.7 ticks, more than the 511 that fit.
    type_time(page->maxEdit(), QStringLiteral("1.05 ms"));
    EXPECT_TRUE(page->maxEdit()->hasError());
    EXPECT_EQ(page->maxLabel()->text(), longest_text + QLatin1Char('.'));
    EXPECT_FALSE(editor->okButton()->isEnabled());

    type_time(page->maxEdit(), QStringLiteral("1.04 ms"));
    EXPECT_FALSE(page->maxEdit()->hasError());
    // 1.04 ms asks for 125 MHz / 255 too, and is 510 of its ticks.
    EXPECT_EQ(page->maxLabel()->text(),
              QStringLiteral("Real achieved time: ") + TextFormat::timeToString(510.0 / slowest_hz));
    ASSERT_TRUE(editor->okButton()->isEnabled());
    QSignalSpy hide(editor.get(), &VarnetWidget::onHide);
    QTest::mouseClick(editor->okButton(), Qt::LeftButton);
    ASSERT_EQ(hide.count(), 1);
    ASSERT_EQ(workspace->get_device()->get_trigger(0).mode.load(), vnt::mode_t::pulse_high);

    capture();
    // The 510 ticks announced on the page must be the number the board holds: 1.04 ms is 509.8
    // ticks, rounded to 510.
    EXPECT_EQ(last_t_max_ticks(), 510u);
}

TEST_F(Pe6EndToEnd, DelayBeyondTheEngineIsRefusedOneWithinIsCaptured)
{
    auto editor = open_editor(workspace.get(), 0);
    editor->show();
    QTest::mouseClick(mode_item(*editor, 4), Qt::LeftButton);
    ASSERT_EQ(editor->pages()->currentIndex(), 4);
    // Pending events are handled first so that the steps page has its layout before positions
    // inside its columns are clicked.
    QApplication::processEvents();
    VarnetStepsWidget* area = editor->multiStepPage()->stepsArea();
    VarnetStepsListWidget* list = area->list();
    VarnetStepsData* data = area->model();
    const int ch1 = row_of(data, 0);
    const int ch2 = row_of(data, 1);
    ASSERT_GE(ch1, 0);
    ASSERT_GE(ch2, 0);

    // [rising CH1], [falling CH2], and the time constraint between them.
    QTest::mouseClick(list->column(0), Qt::LeftButton, {}, list->column(0)->plusZone().center());
    click_cell(list->column(0), ch1, 3);
    step_menu_entry(list->column(0), QStringLiteral("Add step after"));
    click_cell(list->column(1), ch2, 4);
    // The menu is opened on column 0 again, so the constraint lands at index 1 and pushes the CH2
    // condition to index 2. The list then counts 4 columns, while OK writes 3 steps.
    step_menu_entry(list->column(0), QStringLiteral("Add times constraint after"));
    ASSERT_EQ(list->count(), 4);
    VarnetStepWidget* delay = list->column(1);
    ASSERT_TRUE(delay->maxCheck()->isChecked());
    // The minimum is well in range. It must stay without an error while the maximum beside it is
    // refused, so the mark belongs to the field and not to the whole column.
    type_time(delay->minEdit(), QStringLiteral("10 us"));

    type_time(delay->maxEdit(), QStringLiteral("1.05 ms"));
    EXPECT_TRUE(delay->maxEdit()->hasError());
    EXPECT_FALSE(delay->minEdit()->hasError());
    EXPECT_FALSE(editor->okButton()->isEnabled());
    // The column turns red and tells why at its next drawing.
    const QString reason = longest_text + QStringLiteral(" between two steps.");
    EXPECT_EQ(data->stepError(1), reason);
    EXPECT_TRUE(test_wait::until_serving_events([&] { return delay->toolTip() == reason; }));

    type_time(delay->maxEdit(), QStringLiteral("1.04 ms"));
    EXPECT_FALSE(delay->maxEdit()->hasError());
    // The tooltip also goes at a later drawing, so its disappearance is waited for, whereas the
    // error mark of the field is checked at once.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return delay->toolTip().isEmpty(); }));
    ASSERT_TRUE(editor->okButton()->isEnabled());
    QSignalSpy hide(editor.get(), &VarnetWidget::onHide);
    QTest::mouseClick(editor->okButton(), Qt::LeftButton);
    ASSERT_EQ(hide.count(), 1);
    ASSERT_EQ(workspace->get_device()->get_trigger(0).steps.size(), 3u);

    capture();
    EXPECT_EQ(last_t_max_ticks(), 510u);
}

} // namespace
