/*
 * Draws pages that scripts describe and checks the resulting items, the values read from them and
 * the console lines. The fixture writes a program to page.js and builds an instance over it;
 * draw_page then runs the program's draw function, whose calls on the API object add items one
 * after the other. Further tests redraw pages with entered values, import pages from other
 * scripts, and pass items through QDataStream, including damaged data. A gui reference belongs to
 * the fixture's current instance, so it is valid only until the next program is set up.
 */
#include "features/trs/manager.h"
#include "script_test_support.h"
#include "test_instance.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include "common/thread_count.h"
#include "common/wait_until.h"

#include <QDataStream>

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

namespace {

using item = script::gui::item;

class GuiTest : public script_test::library_folder_fixture
{
protected:
    // Writes the decoder's script and builds an instance over it.
    script::gui& decoder(const QByteArray& program)
    {
        write_script(QStringLiteral("page.js"), program);
        // The new instance is built first and the assignment then destroys the old one, so a page
        // reference from an earlier call must not be used any more. The file name is the same each
        // time, and the earlier program is overwritten.
        instance =
            std::make_unique<test_instance>(script::kind::decoder, QStringLiteral("page.js"), log.callback(),
                                            QStringLiteral("demo"), &transitions, &progress);
        return instance->get_gui();
    }

    // The instance is given the log's callback and the addresses of transitions and progress. It
    // is declared last and so destroyed first, while these still exist; in the same way data_ready
    // outlives the manager that points to it.
    script_test::console_log log;
    vel::semaphore progress{1, 0};
    vel::semaphore data_ready{1, 0};
    trs::manager transitions{2, &data_ready};
    std::unique_ptr<test_instance> instance;
};

TEST_F(GuiTest, ContainersGetAutomaticIdsAndTheGroupFollowsTheSelection)
{
    script::gui& page = decoder("function on_draw_gui_decoder(page) {\n"
                                "  Zelvaro.gui_add_new_tab('Tab', true);\n"
                                "  Zelvaro.gui_add_new_selectable_containers_group('mode', 'Mode');\n"
                                "  Zelvaro.gui_add_new_container('First', false);\n"
                                "  Zelvaro.gui_end_container();\n"
                                "  Zelvaro.gui_add_new_container('Second', true);\n"
                                "  Zelvaro.gui_add_check_box('flag', 'Flag', true);\n"
                                "  Zelvaro.gui_end_container();\n"
                                "  Zelvaro.gui_end_selectable_containers_group();\n"
                                "  Zelvaro.gui_end_tab();\n"
                                "}\n");
    page.draw_page(0);
    EXPECT_TRUE(log.all().empty()) << log.messages().join('\n').toStdString();
    const std::vector<item> items = page.get_items(0);
    // The four end calls add no items. What remains, in the order of the calls, is the tab, the
    // group, two containers and the check box.
    ASSERT_EQ(items.size(), 5u);
    // Tabs and containers are created without an id and share one counter: the tab takes AUTO0,
    // the containers AUTO1 and AUTO2. The group has its own id and uses up no number.
    EXPECT_EQ(items[0].id, QStringLiteral("AUTO0"));
    EXPECT_EQ(items[2].id, QStringLiteral("AUTO1"));
    EXPECT_EQ(items[3].id, QStringLiteral("AUTO2"));
    // The second container is added with true, so the group stores its id as the selected one.
    EXPECT_EQ(items[1].value, QStringLiteral("AUTO2"));
    EXPECT_EQ(items[1].entries, QStringList({QStringLiteral("AUTO1"), QStringLiteral("AUTO2")}));
    // The group has no parent although a tab is open, while the check box further down belongs to
    // the container it was added in.
    EXPECT_EQ(items[1].parent_id, QString());
    EXPECT_EQ(items[3].entries, QStringList{QStringLiteral("flag")});
    EXPECT_EQ(items[4].parent_id, QStringLiteral("AUTO2"));
    for (const item& it : items)
        EXPECT_EQ(it.page, 0);
    // The stored value is the id AUTO2, but a script reads a number. It is 2, not the zero-based
    // position in the entries, which would be 1.
    EXPECT_EQ(page.get_value(QStringLiteral("mode")).toInt32(), 2);
    EXPECT_TRUE(page.get_value(QStringLiteral("flag")).toBool());
    // A container has no value of its own and reads as the text N/A; which one is selected has to
    // be read from the group.
    EXPECT_EQ(page.get_value(QStringLiteral("AUTO1")).toString(), QStringLiteral("N/A"));
    EXPECT_TRUE(page.get_value(QStringLiteral("AUTO0")).toBool());
}

TEST_F(GuiTest, MisplacedElementsAreRefused)
{
    // The container stands outside a group, and the text input stands in a group without a
    // container. Both calls are logged and skipped, but they do not end the script, so the group
    // between them is still created.
    script::gui& page = decoder("function on_draw_gui_decoder() {\n"
                                "  Zelvaro.gui_add_new_container('Loose', true);\n"
                                "  Zelvaro.gui_add_new_selectable_containers_group('g', 'Group');\n"
                                "  Zelvaro.gui_add_text_input('t', 'Text', 'x');\n"
                                "}\n");
    page.draw_page(0);
    EXPECT_EQ(log.messages(),
              QStringList(
                  {QStringLiteral("Error: trying to add a container outside a container group."),
                   QStringLiteral("Adding GUI elements inside containers group is not allowed, please add a "
                                  "container first.")}));
    // Passing -1 asks for the items of all pages, so this also shows that no refused element has
    // ended up on another page.
    ASSERT_EQ(page.get_items(-1).size(), 1u);
    EXPECT_EQ(page.get_items(-1)[0].id, QStringLiteral("g"));
}

TEST_F(GuiTest, ValuesByKind)
{
    script::gui& page =
        decoder("function on_draw_gui_decoder() {\n"
                "  Zelvaro.gui_add_combo_box('combo', 'Combo');\n"
                "  Zelvaro.gui_add_item_to_combo_box('a');\n"
                "  Zelvaro.gui_add_item_to_combo_box('b', true);\n"
                "  Zelvaro.gui_add_baud_selector('baud', 'Baud', 9600);\n"
                "  Zelvaro.gui_add_ch_selector('ch', 'Channel', 'RX');\n"
                "  Zelvaro.gui_add_separator();\n"
                "  Zelvaro.gui_add_text_input('text', 'Text', 'hello');\n"
                "  Zelvaro.gui_add_info_label('note');\n"
                "  Zelvaro.gui_add_check_box('off', 'Off', false);\n"
                "  Zelvaro.gui_add_file_save('save', 'Save', 'csv');\n"
                "  Zelvaro.gui_add_hidden_field('hs', 'secret');\n"
                "  Zelvaro.gui_add_hidden_field('hi', 12);\n"
                "  Zelvaro.gui_add_engineering_form_input_box('eng', 'Time', 1e-6, 10, 4.7e-3, 's');\n"
                "}\n");
    page.draw_page(0);
    EXPECT_TRUE(log.all().empty()) << log.messages().join('\n').toStdString();
    // A combo box reads as the zero-based index of its selected entry: 'b' was added second and
    // with true, so the value is 1.
    EXPECT_EQ(page.get_value(QStringLiteral("combo")).toInt32(), 1);
    EXPECT_EQ(page.get_item(QStringLiteral("combo")).entries,
              QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(page.get_value(QStringLiteral("baud")).toInt32(), 9600);
    // As long as no channel is chosen the selector reads -1. The third argument is a name for a
    // new channel and is kept apart from the value.
    EXPECT_EQ(page.get_value(QStringLiteral("ch")).toInt32(), -1);
    EXPECT_EQ(page.get_item(QStringLiteral("ch")).new_channel_name, QStringLiteral("RX"));
    // Separators and info labels are added without an id and get fixed ones, "separator" and
    // "info_label".
    EXPECT_EQ(page.get_item(QStringLiteral("separator")).caption, QString());
    EXPECT_EQ(page.get_value(QStringLiteral("text")).toString(), QStringLiteral("hello"));
    EXPECT_EQ(page.get_item(QStringLiteral("info_label")).caption, QStringLiteral("note"));
    EXPECT_FALSE(page.get_value(QStringLiteral("off")).toBool());
    EXPECT_EQ(page.get_item(QStringLiteral("save")).extension, QStringLiteral("csv"));
    EXPECT_EQ(page.get_value(QStringLiteral("hs")).toString(), QStringLiteral("secret"));
    EXPECT_EQ(page.get_value(QStringLiteral("hi")).toInt32(), 12);
    // The kind of a hidden field follows the type of its first value: 12 makes an integer field,
    // while 'secret' reads back as text.
    EXPECT_EQ(page.get_item(QStringLiteral("hi")).kind, item::hidden_int);

    const item eng = page.get_item(QStringLiteral("eng"));
    // The range from 1e-6 to 10 needs three prefixes, micro, milli and none, listed from small to
    // large; C2 B5 is the micro sign in UTF-8. The start value 4.7e-3 falls under milli, so the
    // stored index is 1, and reading gives 4.7 times 1e-3 = 0.0047.
    EXPECT_EQ(eng.entries, QStringList({QString::fromUtf8("\xC2\xB5"), QStringLiteral("m"), QString()}));
    EXPECT_EQ(eng.value, QStringLiteral("1"));
    EXPECT_EQ(eng.unit, QStringLiteral("s"));
    // The number is put together from a mantissa and a prefix, so the comparison allows for
    // rounding in the last places.
    EXPECT_DOUBLE_EQ(page.get_value(QStringLiteral("eng")).toNumber(), 0.0047);

    // An unknown id reads as an empty combo box.
    EXPECT_EQ(page.get_value(QStringLiteral("nothing")).toInt32(), 0);
}

TEST_F(GuiTest, OnlyHiddenFieldsChangeAtRunTime)
{
    script::gui& page = decoder("function on_draw_gui_decoder() {\n"
                                "  Zelvaro.gui_add_hidden_field('h', 'a');\n"
                                "  Zelvaro.gui_add_text_input('t', 'Text', 'keep');\n"
                                "}\n"
                                "function on_decode_signals() {\n"
                                "  Zelvaro.gui_set_hidden_field('h', 5);\n"
                                "  Zelvaro.gui_set_hidden_field('t', 'changed');\n"
                                "  Zelvaro.gui_set_hidden_field('none', 'x');\n"
                                "  return Zelvaro.gui_get_value('h') + '/' + Zelvaro.gui_get_value('t');\n"
                                "}\n");
    // The fields come into being when the page is drawn. Without this step the decode function
    // would find neither h nor t.
    page.draw_page(0);
    // The function runs on the instance's own engine, whose API object works on the items just
    // drawn.
    const QString read = instance->get_engine()
                             .run(false, instance->get_source(), QStringLiteral("on_decode_signals"),
                                  vel::timeout{test_wait::generous_ms, false})
                             .toString();
    // The hidden field changes from the text 'a' to the number 5, while the text input keeps its
    // value. The script reaches its return statement, so refused changes do not end the run.
    EXPECT_EQ(read, QStringLiteral("5/keep"));
    EXPECT_EQ(log.messages(),
              QStringList(
                  {QStringLiteral("Unable to set the value of the gui item t.                          Only "
                                  "items of type  \"Hidden\" can be modified in run time"),
                   QStringLiteral("ID: nonenot found in the user interface! Unable to set hidden field.")}));
}

TEST_F(GuiTest, RedrawTellsWhetherTheLayoutDependsOnTheEntries)
{
    script::gui& page = decoder("function on_draw_gui_decoder() {\n"
                                "  Zelvaro.gui_add_check_box('more', 'More', false);\n"
                                "  if (Zelvaro.gui_get_value('more'))\n"
                                "    Zelvaro.gui_add_text_input('extra', 'Extra', '');\n"
                                "}\n");
    page.draw_page(0);
    std::vector<item> entered = page.get_items(0);
    ASSERT_EQ(entered.size(), 1u);
    // redraw_page returns true when the new drawing differs in layout from the previous one. Here
    // both consist of the same check box.
    EXPECT_FALSE(page.redraw_page(0));

    // The drawing reads the entries of the page as it is being redrawn: it is
    // cleared first, so the check box reads as unknown and the layout stays.
    entered[0].value = QStringLiteral("True");
    page.set_items(entered, 0);
    EXPECT_FALSE(page.redraw_page(0));
    // The script draws the box unchecked, but the entered value is put back afterwards, so a
    // redraw does not lose what the user has set.
    EXPECT_EQ(page.get_items(0).at(0).value, QStringLiteral("True"));
}

TEST_F(GuiTest, RedrawSeesChangedLayouts)
{
    // Reloading keeps a declared global that has no initialiser.
    script::gui& page = decoder("var calls;\n"
                                "function on_draw_gui_decoder() {\n"
                                "  calls = (calls || 0) + 1;\n"
                                "  Zelvaro.gui_add_text_input('t' + calls, 'Text', 'v');\n"
                                "}\n");
    // This drawing sets calls to 1 and names the input t1. The redraw below counts on and names it
    // t2, so the layout is different each time.
    page.draw_page(0);
    auto entered = page.get_items(0);
    entered[0].value = QStringLiteral("typed");
    page.set_items(entered, 0);
    // The changed id is reported as a new layout.
    EXPECT_TRUE(page.redraw_page(0));
    ASSERT_EQ(page.get_items(0).size(), 1u);
    // The script would fill in 'v'; the typed text is kept even though the layout has changed.
    EXPECT_EQ(page.get_items(0)[0].value, QStringLiteral("typed"));
}

TEST_F(GuiTest, PageCountAndEvaluation)
{
    // Both functions are optional: without one for the page count there is one page, and without
    // one for the evaluation a page counts as accepted, which is what the empty string means.
    script::gui& plain = decoder("function on_draw_gui_decoder() {}\n");
    EXPECT_EQ(plain.get_n_pages(), 1);
    EXPECT_EQ(plain.eval(0), QString());

    script::gui& paged =
        decoder("function on_get_n_pages_gui_decoder() { return 3; }\n"
                "function on_eval_gui_decoder(page) { return page == 1 ? 'bad entry' : ''; }\n");
    EXPECT_EQ(paged.get_n_pages(), 3);
    EXPECT_EQ(paged.eval(0), QString());
    // The page number is passed on to the script, so one function can judge several pages. Text in
    // the result is the complaint about that page.
    EXPECT_EQ(paged.eval(1), QStringLiteral("bad entry"));

    // A script that fails while evaluating must not look like an accepted page, so the error has
    // to give a text that is not empty.
    script::gui& broken = decoder("function on_eval_gui_decoder(page) { return undefined_name; }\n");
    EXPECT_FALSE(broken.eval(0).isEmpty());
}

TEST_F(GuiTest, ImportsAnotherScriptsPageIntoTheOpenTab)
{
    write_script(QStringLiteral("uart.js"), "function on_draw_gui_decoder() {\n"
                                            "  Zelvaro.gui_add_baud_selector('baud', 'Baud', 115200);\n"
                                            "}\n");
    script::gui& page = decoder("function on_draw_gui_decoder() {\n"
                                "  Zelvaro.gui_add_new_tab('Imported', true);\n"
                                "  Zelvaro.gui_import_from_decoder('uart.js');\n"
                                "  Zelvaro.gui_end_tab();\n"
                                "  Zelvaro.gui_add_text_input('after', 'After', '');\n"
                                "}\n");
    // Page 2 is drawn and not page 0, so that the checks can tell whether the page number reaches
    // the imported items as well.
    page.draw_page(2);
    EXPECT_TRUE(log.all().empty()) << log.messages().join('\n').toStdString();
    const auto items = page.get_items(2);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].id, QStringLiteral("baud"));
    // The imported script opens no tab itself. Its item becomes a child of the tab that was open
    // in the importing script.
    EXPECT_EQ(items[1].parent_id, QStringLiteral("AUTO0"));
    EXPECT_EQ(items[1].page, 2);
    // The tab was closed before this item was added, so the import has not disturbed the
    // importer's nesting.
    EXPECT_EQ(items[2].parent_id, QString());
}

TEST_F(GuiTest, FailedImportsRaiseAnError)
{
    // The file exists outside the library, so its import fails because of the name and not because
    // there is nothing to read.
    write_script(QStringLiteral("../outside.js"), "function on_draw_gui_decoder() {}\n");
    // The first import fails inside a try and the script goes on, which shows that the error can
    // be caught. The second is not caught and ends the drawing.
    script::gui& page = decoder("function on_draw_gui_decoder() {\n"
                                "  try { Zelvaro.gui_import_from_trigger('missing.js'); } catch (e) {\n"
                                "    Zelvaro.console_info_msg(e.message);\n"
                                "  }\n"
                                "  Zelvaro.gui_import_from_decoder('../outside.js');\n"
                                "}\n");
    page.draw_page(0);
    const QStringList lines = log.messages();
    // The six lines are two for loading the missing file, the message the script logs after
    // catching the error, the refused name, and two for the uncaught error. The indexes below rely
    // on this count.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Script error: SyntaxError")));
    EXPECT_EQ(lines[2], QStringLiteral("Importing trigger GUI from missing.js failed."));
    EXPECT_EQ(lines[3], QStringLiteral("Script file name leaves the script library folder: ../outside.js"));
    EXPECT_EQ(lines[4],
              QStringLiteral("Script error: Error: Importing decoder GUI from ../outside.js failed."));
}

// Pages that import themselves, directly, through other pages or through a
// link to their file, or nest imports past the bound: the import that would
// close the circle fails with the import error in the script that asked for
// it, the drawing ends, and every level's engine and thread are gone with
// it. Another page function of the same file is no circle.
TEST_F(GuiTest, PagesImportingThemselvesEndInTheImportError)
{
    // A decoder page that imports the decoder page of `next`, between two entries.
    auto importing = [](const char* next) {
        // The two inputs show how far a drawing got: when the import raises an error, 'before' is
        // there and 'after' is not.
        return QStringLiteral("function on_draw_gui_decoder() {\n"
                              "  Zelvaro.gui_add_text_input('before', 'Before', '');\n"
                              "  Zelvaro.gui_import_from_decoder('%1');\n"
                              "  Zelvaro.gui_add_text_input('after', 'After', '');\n"
                              "}\n")
            .arg(QLatin1String(next))
            .toUtf8();
    };
    // A symbolic link can be resolved to the path of its target. A hard link is an equal second
    // name of the same file, so comparing resolved paths alone would not find that circle. The
    // name hides the POSIX function link in this scope, hence the call with a leading :: below.
    enum class link { symbolic, hard };
    struct row
    {
        const char* name;
        QByteArray page;
        std::vector<std::pair<QString, QByteArray>> others;
        // Links to the page itself, made beside it.
        std::vector<std::pair<QString, link>> links;
        // The console's error lines, in order; the items drawn, by id.
        QStringList errors;
        QStringList ids;
    };
    std::vector<std::pair<QString, QByteArray>> deep;
    // Builds a chain in which d1 imports d2 and so on up to d12, which names d13. That file is
    // never written: the bound has to stop the chain earlier, or a load error would appear in the
    // log.
    for (int level = 1; level <= 12; ++level) {
        const QByteArray next = "d" + QByteArray::number(level + 1) + ".js";
        deep.emplace_back(QStringLiteral("d%1.js").arg(level),
                          "function on_draw_gui_decoder() { Zelvaro.gui_import_from_decoder('" + next +
                              "'); }\n");
    }
    // The imports of d1 to d8 are accepted, eight levels deep, and the ninth is refused. The error
    // is raised in d8, the script that asks for d9.
    const QString nested_failure = QStringLiteral("Importing decoder GUI from d9.js failed.");
    // With two pages importing each other, page.js adds 'before' and imports other.js, which adds
    // its own 'before' and fails on page.js. That error ends the drawing of other.js only; page.js
    // goes on and adds 'after'. This gives before, before, after and a single error.
    const row rows[] = {
        {"a page importing itself",
         importing("page.js"),
         {},
         {},
         {QStringLiteral("Script error: Error: Importing decoder GUI from page.js failed."),
          QStringLiteral("At line: 3")},
         {QStringLiteral("before")}},
        {"two pages importing each other",
         importing("other.js"),
         {{QStringLiteral("other.js"), importing("page.js")}},
         {},
         {QStringLiteral("Script error: Error: Importing decoder GUI from page.js failed."),
          QStringLiteral("At line: 3")},
         {QStringLiteral("before"), QStringLiteral("before"), QStringLiteral("after")}},
        {"an imported builder form importing itself",
         "function on_draw_gui_decoder() { Zelvaro.gui_import_from_builder('form.js'); }\n",
         {{QStringLiteral("form.js"), "function on_draw_gui_signal_builder() {\n"
                                      "  Zelvaro.gui_add_check_box('form', 'Form', true);\n"
                                      "  Zelvaro.gui_import_from_builder('form.js');\n"
                                      "}\n"}},
         {},
         {QStringLiteral("Script error: Error: Importing signal builder GUI from form.js failed."),
          QStringLiteral("At line: 3")},
         {QStringLiteral("form")}},
        {"imports nested past the bound",
         "function on_draw_gui_decoder() { Zelvaro.gui_import_from_decoder('d1.js'); }\n",
         deep,
         {},
         {QStringLiteral("Script error: Error: ") + nested_failure, QStringLiteral("At line: 1")},
         {}},
        {"the other page functions of the same file",
         "function on_draw_gui_decoder() { Zelvaro.gui_import_from_trigger('page.js'); }\n"
         "function on_draw_gui_trigger() { Zelvaro.gui_import_from_builder('page.js'); }\n"
         "function on_draw_gui_signal_builder() { Zelvaro.gui_add_text_input('own', 'Own', ''); }\n",
         {},
         {},
         {},
         {QStringLiteral("own")}},
        // A link is the file it leads to, whatever its name or path.
        {"a page importing a symbolic link to itself",
         importing("sub/symbolic.js"),
         {},
         {{QStringLiteral("sub/symbolic.js"), link::symbolic}},
         {QStringLiteral("Script error: Error: Importing decoder GUI from sub/symbolic.js failed."),
          QStringLiteral("At line: 3")},
         {QStringLiteral("before")}},
        {"a page importing a hard link to itself",
         importing("hard.js"),
         {},
         {{QStringLiteral("hard.js"), link::hard}},
         {QStringLiteral("Script error: Error: Importing decoder GUI from hard.js failed."),
          QStringLiteral("At line: 3")},
         {QStringLiteral("before")}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        for (const auto& [name, text] : r.others)
            write_script(name, text);
        // Writes page.js for this row. It has to come before the links are made, because a hard
        // link needs an existing file.
        script::gui& page = decoder(r.page);
        for (const auto& [name, kind] : r.links) {
            const QString target = folder + QStringLiteral("page.js");
            const QString path = folder + name;
            // A link may lie in a subfolder that does not exist yet.
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            // Neither way of linking replaces an existing file, so a leftover of the same name has
            // to go first.
            QFile::remove(path);
            if (kind == link::symbolic)
                ASSERT_TRUE(QFile::link(target, path));
            else
                ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()),
                          0);
        }
        // Counted after the instance has been built, so its own threads are part of the base and
        // only those started by the imports can exceed it.
        const int before = thread_count();
        log.clear();
        page.draw_page(0);
        QStringList errors;
        for (const script_test::console_line& line : log.all()) {
            // Only lines at error level are collected; other lines are left out of the comparison.
            if (line.level == script::console::level_error)
                errors << line.message;
        }
        EXPECT_EQ(errors, r.errors);
        QStringList ids;
        for (const item& it : page.get_items(0))
            ids << it.id;
        EXPECT_EQ(ids, r.ids);
        // A thread may take a moment to disappear from the count, so this waits for the number to
        // fall instead of comparing once.
        EXPECT_TRUE(test_wait::until([&] { return thread_count() <= before; }))
            << thread_count() << " threads, " << before << " before";
    }
}

TEST_F(GuiTest, StreamRoundTripAndOlderItems)
{
    // An empty program is enough here, as the items are put in directly and nothing is drawn.
    script::gui& page = decoder("");
    item combo;
    combo.kind = item::combo_box;
    combo.id = QStringLiteral("c");
    combo.caption = QStringLiteral("Combo");
    combo.entries = QStringList({QStringLiteral("x"), QStringLiteral("y")});
    combo.value = QStringLiteral("1");
    combo.page = 3;
    // Fields that follow each other in the stream hold different texts, so one read from the wrong
    // place would be noticed.
    item eng;
    eng.kind = item::engineering_input;
    eng.id = QStringLiteral("e");
    eng.mantissa = QStringLiteral("4.7");
    eng.unit = QStringLiteral("s");
    eng.new_channel_name = QStringLiteral("n");
    eng.extension = QStringLiteral("x");
    eng.parent_id = QStringLiteral("AUTO0");
    // With -1 the combo box keeps its own page number 3, which is checked again after reading.
    page.set_items({combo, eng}, -1);

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << page;
    }
    // This replaces the first instance, so the items can reach the copy only through the bytes.
    script::gui& copy = decoder("");
    QDataStream in(bytes);
    in >> copy;
    ASSERT_EQ(in.status(), QDataStream::Ok);
    const auto items = copy.get_items(-1);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].entries, combo.entries);
    EXPECT_EQ(items[0].page, 3);
    EXPECT_EQ(items[1].mantissa, QStringLiteral("4.7"));
    EXPECT_EQ(items[1].parent_id, QStringLiteral("AUTO0"));
    EXPECT_EQ(items[1].extension, QStringLiteral("x"));

    // A version 0 item has no page.
    QByteArray old;
    {
        QDataStream out(&old, QIODevice::WriteOnly);
        // Written by hand in the old layout: page version 0, one item, item version 0, then the
        // fields without a page number. The integer types belong to the format, as each decides
        // how many bytes are written, so they must not be changed here.
        out << qint32(0) << qint64(1) << qint32(0) << QStringLiteral("cap") << QStringLiteral("id")
            << QString() << qint8(4) << qint64(0) << QStringLiteral("v") << QString() << QString()
            << QString() << QString();
    }
    QDataStream old_in(old);
    old_in >> copy;
    ASSERT_EQ(old_in.status(), QDataStream::Ok);
    // Reading replaces the items: the two from the first part are gone and only the old one is
    // left.
    ASSERT_EQ(copy.get_items(-1).size(), 1u);
    // An item without a stored page number gets -1, the value for no particular page.
    EXPECT_EQ(copy.get_items(-1)[0].page, -1);
    EXPECT_EQ(copy.get_value(QStringLiteral("id")).toString(), QStringLiteral("v"));
}

TEST_F(GuiTest, CorruptStreamsAreReportedAndKeepTheItems)
{
    script::gui& page = decoder("");
    // Added directly through the C++ method, without a script. This is the item that has to
    // survive each failed reading below.
    page.add_text_input(QStringLiteral("t"), QStringLiteral("T"), QStringLiteral("kept"));
    // In each row a temporary stream writes into the byte array and is gone at the end of its
    // statement, so the bytes are complete when they are returned.
    const std::pair<const char*, QByteArray> cases[] = {
        {"unknown page version",
         [] {
             QByteArray b;
             QDataStream(&b, QIODevice::WriteOnly) << qint32(7);
             return b;
         }()},
        {"negative count",
         [] {
             QByteArray b;
             // The count is signed in the stream, so a negative number can be read and has to be
             // rejected before it is used as a size.
             QDataStream(&b, QIODevice::WriteOnly) << qint32(0) << qint64(-1);
             return b;
         }()},
        {"huge count, short data",
         [] {
             QByteArray b;
             QDataStream(&b, QIODevice::WriteOnly) << qint32(0) << qint64(1) << qint64(1) << qint32(1);
             return b;
         }()},
        {"unknown item version",
         [] {
             QByteArray b;
             // The item version is 9, where the other tests use 0 and 1. The reader cannot know
             // which fields follow and has to give up on the whole page.
             QDataStream(&b, QIODevice::WriteOnly) << qint32(0) << qint64(1) << qint32(9);
             return b;
         }()},
        {"caption longer than the data",
         [] {
             QByteArray b;
             // A QString is stored as its length in bytes followed by UTF-16 units. The length
             // claims almost 2 GiB, and it is even, so it is not wrong in itself; but only four
             // bytes follow, the letters A and B.
             QDataStream(&b, QIODevice::WriteOnly) << qint32(0) << qint64(1) << qint32(1) << quint32(0x7ffffffe)
                                                   << quint32(0x00410042);
             return b;
         }()},
        {"entry longer than the data",
         [] {
             QByteArray b;
             // The item is well formed up to its list of entries. The single entry claims
             // 0x00100000 = 1048576 bytes, and the data ends right there.
             QDataStream(&b, QIODevice::WriteOnly) << qint32(0) << qint64(1) << qint32(1) << QString() << QString()
                                                   << QString() << qint8(0) << qint64(1) << quint32(0x00100000);
             return b;
         }()},
    };
    for (const auto& [name, bytes] : cases) {
        QDataStream in(bytes);
        in >> page;
        // A failure is reported through the state of the stream, so whoever reads a page has to
        // check the status afterwards.
        EXPECT_NE(in.status(), QDataStream::Ok) << name;
        // The same page is used for all rows. Items are taken over only from a complete reading,
        // so the value must still be there after each failure.
        EXPECT_EQ(page.get_value(QStringLiteral("t")).toString(), QStringLiteral("kept")) << name;
    }
}

} // namespace
