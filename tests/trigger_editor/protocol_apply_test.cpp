// What OK writes for a protocol trigger: the steps the trigger script
// builds, mode 7 and its settings when the script accepts the entries;
// nothing but the script's box when it refuses them.

#include "protocol_fixture.h"

#include "common/picture_file.h"
#include "common/script_gate.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/theme/vel_color.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>

using namespace editor_test;
using namespace protocol_test;

namespace {

// One I2C trigger step: SDA and SCL conditions, every other channel free.
vnt::step_t i2c_step(trs::ich sda, std::uint8_t sda_code, trs::ich scl, std::uint8_t scl_code)
{
    // Both time limits are switched off, so the zero times do not bound the step. The conditions
    // are indexed by channel number, and the channels not set here keep what a new step_t holds.
    vnt::step_t step;
    step.no_min = true;
    step.no_max = true;
    step.t_min = 0.0;
    step.t_max = 0.0;
    step.conditions[sda] = sda_code;
    step.conditions[scl] = scl_code;
    return step;
}

// Adds nothing to ProtocolTest and gives these tests a suite name of their own. Each test gets a
// fresh temporary script folder from the base fixture.
class ProtocolApply : public ProtocolTest
{
};

// Every row takes the same path: new workspace, decoder, editor, two entries, OK. The checks then
// cover the trigger itself, the stored settings, the selected script, the signals and the modified
// flag, so a refused row that wrote just one of them would be noticed.
TEST_F(ProtocolApply, ProtocolPagesWriteTheScriptsStepsOrNothing)
{
    namespace cond = vnt::cond;
    // Slot 0 is trigger A and slot 1 trigger B. The channels count from 0, and type is the row of
    // the trig_type selector: 0 for the start condition, 1 for the stop condition, 2 for an
    // address. Refused rows leave steps empty, as nothing may be written.
    struct row
    {
        const char* name;
        QString serial;
        int slot;
        trs::ich sda;
        trs::ich scl;
        int type;
        QString address;
        bool accepted;
        std::vector<vnt::step_t> steps;
    };
    // An I2C start is SDA falling while SCL is high, and a stop is SDA rising while SCL is high,
    // so one step is enough for either. In the refused rows, channel 18 is the first beyond 0 to
    // 17, and 0x80 is 128 where seven bits end at 127. The 0x1FF row shows that the address is
    // judged even when a start condition is chosen.
    const row rows[] = {
        {"KT2 start condition",
         kt2_demo,
         0,
         0,
         1,
         0,
         QStringLiteral("0x50"),
         true,
         {i2c_step(0, cond::falling, 1, cond::high)}},
        {"PE6 trigger B stop condition",
         pe6_demo,
         1,
         2,
         3,
         1,
         QStringLiteral("0x50"),
         true,
         {i2c_step(2, cond::rising, 3, cond::high)}},
        {"VT7L start condition",
         vt7l_demo,
         0,
         4,
         5,
         0,
         QStringLiteral("0x50"),
         true,
         {i2c_step(4, cond::falling, 5, cond::high)}},
        {"VT7H start condition, 18 channels a step",
         vt7h_demo,
         0,
         0,
         1,
         0,
         QStringLiteral("0x50"),
         true,
         {i2c_step(0, cond::falling, 1, cond::high)}},
        {"VT7H SDA beyond the trigger's channels", vt7h_demo, 0, 18, 1, 0, QStringLiteral("0x50"), false, {}},
        {"KT2 address out of range", kt2_demo, 0, 0, 1, 2, QStringLiteral("0x80"), false, {}},
        {"KT2 start condition beside a 9-bit address",
         kt2_demo,
         0,
         0,
         1,
         0,
         QStringLiteral("0x1FF"),
         false,
         {}},
        {"PE6 trigger B address not hexadecimal", pe6_demo, 1, 0, 1, 2, QStringLiteral("zz"), false, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // A workspace for each row lets the refused ones expect mode none and no steps, without
        // anything left over from an accepted row.
        auto workspace = make_workspace(r.serial);
        Workspace_device* device = workspace->get_device();
        add_i2c(*workspace, r.sda, r.scl);
        // Adding the decoder may already count as a change. Clearing the flag here makes the later
        // check tell what OK did.
        workspace->set_modified(false);
        auto editor = open_editor(workspace.get(), r.slot);
        editor->modeList()->setCurrentItem(9);
        PageVarnetProtocols* page = protocol_page(*editor);
        // protocol_page() returns null when the editor has no such page, so the pointer is checked
        // before the form is used.
        ASSERT_TRUE(page && page->form());
        qobject_cast<QComboBox*>(page->form()->field(QStringLiteral("trig_type")))->setCurrentIndex(r.type);
        qobject_cast<QLineEdit*>(page->form()->field(QStringLiteral("trig_address")))->setText(r.address);
        QSignalSpy applied(editor.get(), &VarnetWidget::onApplied);
        QSignalSpy hide(editor.get(), &VarnetWidget::onHide);
        // A refused row opens a modal box inside apply(), which has to be answered for the call to
        // return. The count then tells whether the script complained.
        modal_answer<Vel_widgets::Vel_messagebox> box([](Vel_widgets::Vel_messagebox* b) { b->accept(); });
        apply(*editor);

        const vnt::mode_t mode = r.accepted ? vnt::mode_t::protocol : vnt::mode_t::none;
        vnt_core& trigger = device->get_trigger(r.slot);
        EXPECT_EQ(box.count(), r.accepted ? 0 : 1);
        EXPECT_EQ(trigger.mode.load(), mode);
        EXPECT_EQ(device->get_trigger_set(r.slot).mode, static_cast<quint8>(mode));
        // This must stop the test on a mismatch, because the loop below indexes both lists with
        // the same k.
        ASSERT_EQ(trigger.steps.size(), r.steps.size());
        for (std::size_t k = 0; k < r.steps.size(); ++k)
            expect_same_step(trigger.steps.get_step(static_cast<std::uint16_t>(k)), r.steps[k]);
        EXPECT_EQ(static_cast<bool>(scripts(*workspace).get_selected_trigger(r.slot)), r.accepted);
        EXPECT_EQ(applied.count(), r.accepted ? 1 : 0);
        EXPECT_EQ(hide.count(), r.accepted ? 1 : 0);
        EXPECT_EQ(modified(*workspace), r.accepted);
        if (r.accepted && device->get_type() == hw::device_t::vt7g) {
            // A protocol trigger runs on the trigger engine, not a fast trigger.
            const vt7g::config config = device->get_vt7g_config();
            EXPECT_EQ(config.global_trigger.engine_source, 1u);
            for (const vt7g::group_t& group : config.groups)
                EXPECT_FALSE(group.trigger.select_fast[static_cast<std::size_t>(r.slot)]);
        }
    }
}

// The trigger script is caught, while it builds the steps, in a call that no
// stop reaches: OK says so and keeps the slot as it was rather than wait.
// Once in each theme, for the pictures.
TEST_F(ProtocolApply, AStepsBuildThatDoesNotEndIsReportedInsteadOfAwaited)
{
    // The built-in decoder text is the base for both rounds. The search for the function header is
    // asserted because replace() would otherwise change nothing and the build would not be held.
    QByteArray held = i2c_text;
    const QByteArray build = "function on_build_trigger()\n{\n";
    ASSERT_TRUE(held.contains(build));
    // The theme is shared by the whole process, so the one found here is put back at the end.
    const int first = Vel_widgets::Vel_color::instance()->getTheme();
    for (const int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        SCOPED_TRACE(theme);
        Vel_widgets::Vel_color::instance()->setTheme(theme);
        const QString suffix =
            theme == Vel_widgets::Vel_color::light_theme ? QStringLiteral("light") : QStringLiteral("dark");
        script_gate gate;
        ASSERT_TRUE(gate.valid());
        // Each round starts from the unchanged text, so the script holds the statements of this
        // round's gate alone. They go right after the opening brace, which stops the build before
        // it adds a step.
        QByteArray text = held;
        text.replace(build, build + gate.script_statements().toUtf8() + "\n");
        write_script(QStringLiteral("held_i2c.js"), text);
        auto workspace = make_workspace(kt2_demo);
        Workspace_device* device = workspace->get_device();
        add_i2c(*workspace, 0, 1, QStringLiteral("held_i2c.js"));
        auto editor = open_editor(workspace.get(), 0);
        editor->themeChanged();
        editor->modeList()->setCurrentItem(9);
        editor->show();
        PageVarnetProtocols* page = protocol_page(*editor);
        ASSERT_TRUE(page && page->form());

        QString shown;
        // The box is inspected while it is open: both of its texts are kept, pending events are
        // handled so that it is drawn for the picture, and accepting it lets apply() return.
        modal_answer<Vel_widgets::Vel_messagebox> box([&](Vel_widgets::Vel_messagebox* b) {
            shown = b->text() + QLatin1Char('\n') + b->informativeText();
            QApplication::processEvents();
            b->grab().save(pictureFile(QStringLiteral("protocol_build_busy_box_%1.png").arg(suffix)));
            b->accept();
        });
        QSignalSpy applied(editor.get(), &VarnetWidget::onApplied);
        // The watchdog covers just the OK call. If OK waited for the script, the watchdog would
        // have to force the gate, and forced() would report it instead of the test hanging.
        gate.arm_watchdog();
        apply(*editor);
        gate.disarm();
        EXPECT_FALSE(gate.forced()) << "OK waited for the trigger script";
        // Without this check the test could pass although the script was not held in its build at
        // all.
        EXPECT_TRUE(gate.reached());
        EXPECT_EQ(box.count(), 1);
        EXPECT_TRUE(shown.contains(QStringLiteral("still building its steps"))) << shown.toStdString();
        EXPECT_EQ(applied.count(), 0);
        EXPECT_EQ(device->get_trigger(0).mode.load(), vnt::mode_t::none);
        EXPECT_EQ(device->get_trigger(0).steps.size(), 0u);
        EXPECT_FALSE(scripts(*workspace).get_selected_trigger(0));
        QApplication::processEvents();
        EXPECT_TRUE(page->reasonBox()->isVisible());
        editor->grab().save(pictureFile(QStringLiteral("protocol_build_busy_%1.png").arg(suffix)));

        // Let through, the build ends, and the page judges the entries again.
        ASSERT_TRUE(gate.open());
        const auto triggers = scripts(*workspace).get_triggers(0);
        ASSERT_EQ(triggers.size(), 1u);
        // There are two waits because the script has to finish stopping in the background before
        // the page can be expected to accept the entries and enable OK again.
        EXPECT_TRUE(
            test_wait::until_serving_events([&] { return !triggers[0]->is_stopping_in_background(); }));
        EXPECT_TRUE(test_wait::until_serving_events(
            [&] { return page->isValid() && editor->okButton()->isEnabled(); }));
    }
    Vel_widgets::Vel_color::instance()->setTheme(first);
}

} // namespace
