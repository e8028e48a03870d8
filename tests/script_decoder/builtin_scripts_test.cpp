/*
 * Checks the bundled scripts as they ship: their files and descriptors, the trigger steps i2c.js
 * builds, the defaults of the decoder pages and the calls made by the example pattern generator.
 * Values go into a fake or a settings page first, then a named script function runs or the page is
 * evaluated, and the recorded steps, calls, messages or console lines are compared. Objects within
 * one test share the fixture's console log and transitions store.
 */
#include "builtin_fixture.h"
#include "features/scripting/descriptor.h"
#include "script_api_fakes.h"

#include <QScriptEngine>

#include <gtest/gtest.h>

namespace {

using cap = script::capability;

class BuiltinScriptsTest : public decoder_test::builtin_fixture
{
};

TEST_F(BuiltinScriptsTest, ShippedScriptsAreCopiedAndDescribeThemselves)
{
    struct expected_script
    {
        const char* file;
        const char* name;
        std::vector<cap> capabilities;
    };
    // The rows stand in the order builtin_script_names() returns, since the two lists are compared
    // element by element; a newly bundled script needs a row at its place.
    const expected_script scripts[] = {
        {"i2c.js",
         "I2C",
         {cap::decoder, cap::trigger, cap::demo_builder, cap::builder_object, cap::decoder_gui,
          cap::trigger_gui}},
        {"pattern_generator_example.js", "Pattern generator example", {cap::pattern_generator}},
        {"spi.js", "SPI", {cap::decoder, cap::demo_builder, cap::builder_object, cap::decoder_gui}},
        {"uart.js", "UART", {cap::decoder, cap::demo_builder, cap::builder_object, cap::decoder_gui}},
        {"uart_generator.js", "UART signal generator", {cap::signal_builder, cap::signal_builder_gui}},
    };
    QStringList names;
    for (const expected_script& s : scripts)
        names << QString::fromLatin1(s.file);
    EXPECT_EQ(script::builtin_script_names(), names);

    for (const expected_script& s : scripts) {
        SCOPED_TRACE(s.file);
        const QString file = QString::fromLatin1(s.file);
        // Ends the whole test at the first missing file, since the descriptor checks below need
        // the file.
        ASSERT_TRUE(QFile::exists(folder + file));
        const script::descriptor d(file);
        EXPECT_EQ(d.name, QString::fromLatin1(s.name));
        EXPECT_EQ(d.version, QStringLiteral("1.0"));
        EXPECT_EQ(d.author_name, QStringLiteral("Velomar"));
        EXPECT_FALSE(d.description.contains(QStringLiteral("INVALID SCRIPT")));
        EXPECT_EQ(d.get(script::descriptor::key::license).isEmpty(), false);
        EXPECT_EQ(d.capabilities, s.capabilities);
        // Parses the text without running it; a script that breaks off inside an open block is
        // Intermediate and fails here too.
        EXPECT_EQ(QScriptEngine::checkSyntax(d.text).state(), QScriptSyntaxCheckResult::Valid)
            << QScriptEngine::checkSyntax(d.text).errorMessage().toStdString();
    }
}

TEST_F(BuiltinScriptsTest, I2cBuildsTriggerSteps)
{
    decoder_test::fake_trigger trigger(QStringLiteral("i2c.js"), log.callback(), &transitions);
    trigger.decoder_values = {{QStringLiteral("ch_sda"), 0}, {QStringLiteral("ch_scl"), 2}};
    const QString program = builtin_text(QStringLiteral("i2c.js"));
    // Runs on_build_trigger once with the given page values and returns the recorded steps.
    // Clearing first keeps steps of an earlier call out of the result, which the empty lists
    // expected below depend on.
    const auto build = [&](int type, const QString& address, int direction) {
        trigger.steps.clear();
        trigger.trigger_values = {{QStringLiteral("trig_type"), type},
                                  {QStringLiteral("trig_address"), address},
                                  {QStringLiteral("trig_rw"), direction}};
        trigger.get_engine().run(false, program, QStringLiteral("on_build_trigger"),
                                 vel::timeout{test_wait::generous_ms, false});
        return trigger.steps;
    };
    // Four channels; the first character stands for channel 3.
    EXPECT_EQ(build(0, QString(), 0), QStringList({"X1XF -1 -1"}));
    EXPECT_EQ(build(1, QString(), 0), QStringList({"X1XR -1 -1"}));
    // Address 0x50 is 1010000 in seven bits, most significant first, and direction 1 adds a final
    // 1. After the start step come eight steps with R on SCL (channel 2) and the bit on SDA
    // (channel 0).
    EXPECT_EQ(build(2, QStringLiteral("0x50"), 1),
              QStringList({"X1XF -1 -1", "XRX1 -1 -1", "XRX0 -1 -1", "XRX1 -1 -1", "XRX0 -1 -1", "XRX0 -1 -1",
                           "XRX0 -1 -1", "XRX0 -1 -1", "XRX1 -1 -1"}));
    // The 0x prefix may be left out, and direction 2 leaves SDA as X in the last step instead of
    // asking for a level.
    EXPECT_EQ(build(2, QStringLiteral("7f"), 2).last(), QStringLiteral("XRXX -1 -1"));
    // A start condition alone is not the trigger asked for: nothing is built.
    EXPECT_EQ(build(2, QStringLiteral("0x80"), 0), QStringList());
    EXPECT_TRUE(log.contains(QStringLiteral("I2C trigger: the address is not a 7-bit hexadecimal number.")));
    // SDA beyond the channels the trigger sees: nothing either.
    trigger.decoder_values = {{QStringLiteral("ch_sda"), 5}, {QStringLiteral("ch_scl"), 2}};
    // Type 0 built a step above without an address, so the empty result comes from SDA on 5,
    // outside channels 0 to 3.
    EXPECT_EQ(build(0, QString(), 0), QStringList());
    EXPECT_TRUE(log.contains(QStringLiteral("I2C trigger: SDA and SCL must be on CH1 to CH4.")));
}

TEST_F(BuiltinScriptsTest, I2cTriggerPageRefusesABadAddress)
{
    decoder_test::fake_trigger trigger(QStringLiteral("i2c.js"), log.callback(), &transitions);
    script::gui& page = trigger.get_gui();
    page.draw_page(0);
    std::vector<script::gui::item> list = page.get_items(-1);
    for (script::gui::item& entry : list) {
        if (entry.id == QStringLiteral("trig_type"))
            entry.value = QStringLiteral("2");
        if (entry.id == QStringLiteral("trig_address"))
            entry.value = QStringLiteral("0x80");
    }
    // The list is a copy, so the edits reach the page only here, before eval() judges them.
    page.set_items(list, -1);
    // A refusal comes back as the message text; an accepted page gives an empty string, as in the
    // pattern generator test.
    EXPECT_EQ(page.eval(0), QStringLiteral("Please give a 7-bit address in hexadecimal, from 0x00 to 0x7F."));
}

TEST_F(BuiltinScriptsTest, DecoderPagesHoldTheirDefaults)
{
    for (const char* file : {"uart.js", "spi.js", "i2c.js"}) {
        SCOPED_TRACE(file);
        settle();
        use_decoder(QString::fromLatin1(file));
        script::gui& page = dec->get_gui();
        page.draw_page(0);
        EXPECT_GT(page.get_items(-1).size(), 3U);
        EXPECT_FALSE(log.contains(QStringLiteral("Script error")));
        // Marks cost decoding time; the user asks for them.
        EXPECT_EQ(page.get_value(QStringLiteral("points")).toBool(), false);
        // use_decoder() builds the new decoder before it replaces the old one, so without this
        // reset two decoders would exist at once over the same stores.
        dec.reset();
    }
}

TEST_F(BuiltinScriptsTest, PatternGeneratorExamplePlaysAWalkingOne)
{
    decoder_test::fake_pattern_generator generator(QStringLiteral("pattern_generator_example.js"),
                                                   log.callback(), &transitions);
    script::gui& page = generator.get_gui();
    page.draw_page(0);
    std::vector<script::gui::item> list = page.get_items(-1);
    for (script::gui::item& entry : list) {
        if (entry.id == QStringLiteral("pattern"))
            entry.value = QStringLiteral("1");
    }
    page.set_items(list, -1);
    EXPECT_EQ(page.eval(0), QString());

    QScriptEngine& js = generator.get_engine().qt_engine();
    QScriptValue io_type = js.newObject();
    io_type.setProperty(QStringLiteral("push_pull"), 0);
    generator.get_engine().set_api_property(QStringLiteral("io_type"), io_type);
    // Uses the same generator whose page was set above, so pattern 1 is in force: the four steps
    // inside the loop hold a single 1 that moves from the first character to the last.
    generator.get_engine().run(false, builtin_text(QStringLiteral("pattern_generator_example.js")),
                               QStringLiteral("on_pattern_generate"),
                               vel::timeout{test_wait::generous_ms, false});
    EXPECT_FALSE(log.contains(QStringLiteral("Script error")))
        << log.messages().join(QLatin1Char('\n')).toStdString();
    // Four channels, 3.3 V, steps of 1 us at 100 MHz, ten times.
    EXPECT_EQ(
        generator.calls,
        QStringList({"io 0 0",         "voltage 0 3300", "idle 0 0",       "io 1 0",        "voltage 1 3300",
                     "idle 1 0",       "io 2 0",         "voltage 2 3300", "idle 2 0",      "io 3 0",
                     "voltage 3 3300", "idle 3 0",       "loop 10",        "step 1000 100", "step 0100 100",
                     "step 0010 100",  "step 0001 100",  "end loop",       "chunk",         "wait"}));
}

} // namespace
