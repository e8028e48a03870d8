/*
 * Drives the list page of the signal-builder wizard and the new-script wizard behind its create
 * button, then checks the script file, the editor launch and the messages. The fixture adds an
 * editor environment and a catcher of opened URLs to its base, so launches and page visits can be
 * read back. Tests that make a script go through create(), which shows the list, lets a callback
 * play the user in the new-script wizard and cancels the list afterwards. The code command and the
 * editor settings are put in place before create(), because the launch follows from finishing that
 * wizard.
 */
#include "builder_fixture.h"
#include "editor_environment.h"

#include "common/log_capture.h"
#include "highlevel/scripts/wizard/addwizard/addnewscriptwizard.h"
#include "highlevel/scripts/wizard/addwizard/addnewscriptwizardpages.h"
#include "script_library/url_catcher.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_lineedit.h"

#include <QTest>
#include <QTextEdit>

using namespace wizard_test;

namespace {

class BuilderListPage : public builder_fixture
{
protected:
    // The base goes first, because the editor environment is built on the path of data, which
    // belongs to the base.
    void SetUp() override
    {
        builder_fixture::SetUp();
        editor = std::make_unique<editor_environment>(data.path());
        catcher = std::make_unique<script_library_test::url_catcher>();
    }
    // Reverse order of SetUp: the editor environment works under the path of data, so it goes
    // before the base takes its own things down.
    void TearDown() override
    {
        catcher.reset();
        editor.reset();
        builder_fixture::TearDown();
    }

    // Presses "Create a new script" on a signal-builder wizard's list; the
    // new-script wizard gets the answer.
    void create(const std::function<void(AddNewScriptWizard*)>& answer)
    {
        AddScriptBuilderWizzard wizard(&ws(), no_decoder, -1, nullptr, false);
        wizard.show();
        // Has to exist before the click: the new-script wizard has come and gone by the time
        // click() returns, and the count is read right after.
        modal_answer<AddNewScriptWizard> new_script(answer);
        wizard.createButton()->click();
        EXPECT_EQ(new_script.count(), 1);
        EXPECT_TRUE(wizard.isVisible());
        wizard.cancelButton()->click();
    }
    // Through the three pages with these values, then Finish.
    static void fill_and_finish(AddNewScriptWizard* w, const QString& name)
    {
        // Each page is filled before Next leaves it, and the code choice on the third page is made
        // before Finish.
        w->namePage()->nameEdit()->setText(name);
        w->nextButton()->click();
        w->metaInfoPage()->protocolEdit()->setText(QStringLiteral("Gen proto"));
        w->metaInfoPage()->authorEdit()->setText(QStringLiteral("Ann Vale"));
        w->metaInfoPage()->urlEdit()->setText(QStringLiteral("ann@example.com"));
        w->metaInfoPage()->descriptionEdit()->setPlainText(QStringLiteral("Makes test signals"));
        w->nextButton()->click();
        w->prepareCodePage()->signalBox()->setChecked(true);
        w->finishButton()->click();
    }

    // Sorted by name, so two listings of the same files compare equal.
    QStringList folder_files() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    std::unique_ptr<editor_environment> editor;
    std::unique_ptr<script_library_test::url_catcher> catcher;
};

TEST_F(BuilderListPage, EscapeLeavesTheWizardOpenAndTypingFiltersTheList)
{
    AddScriptBuilderWizzard wizard(&ws(), no_decoder, -1, nullptr, false);
    wizard.show();
    QTest::keyClick(wizard.listPage(), Qt::Key_Escape);
    EXPECT_TRUE(wizard.isVisible());
    QTest::keyClick(wizard.listPage(), Qt::Key_G, Qt::NoModifier);
    // The typed key may reach the filter later than keyClick returns, so the text is polled while
    // events are served.
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        return wizard.listPage()->list()->filterEdit()->text().compare(QStringLiteral("g"),
                                                                       Qt::CaseInsensitive) == 0;
    }));
    EXPECT_TRUE(wizard.isVisible());
}

TEST_F(BuilderListPage, CreateWritesTheScriptFromTheTemplatesOpensItAndTheListShowsItAfterARescan)
{
    ASSERT_TRUE(editor->install_code_command());
    // Arguments after the settings: offer VSCode when it is missing, use VSCode, and the path of a
    // custom editor, which is empty here.
    editor_environment::set_editor(*settings, true, true, QString());
    create([](AddNewScriptWizard* w) { fill_and_finish(w, QStringLiteral("my gen")); });
    const QString path = folder + QStringLiteral("my gen.js");
    // The path with its blank is the editor's one argument; no shell.
    EXPECT_EQ(editor->recorded_arguments(), QStringList{path});
    EXPECT_TRUE(catcher->opened.isEmpty());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(file.readAll());
    // The first four are what fill_and_finish typed. The last two are script functions, and both
    // are expected although the helper ticks only the signal box.
    for (const char* value : {"Gen proto", "Ann Vale", "ann@example.com", "Makes test signals",
                              "on_build_signals", "on_decode_signals"})
        EXPECT_TRUE(text.contains(QLatin1String(value))) << value;
    // A placeholder left behind would mean a template value was not replaced. The search is for
    // substrings, so the typed values must not contain these words themselves.
    for (const char* placeholder : {"pname", "pauthor", "purl", "pdesc"})
        EXPECT_FALSE(text.contains(QLatin1String(placeholder))) << placeholder;

    // Nothing joined the workspace; the next list shows the new script.
    EXPECT_EQ(manager().builders_count(), 0);
    // The argument true asks for the rescan. It has to come before the wizard is built, so that
    // its list can include the new file.
    script::library::instance().get_scripts(true);
    AddScriptBuilderWizzard wizard(&ws(), no_decoder, -1, nullptr, false);
    wizard.show();
    EXPECT_TRUE(choose(wizard.listPage()->list(), QStringLiteral("my gen.js")));
    wizard.cancelButton()->click();
}

TEST_F(BuilderListPage, TheSettingsChooseTheEditorAndWhetherToLookForCode)
{
    struct editor_case
    {
        const char* what;
        bool ask;
        bool use_code;
        bool code_installed;
        bool custom_path;
        bool offered;
        QString logged;
    };
    // The offer is expected in one row only: VSCode is wanted, it is missing, and the settings say
    // to ask. With ask off, the same missing command is just logged as failed.
    const editor_case cases[] = {
        {"code found", true, true, true, false, false, QStringLiteral("VSCode success")},
        {"code missing, looked for", true, true, false, false, true, QStringLiteral("VSCode failed")},
        {"code missing, not looked for", false, true, false, false, false, QStringLiteral("VSCode failed")},
        {"custom editor", true, false, true, true, false, QStringLiteral("custom editor success")},
        {"custom editor without a path", false, false, false, false, false,
         QStringLiteral("custom editor failed")},
    };
    int n = 0;
    for (const editor_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both branches are needed, since an installed command would otherwise carry over from the
        // row before.
        if (c.code_installed)
            ASSERT_TRUE(editor->install_code_command());
        else
            editor->remove_code_command();
        editor_environment::set_editor(*settings, c.ask, c.use_code,
                                       c.custom_path ? editor_environment::recorder() : QString());
        // Drops launches recorded for earlier rows, so the checks below speak for this row alone.
        editor->forget();
        LogCapture log;
        QString offer_text;
        // Stands ready in each row, whether or not an offer is expected; with no message box its
        // count stays 0.
        modal_answer<QMessageBox> offer([&](QMessageBox* box) {
            offer_text = box->text();
            script_library_test::click_box_button(box, QStringLiteral("No"));
        });
        // Gives "new 1" to "new 5", so no row meets a script that an earlier one wrote.
        const QString name = QStringLiteral("new %1").arg(++n);
        create([&](AddNewScriptWizard* w) { fill_and_finish(w, name); });
        EXPECT_TRUE(QFile::exists(folder + name + QStringLiteral(".js")));
        EXPECT_EQ(offer.count(), c.offered ? 1 : 0);
        if (c.offered) {
            EXPECT_TRUE(offer_text.startsWith(QStringLiteral("We recommend using VSCode text editor")));
        }
        // The outcome of the launch can be logged after create() returns, so it is waited for
        // before the editor's record is read.
        EXPECT_TRUE(test_wait::until_serving_events([&] { return log.count(c.logged) == 1; }));
        // The expected log text also picks the branch: "VSCode success" and "custom editor
        // success" need a recorded launch with the new path, the failed ones need none.
        if (c.logged.endsWith(QStringLiteral("success"))) {
            EXPECT_EQ(editor->recorded_arguments(), QStringList{folder + name + QStringLiteral(".js")});
        } else {
            EXPECT_FALSE(editor->started_anything());
        }
        EXPECT_TRUE(catcher->opened.isEmpty()); // "No" opens no page
    }
}

TEST_F(BuilderListPage, AScriptThatCannotBeCreatedIsReportedAndOpensNoEditor)
{
    ASSERT_TRUE(editor->install_code_command());
    editor_environment::set_editor(*settings, false, true, QString());
    write(QStringLiteral("taken.js"), "// someone's script");
    // Names that page 0 would refuse, as if the folder changed after it.
    for (const QString& name : {QStringLiteral("taken"), QStringLiteral("../escaped")}) {
        SCOPED_TRACE(name.toStdString());
        box_answer report(QStringLiteral("Ok"));
        create([&](AddNewScriptWizard* w) {
            // Setting the field and calling accept() goes round the Next button and its page
            // checks, so the name reaches the creating code itself.
            w->setField(QStringLiteral("FileName"), name);
            w->accept();
        });
        EXPECT_EQ(report.answer.count(), 1);
        EXPECT_TRUE(report.text.contains(name + QStringLiteral(".js")));
        EXPECT_FALSE(editor->started_anything());
    }
    // The existing script must keep its bytes, which shows that the refused "taken" did not
    // overwrite it.
    QFile taken(folder + QStringLiteral("taken.js"));
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), QByteArray("// someone's script"));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("../escaped.js")));
}

TEST_F(BuilderListPage, CancelOnAnyPageOfTheNewScriptWizardWritesNothing)
{
    ASSERT_TRUE(editor->install_code_command());
    editor_environment::set_editor(*settings, false, true, QString());
    const QStringList before = folder_files();
    for (int pages_forward = 0; pages_forward < 3; ++pages_forward) {
        SCOPED_TRACE(pages_forward);
        create([&](AddNewScriptWizard* w) {
            // A usable name lets Next leave the first page in the rounds that go further; with
            // pages_forward at 2, two clicks end on page id 2.
            w->namePage()->nameEdit()->setText(QStringLiteral("never"));
            for (int p = 0; p < pages_forward; ++p)
                w->nextButton()->click();
            EXPECT_EQ(w->currentId(), pages_forward);
            w->cancelButton()->click();
        });
    }
    // Compared once after all three rounds, so a file left by any of them would show up here.
    EXPECT_EQ(folder_files(), before);
    EXPECT_FALSE(editor->started_anything());
}

} // namespace
