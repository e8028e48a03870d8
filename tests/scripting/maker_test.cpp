/*
 * Creates scripts with script::maker and checks the files it leaves in the library folder. Each
 * test fills a maker through make(), calls create_new_script(), and then inspects the result as
 * raw text through read() or as parsed by script::descriptor. Together they cover refused names,
 * the header, the order of the sections, and the lines that depend on a template script.
 */
#include "features/scripting/descriptor.h"
#include "features/scripting/maker.h"
#include "script_test_support.h"

#include <gtest/gtest.h>

namespace {

using script::capability;

class MakerTest : public script_test::library_folder_fixture
{
protected:
    // Leaves decoder_template and builder_template unset; a test that needs them sets them on the
    // returned maker before creating the script.
    script::maker make(const QString& file_name, std::vector<capability> capabilities)
    {
        script::maker m;
        m.file_name = file_name;
        // The word pdesc is also a placeholder of the header, so the description is later filled
        // in here: "My pdesc script" reads back as "My Decodes things script".
        m.name = QStringLiteral("My pdesc script");
        m.author = QStringLiteral("Ann");
        m.url = QStringLiteral("https://ann.example");
        m.description = QStringLiteral("Decodes things");
        m.capabilities = std::move(capabilities);
        return m;
    }

    // A file that can't be opened gives an empty string, which would satisfy any check that a text
    // is absent. Tests therefore assert that creation succeeded before reading.
    QString read(const QString& name) const
    {
        QFile file(folder + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }
};

TEST_F(MakerTest, RefusesEmptyExistingAndOutsideNames)
{
    EXPECT_FALSE(make(QString(), {capability::decoder}).create_new_script());
    write_script(QStringLiteral("taken.js"), "keep me");
    EXPECT_FALSE(make(QStringLiteral("taken.js"), {capability::decoder}).create_new_script());
    // Refusing is not enough: the existing script must also keep its content.
    EXPECT_EQ(read(QStringLiteral("taken.js")), QStringLiteral("keep me"));
    EXPECT_FALSE(make(QStringLiteral("../escape.js"), {capability::decoder}).create_new_script());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("../escape.js")));
}

TEST_F(MakerTest, HeaderReadsBackThroughTheDescriptor)
{
    ASSERT_TRUE(make(QStringLiteral("new.js"), {capability::demo_builder}).create_new_script());
    // The descriptor gets a bare file name and finds the file through the global settings that the
    // fixture installed.
    const script::descriptor d(QStringLiteral("new.js"));
    // Replacements run one after the other, so a name may pick up the description.
    EXPECT_EQ(d.name, QStringLiteral("My Decodes things script"));
    EXPECT_EQ(d.description, QStringLiteral("Decodes things"));
    EXPECT_EQ(d.version, QStringLiteral("0.0"));
    EXPECT_EQ(d.author_name, QStringLiteral("Ann"));
    EXPECT_EQ(d.get(script::descriptor::key::author_url), QStringLiteral("https://ann.example"));
    EXPECT_EQ(d.release_notes, QStringLiteral("V0.0:  Initial release."));
    // A demo section only comes with a decoder.
    const QString text = read(QStringLiteral("new.js"));
    EXPECT_FALSE(text.contains(QStringLiteral("on_build_demo_signals")));
    // The text ends with the last line of the header, so no section follows it, and the descriptor
    // below finds no capabilities.
    EXPECT_TRUE(text.endsWith(QStringLiteral("to generate code examples.\n\r")));
    EXPECT_TRUE(d.capabilities.empty());
}

TEST_F(MakerTest, SectionsComeInFixedOrder)
{
    // The capabilities are passed in a different order from the expected sections, which shows
    // that the order of the request has no influence.
    ASSERT_TRUE(make(QStringLiteral("all.js"), {capability::trigger, capability::decoder,
                                                capability::demo_builder, capability::signal_builder})
                    .create_new_script());
    const QString text = read(QStringLiteral("all.js"));
    const int builder = text.indexOf(QStringLiteral("function on_build_signals"));
    const int decoder = text.indexOf(QStringLiteral("function on_decode_signals"));
    const int demo = text.indexOf(QStringLiteral("function on_build_demo_signals"));
    const int trigger = text.indexOf(QStringLiteral("function on_build_trigger"));
    // indexOf gives -1 for a missing text. This check forces builder to be at least 0, and each
    // following position must be larger still, so the chain also proves that all four functions
    // are present.
    EXPECT_GT(builder, text.indexOf(QStringLiteral("//Type \"template...\"")));
    EXPECT_LT(builder, decoder);
    EXPECT_LT(decoder, demo);
    EXPECT_LT(demo, trigger);
    // Four capabilities were requested and seven are read back, because the generated sections
    // bring the three _gui ones with them. The descriptor lists them in its own order, decoder
    // first, although the signal builder comes first in the file.
    EXPECT_EQ(script::descriptor(QStringLiteral("all.js")).capabilities,
              (std::vector<capability>{capability::decoder, capability::signal_builder, capability::trigger,
                                       capability::demo_builder, capability::decoder_gui,
                                       capability::trigger_gui, capability::signal_builder_gui}));
}

TEST_F(MakerTest, TemplateScriptsFillOrDropTheirLines)
{
    ASSERT_TRUE(make(QStringLiteral("plain.js"), {capability::decoder, capability::signal_builder})
                    .create_new_script());
    const QString plain = read(QStringLiteral("plain.js"));
    EXPECT_FALSE(plain.contains(QStringLiteral("gui_import_from_decoder")));
    EXPECT_FALSE(plain.contains(QStringLiteral("pre_decode")));
    EXPECT_FALSE(plain.contains(QStringLiteral("load_builder_object")));
    // No placeholder for a template name may be left behind when no template is chosen.
    EXPECT_FALSE(plain.contains(QStringLiteral("pdectpl")));

    // Two different template names show which field feeds which line: decoder_template goes to
    // pre_decode and builder_template to load_builder_object, and each gets an import line of its
    // own.
    script::maker based = make(QStringLiteral("based.js"), {capability::decoder, capability::signal_builder});
    based.decoder_template = QStringLiteral("uart.js");
    based.builder_template = QStringLiteral("spi.js");
    ASSERT_TRUE(based.create_new_script());
    const QString text = read(QStringLiteral("based.js"));
    EXPECT_TRUE(text.contains(QStringLiteral("Zelvaro.gui_import_from_decoder(\"uart.js\");")));
    EXPECT_TRUE(text.contains(QStringLiteral("var decoder_items = Zelvaro.pre_decode(\"uart.js\");")));
    EXPECT_TRUE(text.contains(QStringLiteral("Zelvaro.gui_import_from_decoder(\"spi.js\");")));
    EXPECT_TRUE(text.contains(QStringLiteral("var builder = Zelvaro.load_builder_object(\"spi.js\");")));
}

TEST_F(MakerTest, TemplatesAreBuiltIn)
{
    // Paths starting with ":/" are Qt resources. read_template gives an empty result for an
    // unknown one, as the last check shows, so non-empty text means the template was found.
    for (const char* name : {"meta_info.js", "signal_builder.js", "decoder.js", "demo.js", "trig.js"})
        EXPECT_FALSE(
            script::maker::read_template(QStringLiteral(":/lowlevel/js-snippets/") + QLatin1String(name))
                .isEmpty())
            << name;
    EXPECT_TRUE(script::maker::read_template(QStringLiteral(":/lowlevel/js-snippets/none.js")).isEmpty());
}

} // namespace
