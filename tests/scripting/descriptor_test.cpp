/*
 * Writes small script files into a library folder and checks what a descriptor built from the file
 * name reads from them: tagged header values, a list of capabilities, and the fallbacks for a
 * missing tag or file. A file has to be written before its descriptor is constructed, because
 * construction is when it is read. Tag parsing is also checked on plain strings through
 * header_value, without a file.
 */
#include "features/scripting/descriptor.h"
#include "script_test_support.h"

#include <gtest/gtest.h>

namespace {

using script::capability;
using script::descriptor;

class DescriptorTest : public script_test::library_folder_fixture
{
};

const QByteArray full_header = "/* Protocol meta info:\n"
                               "<NAME>   UART decoder  </NAME>\n"
                               "<DESCRIPTION>\n"
                               "\n"
                               "    First line\n"
                               "\n"
                               "  Second line  \n"
                               "\n"
                               "</DESCRIPTION>\n"
                               "<VERSION> 1.2 </VERSION>\n"
                               "<AUTHOR_NAME> Ann Author </AUTHOR_NAME>\n"
                               "<AUTHOR_URL> https://a.example </AUTHOR_URL>\n"
                               "<HELP_URL>https://help.example</HELP_URL>\n"
                               "<COPYRIGHT></COPYRIGHT>\n"
                               "<RELEASE_NOTES>\n"
                               "  V1.2: fixes\n"
                               "  V1.0: first\n"
                               "</RELEASE_NOTES>\n"
                               "*/\n";

TEST_F(DescriptorTest, ReadsHeaderValuesWithLfAndCrLfAlike)
{
    QByteArray crlf = full_header;
    // The literal holds bare LF only, so this gives pure CRLF without doubled carriage returns.
    crlf.replace("\n", "\r\n");
    write_script(QStringLiteral("lf.js"), full_header);
    write_script(QStringLiteral("crlf.js"), crlf);
    for (const char* file : {"lf.js", "crlf.js"}) {
        const descriptor d(QString::fromLatin1(file));
        EXPECT_EQ(d.file_name, QLatin1String(file));
        EXPECT_EQ(d.name, QStringLiteral("UART decoder")) << file;
        // Each line is trimmed by itself and the blank lines at the ends go, while the one in the
        // middle stays. For the CRLF file this also shows that no carriage return is left inside
        // the value.
        EXPECT_EQ(d.description, QStringLiteral("First line\n\nSecond line")) << file;
        EXPECT_EQ(d.version, QStringLiteral("1.2")) << file;
        EXPECT_EQ(d.author_name, QStringLiteral("Ann Author")) << file;
        EXPECT_EQ(d.help_url, QStringLiteral("https://help.example")) << file;
        EXPECT_EQ(d.release_notes, QStringLiteral("V1.2: fixes\nV1.0: first")) << file;
        EXPECT_EQ(d.get(descriptor::key::author_url), QStringLiteral("https://a.example")) << file;
        // An empty pair reads as an empty string and an absent tag as INVALID SCRIPT, so a caller
        // can tell the two apart.
        EXPECT_EQ(d.get(descriptor::key::copyright), QString()) << file;
        EXPECT_EQ(d.get(descriptor::key::license), QStringLiteral("INVALID SCRIPT")) << file;
    }
}

TEST_F(DescriptorTest, BrokenTagPairsGiveInvalidScript)
{
    // A value needs one opening tag followed by its closing tag. The third row has a second
    // opening tag before the closing one and is refused rather than read as "b"; in the last row
    // both pairs are complete and the first wins.
    const std::pair<const char*, const char*> cases[] = {
        {"no tags at all", "INVALID SCRIPT"},
        {"<NAME> open only", "INVALID SCRIPT"},
        {"<NAME> a <NAME> b </NAME>", "INVALID SCRIPT"},
        {"<name> lower </name>", "INVALID SCRIPT"},
        {"<NAME></NAME>", ""},
        {"<NAME> first </NAME> <NAME> second </NAME>", "first"},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(descriptor::header_value(QString::fromLatin1(text), QStringLiteral("NAME")),
                  QLatin1String(value))
            << text;
}

TEST_F(DescriptorTest, MissingNameOrFileFallsBackToFileName)
{
    // Of the missing tags, only the name is replaced by the file name. The description, which is
    // missing too, keeps the INVALID SCRIPT marker.
    write_script(QStringLiteral("nameless.js"), "<VERSION>2</VERSION>\n");
    const descriptor nameless(QStringLiteral("nameless.js"));
    EXPECT_EQ(nameless.name, QStringLiteral("nameless.js"));
    EXPECT_EQ(nameless.version, QStringLiteral("2"));
    EXPECT_EQ(nameless.description, QStringLiteral("INVALID SCRIPT"));

    const descriptor missing(QStringLiteral("missing.js"));
    EXPECT_EQ(missing.name, QStringLiteral("missing.js"));
    EXPECT_TRUE(missing.text.isEmpty());
    EXPECT_EQ(missing.version, QStringLiteral("INVALID SCRIPT"));
    EXPECT_TRUE(missing.capabilities.empty());
}

TEST_F(DescriptorTest, FindsCapabilitiesInCodeOrder)
{
    // The first row mentions state mode, then the page check, then decoding, yet expects the
    // decoder first: the list has a fixed order, whatever the order in the text. on_build_signals
    // is found even in a comment, while on_decode_signals needs the form of a function
    // declaration, with extra blanks allowed, so the var form yields nothing.
    const std::pair<const char*, std::vector<capability>> cases[] = {
        {"// STATEMODE_SUPPORT\nfunction on_eval_gui_decoder() {}\nfunction on_decode_signals(r) {}",
         {capability::decoder, capability::state_mode, capability::decoder_gui}},
        {"// we could call on_build_signals some day", {capability::signal_builder}},
        {"function   on_decode_signals   (resume) {}", {capability::decoder}},
        {"var on_decode_signals = function(resume) {};", {}},
        {"function on_pattern_generate(){} function on_build_trigger(){} function on_build_demo_signals(){}",
         {capability::pattern_generator, capability::trigger, capability::demo_builder}},
        {"ZelvaroXBuilderObject; function on_eval_gui_trigger(){} function on_eval_gui_signal_builder(){}",
         {capability::builder_object, capability::trigger_gui, capability::signal_builder_gui}},
    };
    int n = 0;
    for (const auto& [text, expected] : cases) {
        const QString name = QStringLiteral("cap%1.js").arg(n++);
        write_script(name, text);
        EXPECT_EQ(descriptor(name).capabilities, expected) << text;
    }
}

TEST_F(DescriptorTest, CopiesReadTheFileAgain)
{
    write_script(QStringLiteral("a.js"), "<NAME>one</NAME>");
    const descriptor first(QStringLiteral("a.js"));
    // The file changes between the two constructions, so the name tells which reading an object
    // holds: "one" is the old content, "two" the new.
    write_script(QStringLiteral("a.js"), "<NAME>two</NAME> function on_decode_signals() {}");
    const descriptor copy(first);
    EXPECT_EQ(first.name, QStringLiteral("one"));
    EXPECT_EQ(copy.name, QStringLiteral("two"));
    EXPECT_EQ(copy.capabilities, std::vector<capability>{capability::decoder});

    descriptor assigned(QStringLiteral("missing.js"));
    // Assignment takes over the values that first holds. By now a.js says "two", and the result is
    // still "one".
    assigned = first;
    EXPECT_EQ(assigned.name, QStringLiteral("one"));
    EXPECT_EQ(assigned.file_name, QStringLiteral("a.js"));
}

TEST_F(DescriptorTest, ReadsUtf8FilesWithByteOrderMark)
{
    // The first three bytes are the UTF-8 byte order mark, which must not end up in the text. C3
    // A9 is one letter in two bytes, so a reading as Latin-1 would give a longer name.
    write_script(QStringLiteral("bom.js"), "\xEF\xBB\xBF<NAME>Caf\xC3\xA9</NAME>");
    EXPECT_EQ(descriptor(QStringLiteral("bom.js")).name, QString::fromUtf8("Caf\xC3\xA9"));
}

TEST_F(DescriptorTest, NamesOutsideTheLibraryAreNotRead)
{
    // The file is written first, so the empty text below comes from the refused name and not from
    // a missing file.
    write_script(QStringLiteral("../outside.js"), "<NAME>outside</NAME>");
    const descriptor outside(QStringLiteral("../outside.js"));
    EXPECT_TRUE(outside.text.isEmpty());
    EXPECT_EQ(outside.name, QStringLiteral("../outside.js"));
}

} // namespace
