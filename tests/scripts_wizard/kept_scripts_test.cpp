// A decoder and its trigger script kept beyond their workspace, as the
// decoder wizard's page keeps its decoder until the wizard's deferred
// deletion: their pages, drawn again, reach nothing of the workspace (the
// test program's AddressSanitizer build shows a write into freed memory)
// and every draw ends in the script error that says why.

#include "wizard_fixture.h"

#include "common/log_capture.h"
#include "features/scripting/global_keys.h"
#include "features/scripting/trigger/trigger.h"

using namespace wizard_test;

namespace {

// Every page function calls each slot of its kind that reaches the
// workspace inside a try, counts the refusals in a global key (the process
// keeps those), then makes one such call uncaught: in its workspace the page
// draws whole; without it every call is refused and the draw ends in error.
const QString count_refusals = QStringLiteral("function count_refusals(key, calls) {\n"
                                              "  var refused = 0;\n"
                                              "  for (var i = 0; i < calls.length; i++) {\n"
                                              "    try { calls[i](); } catch (e) { refused++; }\n"
                                              "  }\n"
                                              "  Zelvaro.set_global_key(key, String(refused));\n"
                                              "}\n");

const QString decoder_page =
    QStringLiteral("Zelvaro.gui_add_text_input('t', 'Text', '1');\n"
                   "count_refusals('decoder_refusals', [\n"
                   "  function () { Zelvaro.dec_item_new(0, 0, 10); },\n"
                   "  function () { Zelvaro.dec_item_add_content('item'); Zelvaro.dec_item_end(); },\n"
                   "  function () { Zelvaro.hex_view_add_byte(0, 0, 10, 7); },\n"
                   "  function () { Zelvaro.packet_view_add_packet(true, 0, 0, 10, 'T', 'C', '#102030', "
                   "'#405060'); },\n"
                   "  function () { Zelvaro.trs_reset(0); Zelvaro.trs_get_next(0); },\n"
                   "  function () { Zelvaro.bit_sampler_init(0, 0, 1); Zelvaro.bit_sampler_next(0); },\n"
                   "  function () { Zelvaro.sync_decode(0, [1], 0); },\n"
                   "  function () { Zelvaro.get_available_samples(); },\n"
                   "  function () { Zelvaro.vac_append_sample(1, 0, 1.5); },\n"
                   "  function () { Zelvaro.vac_remove_channel(1); },\n"
                   "  function () { Zelvaro.report_progress(50); },\n"
                   "  function () { Zelvaro.console_info_msg('drawn'); },\n"
                   "  function () { Zelvaro.get_device_channels_count(); }\n"
                   "]);\n"
                   "Zelvaro.dec_item_new(0, 20, 30);\n"
                   "Zelvaro.dec_item_end();\n");
constexpr int decoder_reaching_calls = 13;

const QString trigger_functions =
    QStringLiteral("function on_draw_gui_trigger(page) {\n"
                   "  Zelvaro.gui_add_check_box('c', 'Check', true);\n"
                   "  count_refusals('trigger_refusals', [\n"
                   "    function () { Zelvaro.varnet_print_steps(); },\n"
                   "    function () { Zelvaro.varnet_get_channels_count(); },\n"
                   "    function () { Zelvaro.varnet_get_trigger_channel(0); },\n"
                   "    function () { Zelvaro.decoder_gui_get_value('t'); }\n"
                   "  ]);\n"
                   "  Zelvaro.varnet_append('1', -1, -1);\n"
                   "}\n"
                   "function on_eval_gui_trigger(page) { return ''; }\n"
                   "function on_build_trigger() { }\n");
constexpr int trigger_reaching_calls = 4;

class KeptScripts : public fixture
{
protected:
    void SetUp() override
    {
        fixture::SetUp();
        write(QStringLiteral("keeper.js"), decoder_script(QStringLiteral("Keeper"), decoder_page, QString(),
                                                          count_refusals + trigger_functions));
        workspace = std::make_unique<Workspace>(vt7g_demo, nullptr);
    }
    void TearDown() override
    {
        workspace.reset();
        fixture::TearDown();
    }

    static QString refusals(const QString& key)
    {
        QString value;
        return script::global_keys::get(key, value) ? value : QStringLiteral("none");
    }

    // Draws the page again as the wizard's form does and tells whether the
    // draw ended in the script error of a script without its workspace.
    static bool drawn_to_the_workspace_error(ScriptConfigForm& form, script::base& script)
    {
        LogCapture log;
        form.refreshItems(script.get_gui());
        const QStringList errors = log.lines().filter(QStringLiteral("Script error: "));
        return !script.get_engine().last_run_ok() && errors.size() == 1 &&
               errors.front().contains(workspace_gone());
    }

    static QString workspace_gone()
    {
        return QStringLiteral("The workspace of this script has been closed: its data, views and device are "
                              "out of reach");
    }

    std::unique_ptr<Workspace> workspace;
};

TEST_F(KeptScripts, PagesDrawnAgainBeyondTheirWorkspaceReachNothingOfItAndEndInAScriptError)
{
    // The user adds the decoder: its page draws whole in the workspace.
    auto wizard = add_wizard(*workspace, QStringLiteral("keeper.js"));
    DecoderWizardPageSetting* first = page(*wizard, 0);
    const std::shared_ptr<script::decoder> decoder = first->decoder();
    ASSERT_TRUE(decoder);
    EXPECT_EQ(refusals(QStringLiteral("decoder_refusals")), QStringLiteral("0"));
    std::shared_ptr<script::trigger> trigger;
    for (const auto& each : scripts(*workspace).get_triggers(0)) {
        if (each->has_decoder_id(decoder->get_id()))
            trigger = each;
    }
    ASSERT_TRUE(trigger);
    trigger->get_gui().draw_page(0);
    EXPECT_TRUE(trigger->get_engine().last_run_ok());
    EXPECT_EQ(refusals(QStringLiteral("trigger_refusals")), QStringLiteral("0"));
    wizard->finishButton()->click();
    ASSERT_FALSE(wizard->isVisible());

    // The workspace goes; the finished wizard's page still holds the
    // decoder, and a holder its trigger.
    workspace.reset();
    for (int draw = 0; draw < 3; ++draw) {
        SCOPED_TRACE(draw);
        EXPECT_TRUE(drawn_to_the_workspace_error(*first->form(), *decoder));
        EXPECT_EQ(refusals(QStringLiteral("decoder_refusals")), QString::number(decoder_reaching_calls));
        EXPECT_TRUE(drawn_to_the_workspace_error(*first->form(), *trigger));
        EXPECT_EQ(refusals(QStringLiteral("trigger_refusals")), QString::number(trigger_reaching_calls));
    }
    // What the pages hold of their own stays.
    EXPECT_EQ(decoder->get_gui().get_item(QStringLiteral("t")).value, QStringLiteral("1"));
    EXPECT_EQ(trigger->get_gui().get_item(QStringLiteral("c")).value, QStringLiteral("True"));
}

} // namespace
