/*
 * Checks the builder wizard in both its kinds, signal builder and pattern generator, chosen by the
 * constructor's last argument. The id decides between editing an instance and adding one, and a
 * library row makes it add without the list. Page id 0 is the list and setting pages start at id
 * 1, so page(wizard, 0) is the page with id 1. A chosen script joins the workspace when its first
 * setting page is entered and is withdrawn unless Finish is pressed, which the tests follow
 * through the manager's counts. Loops share one workspace, so a round takes out what it leaves
 * behind before the next one counts.
 */
#include "builder_fixture.h"

#include "common/log_capture.h"
#include "features/scripting/global_keys.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "script_library/url_catcher.h"
#include "vel_widgets/sections/vel_vtab.h"

#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

using namespace wizard_test;

namespace {

// Adds nothing to the base; it gives these tests a suite name of their own.
class BuilderWizard : public builder_fixture
{
};

// Rows of the list once it has shown them.
QStringList shown_files(ProtocolsSupportedListView* list, int expected_rows)
{
    // Filled only once enough rows are there, so a timeout returns an empty list and the caller's
    // comparison fails.
    QStringList files;
    test_wait::until_serving_events([&] {
        QStandardItemModel* rows = list->treeView()->shownModel();
        // The model may not exist yet, or may still be filling. The expected number is a minimum:
        // surplus rows are returned too, so a caller comparing the whole list notices them.
        if (!rows || rows->rowCount() < expected_rows)
            return false;
        files.clear();
        for (int r = 0; r < rows->rowCount(); ++r)
            files << rows->item(r, 0)->data(ProtocolsSupportedThread::path_role).toString();
        return true;
    });
    return files;
}

TEST_F(BuilderWizard, ModeAndTitleFollowTheKindAndTheId)
{
    // One instance of each kind, so that the edit rows have an id to open and the last row has an
    // id of the wrong kind.
    const auto builder = manager().add_builder(QStringLiteral("gen.js"));
    const auto generator = manager().add_oci_builder(QStringLiteral("pg.js"));
    struct mode_case
    {
        const char* what;
        script::id id;
        bool oci;
        bool edit;
        QString title;
        QString page_title_end;
    };
    const mode_case cases[] = {
        {"add builder", no_decoder, false, false, QStringLiteral(": Add a new builder"),
         QStringLiteral("builder")},
        {"add pattern generator", no_decoder, true, false, QStringLiteral(": Add a new Pattern generator"),
         QStringLiteral("Pattern generator")},
        {"edit builder", builder->get_id(), false, true, QStringLiteral(": Edit builder"),
         QStringLiteral("builder")},
        {"edit pattern generator", generator->get_id(), true, true,
         QStringLiteral(": Edit Pattern generator"), QStringLiteral("Pattern generator")},
        // Only the pattern generators are searched: a builder's id adds.
        {"builder id, pattern generator kind", builder->get_id(), true, false,
         QStringLiteral(": Add a new Pattern generator"), QStringLiteral("Pattern generator")},
    };
    for (const mode_case& c : cases) {
        SCOPED_TRACE(c.what);
        AddScriptBuilderWizzard wizard(&ws(), c.id, -1, nullptr, c.oci);
        wizard.show();
        EXPECT_EQ(wizard.isEditMode(), c.edit);
        EXPECT_TRUE(wizard.windowTitle().endsWith(c.title)) << wizard.windowTitle().toStdString();
        // An editing wizard has no list page at all, and therefore starts on page id 1 instead of
        // 0.
        EXPECT_EQ(wizard.listPage() == nullptr, c.edit);
        EXPECT_EQ(wizard.currentId(), c.edit ? 1 : 0);
        EXPECT_EQ(wizard.createButton()->isVisible(), !c.edit);
        if (c.edit) {
            EXPECT_TRUE(page(wizard, 0)->form()->title()->text().endsWith(QStringLiteral(": Configure ") +
                                                                          c.page_title_end));
        }
        // The adding wizards are cancelled while still on the list, before any script was chosen,
        // so they leave the counts at the end untouched.
        wizard.cancelButton()->click();
    }
    // The edited ones stayed; nothing else was added.
    EXPECT_EQ(manager().builders_count(), 1);
    EXPECT_EQ(manager().oci_builders_count(), 1);
}

TEST_F(BuilderWizard, ButtonsLogTheirNamesAsWritten)
{
    AddScriptBuilderWizzard wizard(&ws(), no_decoder, -1, nullptr, false);
    wizard.show();
    // The prefixes differ: Create and Next log under the builder wizard's name, the other four
    // under DecoderWizard. The strings are compared exactly, so renaming a button changes its log
    // line and breaks this table.
    const std::pair<Vel_widgets::Vel_button*, QString> buttons[] = {
        {wizard.createButton(), QStringLiteral("AddScriptBuilderWizzard/CreateNew")},
        {wizard.nextButton(), QStringLiteral("AddScriptBuilderWizzard/Next")},
        {wizard.finishButton(), QStringLiteral("DecoderWizard/Finish")},
        {wizard.helpButton(), QStringLiteral("DecoderWizard/Help")},
        {wizard.backButton(), QStringLiteral("DecoderWizard/Back")},
        {wizard.cancelButton(), QStringLiteral("DecoderWizard/Cancel")},
    };
    for (const auto& b : buttons) {
        // A new capture for each button, so the count of 1 below belongs to this press alone.
        LogCapture log;
        // A press logs (a disabled button takes none); the release away
        // from the button clicks nothing.
        b.first->setEnabled(true);
        // The press lands inside the button at (2, 2) and the release outside it at (-50, -50),
        // which Qt does not treat as a click.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(b.first, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-50, -50), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(b.first, &release);
        EXPECT_EQ(log.count(QStringLiteral("\"%1\" clicked").arg(b.second)), 1) << b.second.toStdString();
    }
    // Cancel and Finish were pressed too; an open wizard shows that neither of them acted.
    EXPECT_TRUE(wizard.isVisible());
}

TEST_F(BuilderWizard, TheListHoldsOnlyScriptsOfTheWizardsKind)
{
    // A pure decoder, which must appear in neither list.
    write(QStringLiteral("dec.js"), decoder_script(QStringLiteral("Dec"), QString()));
    for (bool oci : {false, true}) {
        AddScriptBuilderWizzard wizard(&ws(), no_decoder, -1, nullptr, oci);
        wizard.show();
        // Waits for one row and then compares the whole list, so a script of the other kind or the
        // decoder would fail it as an extra entry.
        EXPECT_EQ(shown_files(wizard.listPage()->list(), 1),
                  QStringList{oci ? QStringLiteral("pg.js") : QStringLiteral("gen.js")});
        wizard.cancelButton()->click();
    }
}

TEST_F(BuilderWizard, CreateShowsOnTheListPageOnlyAndBackToTheListWithdrawsTheBuilder)
{
    auto wizard = add_wizard(false, QStringLiteral("gen.js"));
    EXPECT_EQ(manager().builders_count(), 1);
    EXPECT_FALSE(wizard->createButton()->isVisible());
    wizard->backButton()->click();
    EXPECT_EQ(wizard->currentId(), 0);
    EXPECT_TRUE(wizard->createButton()->isVisible());
    EXPECT_EQ(manager().builders_count(), 0);
    // The setting page object outlives the step back, but it lets go of the withdrawn instance.
    EXPECT_EQ(page(*wizard, 0)->instance(), nullptr);

    // Chosen again, it joins again.
    wizard->nextButton()->click();
    EXPECT_EQ(wizard->currentId(), 1);
    EXPECT_EQ(manager().builders_count(), 1);
    EXPECT_FALSE(wizard->createButton()->isVisible());
}

TEST_F(BuilderWizard, LeavingWithoutFinishWithdrawsAnAddedScriptAndKeepsAnEditedOne)
{
    struct leave_case
    {
        const char* what;
        std::function<void(AddScriptBuilderWizzard&)> leave;
    };
    // Three ways out that must end alike: the button, the key and closing the window.
    const leave_case ways[] = {
        {"Cancel", [](AddScriptBuilderWizzard& w) { w.cancelButton()->click(); }},
        {"Escape", [](AddScriptBuilderWizzard& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close", [](AddScriptBuilderWizzard& w) { w.close(); }},
    };
    for (const leave_case& way : ways) {
        SCOPED_TRACE(way.what);
        for (bool oci : {false, true}) {
            auto wizard = add_wizard(oci, oci ? QStringLiteral("pg.js") : QStringLiteral("gen.js"));
            EXPECT_EQ(oci ? manager().oci_builders_count() : manager().builders_count(), 1);
            way.leave(*wizard);
            EXPECT_FALSE(wizard->isVisible());
            // Both counts are checked, whichever kind was added.
            EXPECT_EQ(manager().builders_count(), 0);
            EXPECT_EQ(manager().oci_builders_count(), 0);
        }
        // The second half leaves an editing wizard the same way; this instance was in the
        // workspace before the wizard and must stay.
        const auto generator = manager().add_oci_builder(QStringLiteral("pg.js"));
        AddScriptBuilderWizzard edit(&ws(), generator->get_id(), -1, nullptr, true);
        edit.show();
        way.leave(edit);
        ASSERT_EQ(manager().oci_builders_count(), 1);
        // Compares the pointers, so an equal copy put in place of the edited instance would not
        // pass.
        EXPECT_EQ(manager().get_oci_builder(0), generator);
        // Brings the count back to 0, which the next way out expects after its own withdrawals.
        manager().remove_oci_builder(generator->get_id());
    }
}

// Builders report each ended run once, pattern generators too.
bool ran(const std::shared_ptr<script::builder>& instance)
{
    // Gives the run up to ten seconds to end. The wait consumes the report, so a second call needs
    // another run to end.
    return instance->wait_for_completion(vel::timeout{10000, false});
}
// With a zero timeout it tells only whether an unread report is already there. Reading takes it,
// so two calls in a row give true and then false after a single run.
bool ran_again_at_once(const std::shared_ptr<script::builder>& instance)
{
    return instance->wait_for_completion(vel::timeout{0, false});
}

TEST_F(BuilderWizard, ASignalBuilderRunsAfterEachPageAPatternGeneratorNever)
{
    // Two pages, so that one Next moves between setting pages and the run after the first page can
    // be seen before Finish.
    write(QStringLiteral("two.js"),
          builder_script(QStringLiteral("Two"),
                         QStringLiteral("Zelvaro.gui_add_text_input('t' + page, 'Text', 'x');\n"), 2));
    for (bool oci : {false, true}) {
        SCOPED_TRACE(oci ? "pattern generator" : "signal builder");
        auto wizard = add_wizard(oci, oci ? QStringLiteral("pg.js") : QStringLiteral("two.js"));
        const std::shared_ptr<script::builder> instance = page(*wizard, 0)->instance();
        ASSERT_TRUE(instance);
        wizard->nextButton()->click();
        ASSERT_EQ(wizard->currentId(), 2);
        // The second page stops the run before it shows; the run has ended.
        EXPECT_EQ(ran_again_at_once(instance), !oci);
        EXPECT_FALSE(ran_again_at_once(instance));
        wizard->finishButton()->click();
        EXPECT_FALSE(wizard->isVisible());
        if (oci) {
            // Stopped while configured, then left at rest, not "stopping".
            EXPECT_EQ(instance->get_status(), script::status::idle);
            // Stopping an instance at rest must not produce a report of an ended run.
            instance->stop();
            EXPECT_FALSE(ran_again_at_once(instance));
            EXPECT_EQ(manager().oci_builders_count(), 1);
        } else {
            // Finish starts the signal builder once more, so a new report arrives; the stop after
            // it must not add another.
            EXPECT_TRUE(ran(instance));
            instance->stop();
            EXPECT_FALSE(ran_again_at_once(instance));
            EXPECT_EQ(manager().builders_count(), 1);
        }
    }
}

TEST_F(BuilderWizard, ACountedSelectorNamesTheInstanceAndAnEditCountingNoneKeepsTheName)
{
    write(QStringLiteral("ch.js"),
          builder_script(QStringLiteral("Chan"),
                         QStringLiteral("Zelvaro.gui_add_new_tab('Output', true);\n"
                                        "Zelvaro.gui_add_ch_selector('ch', 'Channel', 'Out');\n"
                                        "Zelvaro.gui_end_tab();\n")));
    auto wizard = add_wizard(false, QStringLiteral("ch.js"));
    // The cast gives null if the field is missing or of another type, which the assertion below
    // catches before it is used.
    auto* selector = qobject_cast<ComboBoxChannels*>(page(*wizard, 0)->form()->field(QStringLiteral("ch")));
    ASSERT_NE(selector, nullptr);
    // Channels count from 0 here and from 1 in the name, so 4 becomes "Chan CH5".
    selector->setCurrentChannel(4);
    wizard->finishButton()->click();
    const std::shared_ptr<script::builder> instance = manager().get_builder(0);
    EXPECT_EQ(instance->get_script_instance_name(), QStringLiteral("Chan CH5"));

    // Collapsed, the tab's selector no longer counts: the name stays.
    AddScriptBuilderWizzard edit(&ws(), instance->get_id(), -1, nullptr, false);
    edit.show();
    // The selector sits in the single tab the script draws; the assertion guards first() and makes
    // sure the right tab is collapsed.
    const QList<Vel_widgets::Vel_vtab*> tabs = page(edit, 0)->findChildren<Vel_widgets::Vel_vtab*>();
    ASSERT_EQ(tabs.size(), 1);
    tabs.first()->setExpanded(false);
    edit.finishButton()->click();
    EXPECT_FALSE(edit.isVisible());
    EXPECT_EQ(instance->get_script_instance_name(), QStringLiteral("Chan CH5"));
}

TEST_F(BuilderWizard, ABuilderThatIsAlsoADecoderOffersItOnFinishOfAThreePageGui)
{
    // Added to a builder script, these functions make the same file usable as a decoder as well.
    const QString decoder_part = QStringLiteral("function on_decode_signals(resume) { return true; }\n"
                                                "function on_draw_gui_decoder(page) { }\n"
                                                "function on_eval_gui_decoder(page) { return ''; }\n");
    const QString draw = QStringLiteral("Zelvaro.gui_add_text_input('t' + page, 'Text', 'x');\n");
    write(QStringLiteral("both3.js"), builder_script(QStringLiteral("Both3"), draw, 3, false, decoder_part));
    write(QStringLiteral("both1.js"), builder_script(QStringLiteral("Both1"), draw, 1, false, decoder_part));
    struct offer_case
    {
        const char* file;
        int pages;
        QString answer; // empty: no question expected
        int decoders;
    };
    // The two files differ in name and page count, so the last row shows that a single page brings
    // no question. Of the three-page rows, "Yes" adds one decoder and "No" none.
    const offer_case cases[] = {
        {"both3.js", 3, QStringLiteral("Yes"), 1},
        {"both3.js", 3, QStringLiteral("No"), 0},
        {"both1.js", 1, QString(), 0},
    };
    for (const offer_case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.answer.toStdString());
        auto wizard = add_wizard(false, QLatin1String(c.file));
        // add_wizard already stands on the first setting page, so three pages take two clicks and
        // one page takes none.
        for (int p = 1; p < c.pages; ++p)
            wizard->nextButton()->click();
        // The helper needs some button name even when no question is expected; the count of 0
        // below then proves it was not used.
        box_answer question(c.answer.isEmpty() ? QStringLiteral("No") : c.answer);
        bool opened_in_edit_mode = false;
        script::id opened_on = 0;
        // What the wizard shows is copied out while it is open, because the checks run after
        // Finish returns and it has been cancelled by then.
        modal_answer<DecoderWizard> decoder_wizard([&](DecoderWizard* w) {
            opened_in_edit_mode = w->isEditMode();
            opened_on = w->settingPages().value(0)->decoder()->get_id();
            w->cancelButton()->click();
        });
        wizard->finishButton()->click();
        EXPECT_FALSE(wizard->isVisible());
        EXPECT_EQ(question.answer.count(), c.answer.isEmpty() ? 0 : 1);
        // The decoder is still there although its wizard was cancelled: it was opened in edit
        // mode, where leaving withdraws nothing.
        ASSERT_EQ(manager().decoders_count(), c.decoders);
        EXPECT_EQ(decoder_wizard.count(), c.decoders);
        if (c.decoders == 1) {
            EXPECT_TRUE(question.text.startsWith(QStringLiteral("The Script builder you are about to add")));
            EXPECT_TRUE(question.title.endsWith(QStringLiteral(": Scripts")));
            EXPECT_TRUE(opened_in_edit_mode);
            EXPECT_EQ(opened_on, manager().get_decoder(0)->get_id());
            // Removed here, as is the builder below, so the next row starts from an empty
            // workspace.
            manager().remove_decoder_at(0);
        }
        EXPECT_EQ(manager().builders_count(), 1);
        manager().remove_builder_at(0);
    }
}

TEST_F(BuilderWizard, AnEditedScriptThatHasGoneClosesTheWizardAndAddsNothing)
{
    for (bool oci : {false, true}) {
        SCOPED_TRACE(oci ? "pattern generator" : "signal builder");
        const QString file = oci ? QStringLiteral("pg.js") : QStringLiteral("gen.js");
        // Held by the base type so that both kinds share the code below. This pointer also keeps
        // the instance alive after its removal, so its id can still be read.
        const std::shared_ptr<script::builder> edited =
            oci ? std::shared_ptr<script::builder>(manager().add_oci_builder(file))
                : manager().add_builder(file);
        AddScriptBuilderWizzard wizard(&ws(), edited->get_id(), -1, nullptr, oci);
        // Edit mode is settled by the constructor, so taking the instance away between here and
        // show() leaves the wizard editing something that has gone.
        ASSERT_TRUE(wizard.isEditMode());
        // Gone before the page shows; a pattern generator was put in its place.
        std::shared_ptr<script::oci_builder> replacement;
        if (oci) {
            manager().remove_oci_builder(edited->get_id());
            // Made from the same file and at the same place in the manager, but a different
            // instance: the wizard must not take it for the edited one.
            replacement = manager().add_oci_builder(file);
        } else {
            manager().remove_builder(edited->get_id());
        }
        // In place before show(), because the error box is raised and answered while show() runs.
        box_answer error(QStringLiteral("Ok"));
        wizard.show();
        EXPECT_EQ(error.answer.count(), 1);
        EXPECT_TRUE(error.text.contains(QStringLiteral("no longer in this workspace")));
        // The wizard may close only after show() has returned, so this is polled while events are
        // served.
        EXPECT_TRUE(test_wait::until_serving_events([&] { return !wizard.isVisible(); }));
        EXPECT_EQ(manager().builders_count(), 0);
        EXPECT_EQ(manager().oci_builders_count(), oci ? 1 : 0);
        if (oci) {
            // The replacement must survive the closing wizard; it is then removed to leave the
            // workspace empty.
            EXPECT_EQ(manager().get_oci_builder(0), replacement);
            manager().remove_oci_builder(replacement->get_id());
        }
    }
}

TEST_F(BuilderWizard, HelpOpensTheScriptsPageOncePerPress)
{
    write(QStringLiteral("help.js"),
          builder_script(QStringLiteral("Helped"),
                         QStringLiteral("Zelvaro.gui_add_text_input('t' + page, 'Text', 'x');\n"), 2, false,
                         QString(), QStringLiteral("https://example.com/helped")));
    // Records the address that Help opens, so it can be compared afterwards.
    script_library_test::url_catcher catcher;
    auto wizard = add_wizard(false, QStringLiteral("help.js"));
    EXPECT_TRUE(wizard->helpButton()->isVisible());
    // Pages entered again and again.
    wizard->nextButton()->click();
    wizard->backButton()->click();
    wizard->nextButton()->click();
    ASSERT_EQ(wizard->currentId(), 2);
    wizard->helpButton()->click();
    // Page id 2 has been entered twice by now. If each entry hooked the button up again, one press
    // would open the address more than once.
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/helped"))});
    wizard->backButton()->click();
    // Cleared so that the next press is counted alone, this time on the first setting page.
    catcher.opened.clear();
    wizard->helpButton()->click();
    EXPECT_EQ(catcher.opened.size(), 1);
    // Back on the list, the script's Help goes.
    wizard->backButton()->click();
    EXPECT_EQ(wizard->currentId(), 0);
    EXPECT_FALSE(wizard->helpButton()->isVisible());
    wizard->cancelButton()->click();
}

} // namespace

namespace {

TEST_F(BuilderWizard, CancelOnALaterPageWithdrawsTheScriptAndItsPages)
{
    // The pattern generator script has two setting pages, so one Next reaches the last of them,
    // page id 2.
    auto wizard = add_wizard(true, QStringLiteral("pg.js"));
    wizard->nextButton()->click();
    ASSERT_EQ(wizard->currentId(), 2);
    ASSERT_EQ(wizard->settingPages().size(), 2);
    wizard->cancelButton()->click();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(manager().oci_builders_count(), 0);
    // The later page goes with the script, while the first setting page stays part of the wizard.
    EXPECT_EQ(wizard->settingPages().size(), 1);
}

TEST_F(BuilderWizard, AGivenLibraryRowAddsWithoutAListPage)
{
    // The wizard takes an index into the library's list, so the row is looked up by file name
    // instead of relying on the order of the scripts.
    const std::vector<script::descriptor> scripts = script::library::instance().get_scripts(false);
    int row = -1;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        if (scripts[i].file_name == QStringLiteral("gen.js"))
            row = static_cast<int>(i);
    }
    // A script that was not found leaves row at -1, which is also the value for no given row; the
    // wizard would then open with its list.
    ASSERT_GE(row, 0);
    AddScriptBuilderWizzard wizard(&ws(), no_decoder, row, nullptr, false);
    wizard.show();
    EXPECT_FALSE(wizard.isEditMode());
    EXPECT_EQ(wizard.listPage(), nullptr);
    EXPECT_FALSE(wizard.createButton()->isVisible());
    EXPECT_EQ(wizard.currentId(), 1);
    // The script has joined on show() alone, with no choice made in a list, and Finish below must
    // keep it without adding a second one.
    ASSERT_EQ(manager().builders_count(), 1);
    EXPECT_EQ(manager().get_builder(0)->get_descriptor().name, QStringLiteral("Gen"));
    wizard.finishButton()->click();
    EXPECT_EQ(manager().builders_count(), 1);
}

} // namespace
