/*
 * Checks how the object a library script assigns to Zelvaro.BuilderObject is cut out of that
 * script and added to another program under a name of its own. The first tests hand text straight
 * to the extraction and naming functions. The fixture tests go through resolve(), which replaces
 * each load call in a program by the object's name, reads the named file from the script library
 * and appends the block it finds. A file that yields no object ends the rewriting and leaves a
 * warning in the console log.
 */
#include "features/scripting/builder/builder_objects.h"
#include "scripting/script_test_support.h"

#include <gtest/gtest.h>

namespace {

namespace objects = script::builder_objects;

// The block begins with the newline in front of the definition and ends at the brace that closes
// the first one, so the inner {b: 1} does not end it. The semicolon and the text around it are
// left out. The name is replaced inside the block too, or the function would refer to an object
// that does not exist under the old name.
TEST(BuilderObjectExtract, TakesTheBalancedBlockAndRenamesIt)
{
    const QString text =
        QStringLiteral("// helper\nvar x = 1;\n  Zelvaro.BuilderObject = {\n a: {b: 1},\n"
                       " f: function () { return Zelvaro.BuilderObject.a; }\n};\nvar after = 2;\n");
    EXPECT_EQ(objects::extract(text, QStringLiteral("BuilderObject_h")),
              QStringLiteral("\n  Zelvaro.BuilderObject_h = {\n a: {b: 1},\n"
                             " f: function () { return Zelvaro.BuilderObject_h.a; }\n}"));
}

TEST(BuilderObjectExtract, EdgesOfTheDefinition)
{
    // Needs a newline in front: a definition on the first line is not found.
    EXPECT_EQ(objects::extract(QStringLiteral("Zelvaro.BuilderObject = {};"), QStringLiteral("N")),
              QString());
    EXPECT_EQ(objects::extract(QStringLiteral("\nZelvaro.Other = {};"), QStringLiteral("N")), QString());
    // An unclosed block runs to the end of the text.
    EXPECT_EQ(objects::extract(QStringLiteral("\nZelvaro.BuilderObject={ a: {"), QStringLiteral("N")),
              QStringLiteral("\nZelvaro.N={ a: {"));
    // The name stops at the first dot, so both .v2 and .js go; outer spaces are dropped and the
    // double space inside becomes one.
    EXPECT_EQ(objects::object_name_for(QStringLiteral(" my  lib .v2.js")),
              QStringLiteral("BuilderObject_my lib"));
}

class BuilderObjectResolve : public script_test::library_folder_fixture
{
protected:
    QString resolve(const QString& program) const { return objects::resolve(program, console); }

    // The console is built with the log's callback, so the log has to be declared first.
    script_test::console_log log;
    script::console console{script::kind::builder, log.callback()};
};

TEST_F(BuilderObjectResolve, RewritesEveryCallAndAppendsTheObjectsInOrder)
{
    write_script(QStringLiteral("a.js"), "\nZelvaro.BuilderObject = { n: 'a' };\n");
    write_script(QStringLiteral("b.js"), "// b\nZelvaro.BuilderObject = { n: 'b' };\n");
    const QString program = QStringLiteral("var x = Zelvaro.load_builder_object(\"a.js\");\n"
                                           "// Zelvaro.load_builder_object(\"b.js\");\n"
                                           "var z = zelvaro.load_builder_object(\"a.js\");\n");
    // The // put after the name turns the old argument list into a comment. A call that already
    // stands in a comment is rewritten as well, and its object appended, while the lower-case
    // zelvaro is not recognised. Each appended block follows a "\n\r" and brings its own leading
    // newline.
    EXPECT_EQ(resolve(program), QStringLiteral("var x = Zelvaro.BuilderObject_a; //(\"a.js\");\n"
                                               "// Zelvaro.BuilderObject_b; //(\"b.js\");\n"
                                               "var z = zelvaro.load_builder_object(\"a.js\");\n"
                                               "\n\r\nZelvaro.BuilderObject_a = { n: 'a' }"
                                               "\n\r\nZelvaro.BuilderObject_b = { n: 'b' }"));
    EXPECT_TRUE(log.all().empty());
}

TEST_F(BuilderObjectResolve, AFileWithoutObjectStopsTheRewritingWithAWarning)
{
    write_script(QStringLiteral("a.js"), "\nZelvaro.BuilderObject = { n: 'a' };\n");
    write_script(QStringLiteral("plain.js"), "var nothing = 0;\n");
    // A file without an object, a file that does not exist and a path out of the library are all
    // treated alike.
    const QString cases[] = {QStringLiteral("plain.js"), QStringLiteral("missing.js"),
                             QStringLiteral("../outside.js")};
    for (const QString& name : cases) {
        log.clear();
        const QString program = QStringLiteral("x = Zelvaro.load_builder_object(\"a.js\");\n"
                                               "y = Zelvaro.load_builder_object(\"") +
                                name + QStringLiteral("\");\nz = Zelvaro.load_builder_object(\"a.js\");\n");
        // The first call is already rewritten when the second fails, and its object is still
        // appended. The third call stays as written, although a.js could be resolved.
        EXPECT_EQ(resolve(program), QStringLiteral("x = Zelvaro.BuilderObject_a; //(\"a.js\");\n"
                                                   "y = Zelvaro.load_builder_object(\"") +
                                        name +
                                        QStringLiteral("\");\nz = Zelvaro.load_builder_object(\"a.js\");\n"
                                                       "\n\r\nZelvaro.BuilderObject_a = { n: 'a' }"))
            << name.toStdString();
        ASSERT_EQ(log.all().size(), 1u) << name.toStdString();
        EXPECT_EQ(log.all()[0].message,
                  QStringLiteral("Couldn't find BuilderObject for script ") + name +
                      QStringLiteral("\nEnsure script exists and have a BuilderObject defined"));
        EXPECT_EQ(log.all()[0].level, script::console::level_warning);
    }
    // Without a quoted name there is nothing to look up.
    log.clear();
    EXPECT_EQ(resolve(QStringLiteral("Zelvaro.load_builder_object(name);")),
              QStringLiteral("Zelvaro.load_builder_object(name);"));
    EXPECT_EQ(log.all().size(), 1u);
}

} // namespace
