/*
 * Drives the new-script wizard through its widgets and buttons as a user would, then checks what
 * the pages show and which script maker they yield. The wizard has three pages in a fixed order:
 * the file name (id 0), the meta information (id 1) and the code to prepare (id 2). The shared
 * fixture gives each test an empty script library. Scripts that a test needs are written before
 * the wizard is built, because both the name check and the builder list depend on what the library
 * holds.
 */
#include "wizard_fixture.h"

#include "highlevel/scripts/wizard/addwizard/addnewscriptwizard.h"
#include "highlevel/scripts/wizard/addwizard/addnewscriptwizardpages.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_lineedit.h"

#include <QTextEdit>

using namespace wizard_test;

namespace {

class NewScriptWizard : public fixture
{
protected:
    void write_builder_object()
    {
        // The header name "Obj" differs from the file name "obj.js" in case as well as in suffix,
        // so the tests can tell which of the two a page shows and which one the maker receives.
        write(QStringLiteral("obj.js"), "/*\n<NAME>Obj</NAME>\n*/\nvar o = new Zelvaro.BuilderObject();\n");
    }
};

TEST_F(NewScriptWizard, TheNamePageTellsWhyANameCannotBeUsed)
{
    // Written before the wizard exists, so that the default name "New protocol" clashes from the
    // first moment the name page is shown.
    write(QStringLiteral("New protocol.js"), "// taken");
    AddNewScriptWizard wizard;
    wizard.show();
    AddNewScriptWizardPageName* page = wizard.namePage();
    // The default name is taken: said at once, and Next is off.
    EXPECT_EQ(page->nameEdit()->text(), QStringLiteral("New protocol"));
    // Qt reports a child as visible only when its window is shown too, so this check depends on
    // the wizard.show() above.
    EXPECT_TRUE(page->infoBox()->isVisible());
    EXPECT_EQ(page->infoBox()->text(), QStringLiteral("File name already existe"));
    EXPECT_FALSE(wizard.nextButton()->isEnabled());

    struct name_case
    {
        QString name;
        QString problem; // empty: usable
    };
    // The cases run in order on one page, so each also shows that the message of the case before
    // is replaced. The usable name must stay last, since the click on Next after the loop relies
    // on it.
    const name_case cases[] = {
        {QString(), QStringLiteral("File name is empty")},
        {QStringLiteral("../outside"), QStringLiteral("File name must stay in the script folder")},
        {QStringLiteral("/tmp/outside"), QStringLiteral("File name must stay in the script folder")},
        {QStringLiteral("New protocol"), QStringLiteral("File name already existe")},
        {QStringLiteral("free one"), QString()},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        page->nameEdit()->setText(c.name);
        EXPECT_EQ(page->infoBox()->isVisible(), !c.problem.isEmpty());
        if (!c.problem.isEmpty()) {
            EXPECT_EQ(page->infoBox()->text(), c.problem);
        }
        EXPECT_EQ(wizard.nextButton()->isEnabled(), c.problem.isEmpty());
    }
    // The edit still holds "free one" here, so Next is on and leads from page 0 to page 1.
    wizard.nextButton()->click();
    EXPECT_EQ(wizard.currentId(), 1);
}

TEST_F(NewScriptWizard, PagesEnteredAgainShowTheirDefaultsAndPage0KeepsTheName)
{
    // Gives the builder combo a row 1 for this test to pick; with "None" alone there would be no
    // other choice to reset.
    write_builder_object();
    AddNewScriptWizard wizard;
    wizard.show();
    // Nothing in this library is called "New protocol.js", so the default name can be used at
    // once.
    EXPECT_TRUE(wizard.nextButton()->isEnabled());
    wizard.namePage()->nameEdit()->setText(QStringLiteral("mine"));
    wizard.nextButton()->click();
    AddNewScriptWizardPageMetaInfo* meta = wizard.metaInfoPage();
    meta->protocolEdit()->setText(QStringLiteral("P"));
    meta->authorEdit()->setText(QStringLiteral("A"));
    meta->urlEdit()->setText(QStringLiteral("U"));
    meta->descriptionEdit()->setPlainText(QStringLiteral("D"));
    // Leaves page 1 backwards and enters it again with Next. The name typed on page 0 survives,
    // while all four fields of page 1 are back at their defaults; "A" for the author, say, reads
    // "Your name" again.
    wizard.backButton()->click();
    EXPECT_EQ(wizard.namePage()->nameEdit()->text(), QStringLiteral("mine"));
    wizard.nextButton()->click();
    EXPECT_EQ(meta->protocolEdit()->text(), QStringLiteral("New protocol"));
    EXPECT_EQ(meta->authorEdit()->text(), QStringLiteral("Your name"));
    EXPECT_EQ(meta->urlEdit()->text(), QStringLiteral("Your mail"));
    EXPECT_TRUE(meta->descriptionEdit()->toPlainText().isEmpty());

    // Page 2 likewise; page 1 keeps what was typed when page 2 is left.
    meta->authorEdit()->setText(QStringLiteral("Ann"));
    wizard.nextButton()->click();
    AddNewScriptWizardPagePrepareCode* code = wizard.prepareCodePage();
    EXPECT_TRUE(code->decoderBox()->isChecked());
    // Three controls are moved away from their defaults, so that the checks after the second entry
    // can tell a reset from values that were never touched.
    code->decoderBox()->setChecked(false);
    code->demoBox()->setChecked(true);
    code->builderCombo()->setCurrentIndex(1);
    wizard.backButton()->click();
    // Going back to page 1 does not reset it: "Ann" is still there. Defaults come back only when a
    // page is entered forwards.
    EXPECT_EQ(meta->authorEdit()->text(), QStringLiteral("Ann"));
    wizard.nextButton()->click();
    EXPECT_TRUE(code->decoderBox()->isChecked());
    EXPECT_FALSE(code->triggerBox()->isChecked());
    EXPECT_FALSE(code->signalBox()->isChecked());
    EXPECT_FALSE(code->demoBox()->isChecked());
    EXPECT_EQ(code->builderCombo()->currentText(), QStringLiteral("None"));
}

TEST_F(NewScriptWizard, TheBuilderListIsTheLibrarysBuilderObjects)
{
    // A signal-builder script that creates no BuilderObject: it is in the library but must not be
    // offered, so the combo holds "None" alone.
    write(QStringLiteral("plain.js"), builder_script(QStringLiteral("Plain"), QString()));
    {
        AddNewScriptWizard without;
        EXPECT_EQ(without.prepareCodePage()->builderCombo()->count(), 1);
        EXPECT_EQ(without.prepareCodePage()->builderCombo()->itemText(0), QStringLiteral("None"));
    }
    write_builder_object();
    AddNewScriptWizard with;
    // The combo is read without showing the wizard or walking to its page, so its rows must be
    // there without either step.
    Vel_widgets::Vel_combobox* combo = with.prepareCodePage()->builderCombo();
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Obj"));
}

TEST_F(NewScriptWizard, TheMakerTakesTheTemplateKindsAndTheBuildersFile)
{
    write_builder_object();
    using cap = script::capability;
    // One choice of boxes and combo row, with what the maker must then hold. The kinds are
    // compared as a vector, so their order and repeats count too.
    struct kinds_case
    {
        const char* what;
        bool decoder, trigger, signal, demo;
        int builder_row;
        std::vector<cap> kinds;
        QString builder_file;
    };
    // A chosen builder adds a signal_builder kind of its own, whatever the signal box says. Row 1
    // with the box off gives one, after the decoder; row 1 with the box on gives two. Row 0 is
    // "None" and leaves the builder file empty.
    const kinds_case cases[] = {
        {"defaults", true, false, false, false, 0, {cap::decoder}, QString()},
        {"builder, signal box off",
         true,
         false,
         false,
         false,
         1,
         {cap::decoder, cap::signal_builder},
         QStringLiteral("obj.js")},
        {"builder, signal box on",
         false,
         false,
         true,
         false,
         1,
         {cap::signal_builder, cap::signal_builder},
         QStringLiteral("obj.js")},
        {"all four",
         true,
         true,
         true,
         true,
         0,
         {cap::decoder, cap::trigger, cap::signal_builder, cap::demo_builder},
         QString()},
    };
    for (const kinds_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new wizard for each case, so no box or combo row carries over. The name "made" stays
        // free every time because finishing creates no file.
        AddNewScriptWizard wizard;
        wizard.show();
        wizard.namePage()->nameEdit()->setText(QStringLiteral("made"));
        wizard.nextButton()->click();
        wizard.metaInfoPage()->descriptionEdit()->setPlainText(QStringLiteral("About it"));
        wizard.nextButton()->click();
        AddNewScriptWizardPagePrepareCode* code = wizard.prepareCodePage();
        code->decoderBox()->setChecked(c.decoder);
        code->triggerBox()->setChecked(c.trigger);
        code->signalBox()->setChecked(c.signal);
        code->demoBox()->setChecked(c.demo);
        code->builderCombo()->setCurrentIndex(c.builder_row);
        // Taken before Finish, straight from the pages. The file name is the typed "made" with
        // ".js" added, while the script's name is still page 1's default, "New protocol": the two
        // are independent.
        const script::maker maker = wizard.makeScriptMaker();
        EXPECT_EQ(maker.file_name, QStringLiteral("made.js"));
        EXPECT_EQ(maker.name, QStringLiteral("New protocol"));
        EXPECT_EQ(maker.author, QStringLiteral("Your name"));
        EXPECT_EQ(maker.url, QStringLiteral("Your mail"));
        EXPECT_EQ(maker.description, QStringLiteral("About it"));
        EXPECT_EQ(maker.capabilities, c.kinds);
        EXPECT_EQ(maker.builder_template, c.builder_file);
        wizard.finishButton()->click();
        EXPECT_EQ(wizard.result(), QDialog::Accepted);
    }
    // The wizard itself writes nothing.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("made.js")));
}

} // namespace
