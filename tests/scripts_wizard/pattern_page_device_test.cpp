// A pattern generator's configuration page is drawn and judged on the
// script's engine. A page function that calls the slots which drive the
// device or build its program reaches neither: each call is refused as a
// signal builder's channel writes are, and nothing of the device changes.

#include "builder_fixture.h"

#include "common/log_capture.h"
#include "features/scripting/global_keys.h"
#include "highlevel/workspace/family_vt7g.h"

#include <cstdint>
#include <vector>

using namespace wizard_test;

namespace {

const QString refusal =
    QStringLiteral("Channels are written only by on_pattern_generate, not by the configuration page");

// Every slot that sets up the device or builds its program, each called on
// its own; the outcome of call i lands in the global key `<where> i`.
const QString device_calls =
    QStringLiteral("var device_slots = [\n"
                   "  function () { Zelvaro.builder_set_io(0, 0); },\n"
                   "  function () { Zelvaro.builder_set_out_voltage(0, 3300); },\n"
                   "  function () { Zelvaro.builder_set_idle_state(1, true); },\n"
                   "  function () { Zelvaro.builder_set_clock_output(8, true, 1000000); },\n"
                   "  function () { Zelvaro.builder_set_repeat_count(5); },\n"
                   "  function () { Zelvaro.builder_add_step([1, 0, 1], 100); },\n"
                   "  function () { Zelvaro.builder_loop_start(2); },\n"
                   "  function () { Zelvaro.builder_loop_end(); },\n"
                   "  function () { Zelvaro.builder_add_pause(); },\n"
                   "  function () { Zelvaro.builder_add_samples(2, 1, 100); },\n"
                   "  function () { Zelvaro.builder_add_cycle(2, 0.5, 100); },\n"
                   "  function () { Zelvaro.builder_add_cycles(2, 0.5, 10, 3); },\n"
                   "  function () { Zelvaro.builder_wait_done(10); },\n"
                   "  function () { Zelvaro.builder_start_chunk(); }\n"
                   "];\n"
                   "function call_device_slots(where) {\n"
                   "  for (var i = 0; i < device_slots.length; ++i) {\n"
                   "    var outcome = 'accepted';\n"
                   "    try { device_slots[i](); } catch (e) { outcome = e.message; }\n"
                   "    Zelvaro.set_global_key(where + ' ' + i, outcome);\n"
                   "  }\n"
                   "}\n");
constexpr int device_slot_count = 14;

QByteArray driving_page_script()
{
    return (QStringLiteral("/*\n<NAME>Driver</NAME>\n<VERSION>2.0</VERSION>\n"
                           "<AUTHOR_NAME>Ann Vale</AUTHOR_NAME>\n*/\n") +
            device_calls +
            QStringLiteral("function on_draw_gui_pattern_generator(page) {\n"
                           "  Zelvaro.gui_add_text_input('t', 'Text', 'x');\n"
                           "  call_device_slots('draw');\n"
                           // Uncaught, the refusal ends the page function here.
                           "  Zelvaro.builder_start_chunk();\n"
                           "  Zelvaro.set_global_key('after the last call', 'reached');\n"
                           "}\n"
                           "function on_eval_gui_pattern_generator(page) {\n"
                           "  call_device_slots('eval');\n"
                           "  return '';\n"
                           "}\n"
                           "function on_pattern_generate() { }\n"))
        .toUtf8();
}

class PatternPageDevice : public builder_fixture
{
protected:
    vt7g::core<>& core()
    {
        return static_cast<workspace_family::vt7g_part&>(ws().get_device()->family()).core();
    }
    std::vector<std::uint8_t> device_settings()
    {
        std::vector<std::uint8_t> bytes;
        vt7g::serialize(core().get_config(), bytes);
        return bytes;
    }
    static QString key(const QString& id)
    {
        QString value;
        return script::global_keys::get(id, value) ? value : QStringLiteral("(not set)");
    }
};

TEST_F(PatternPageDevice, APageDrawnAndJudgedInTheWizardDrivesNoDevice)
{
    script::global_keys::replace({});
    write(QStringLiteral("driver.js"), driving_page_script());
    const std::vector<std::uint8_t> settings_before = device_settings();
    LogCapture log;

    auto wizard = add_wizard(true, QStringLiteral("driver.js"));
    const std::shared_ptr<script::builder> instance = page(*wizard, 0)->instance();
    ASSERT_TRUE(instance);
    auto* generator = dynamic_cast<script::oci_builder*>(instance.get());
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->get_gui().get_items(0).size(), 1u)
        << "the page shows what it drew before the refusal";
    EXPECT_FALSE(generator->get_engine().last_run_ok()) << "the page function ends in the refusal";
    EXPECT_EQ(key(QStringLiteral("after the last call")), QStringLiteral("(not set)"));

    // The user accepts the page: the script judges it.
    wizard->finishButton()->click();
    ASSERT_FALSE(wizard->isVisible()) << "the judged page is accepted";
    ASSERT_EQ(manager().oci_builders_count(), 1);

    for (const char* where : {"draw", "eval"}) {
        for (int i = 0; i < device_slot_count; ++i) {
            const QString id = QString::fromLatin1(where) + QLatin1Char(' ') + QString::number(i);
            EXPECT_EQ(key(id), refusal) << qPrintable(id);
        }
    }
    EXPECT_EQ(device_settings(), settings_before) << "no output, voltage, idle level or clock was set";
    EXPECT_EQ(log.count(QStringLiteral("OCI Core")), 0) << "no chunk was built or started";
    EXPECT_TRUE(generator->get_touched_channels().empty());
    EXPECT_EQ(generator->builder_get_loop_level(), script::oci_builder::no_loop);
    // No step, samples or mode were taken in: the whole chunk is free.
    EXPECT_EQ(generator->builder_get_remaining_trs(), generator->builder_get_max_chunk_size());
    script::global_keys::replace({});
}

} // namespace
