/*
 * Drives the configuration pages that the wizard builds from a script and checks what reaches the
 * decoder. A test writes a script into the library, opens it through add_wizard(), changes widgets
 * found by id or by position, then presses Finish and reads the values back from the decoder's gui
 * items. The decoder is already in the workspace while its wizard is open, which is why it can be
 * fetched before Finish. Boxes and dialogs that open during a click are answered by an object set
 * up just before it.
 */
#include "wizard_fixture.h"

#include "features/trs/manager.h"
#include "highlevel/scripts/wizard/common/baudratebutton.h"
#include "highlevel/scripts/wizard/common/baudratedialog.h"
#include "script_library/url_catcher.h"
#include "scripts_wizard/shared_id_cases.h"

#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "vel_widgets/controls/vel_lineedit.h"
#include "vel_widgets/forms/vel_selectcontener.h"
#include "vel_widgets/sections/vel_vtab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>

using namespace wizard_test;

namespace {

// Page content shared by several tests, which look the items up by these ids. Combo entries name
// no combo box and go to the one added before them. The tab starts collapsed, which the tests of
// the instance name depend on.
const QString every_kind = QStringLiteral(
    "Zelvaro.gui_add_combo_box('combo', 'Combo');\n"
    "Zelvaro.gui_add_item_to_combo_box('a'); Zelvaro.gui_add_item_to_combo_box('b');\n"
    "Zelvaro.gui_add_item_to_combo_box('c');\n"
    "Zelvaro.gui_add_baud_selector('baud', 'Baud', 9600);\n"
    "Zelvaro.gui_add_ch_selector('ch', 'Channel', '');\n"
    "Zelvaro.gui_add_separator('Options');\n"
    "Zelvaro.gui_add_text_input('text', 'Text', 'hello');\n"
    "Zelvaro.gui_add_info_label('See <a href=\"file:///etc/passwd\">this</a>');\n"
    "Zelvaro.gui_add_check_box('chk', 'Check', false);\n"
    "Zelvaro.gui_add_file_save('save', 'Save', 'CSV (*.csv)');\n"
    "Zelvaro.gui_add_file_load('load', 'Load', '');\n"
    "Zelvaro.gui_add_directory_path('dir', 'Folder');\n"
    "Zelvaro.gui_add_new_tab('Advanced', false);\n"
    "  Zelvaro.gui_add_ch_selector('ch_tab', 'Second', '');\n"
    "  Zelvaro.gui_add_separator('In tab');\n"
    "Zelvaro.gui_end_tab();\n"
    "Zelvaro.gui_add_new_selectable_containers_group('grp', 'Mode');\n"
    "  Zelvaro.gui_add_new_container('One', true);\n"
    "    Zelvaro.gui_add_text_input('t1', 'T1', 'x');\n"
    "  Zelvaro.gui_end_container();\n"
    "  Zelvaro.gui_add_new_container('Two', false);\n"
    "    Zelvaro.gui_add_check_box('c2', 'C2', true);\n"
    "  Zelvaro.gui_end_container();\n"
    "Zelvaro.gui_end_selectable_containers_group();\n"
    "Zelvaro.gui_add_engineering_form_input_box('eng', 'Time', 1e-6, 10, 4.7e-3, 's');\n");

class Form : public fixture
{
protected:
    void TearDown() override
    {
        // The workspace goes before the fixture's own teardown, the reverse of SetUp, so it does
        // not outlive what the fixture prepared.
        workspace.reset();
        fixture::TearDown();
    }
    void SetUp() override
    {
        fixture::SetUp();
        workspace = std::make_unique<Workspace>(vt7g_demo, nullptr);
        // The last argument is the script's check on Finish: it returns a message for the text
        // "bad", which refuses the page, and returns nothing for other text.
        write(QStringLiteral("every.js"),
              decoder_script(QStringLiteral("I2C"), every_kind,
                             QStringLiteral("if (Zelvaro.gui_get_value('text') == 'bad') return 'Text may not be bad';")));
    }

    static QString container_id(const script::decoder& dec, const QString& caption)
    {
        // The script gives containers a caption but no id, so the generated id is looked up by
        // caption, with an empty string when none matches. The cast is there to call get_gui() on
        // a const decoder; the items are only read.
        auto& d = const_cast<script::decoder&>(dec);
        for (const script::gui_item& it : d.get_gui().get_items(-1)) {
            if (it.kind == script::gui_item::container && it.caption == caption)
                return it.id;
        }
        return QString();
    }

    // A signal whose bits last 104 samples of 1 us (9615 baud) on channel 2.
    void put_9615_baud_on_channel_2()
    {
        trs::manager& store = ws().get_device()->get_trs_manager();
        store.set_sampling_period(1e-6);
        trs::channel_store_t slot = store.get_channel_store(2);
        std::lock_guard<std::mutex> lock(*slot.mutex);
        // Transitions at samples 104, 208 and so on to 4160, with the level alternating from 1.
        for (std::uint64_t i = 1; i <= 40; ++i)
            slot.transitions->add(i * 104, static_cast<int>(i & 1));
    }

    std::unique_ptr<Workspace> workspace;
    Workspace& ws() { return *workspace; }
};

// Sets the fields through their widgets, finishes, and reads each value in its stored form. The
// final name shows channels counted from 1: ch is set to channel 2 and reads CH3, while ch_tab on
// channel 1 is left out.
TEST_F(Form, ValuesReadBackByKindAndTheNameCountsOnlyOpenSelectors)
{
    auto wizard = add_wizard(ws(), QStringLiteral("every.js"));
    ASSERT_EQ(scripts(ws()).decoders_count(), 1);
    const auto decoder = scripts(ws()).get_decoder(0);
    // Two new selectors left at -1 get the channels 0 and 1.
    EXPECT_EQ(value(*decoder, QStringLiteral("ch")), QStringLiteral("0"));
    EXPECT_EQ(value(*decoder, QStringLiteral("ch_tab")), QStringLiteral("1"));

    field<QComboBox>(*wizard, 0, "combo")->setCurrentIndex(2);
    field<QLineEdit>(*wizard, 0, "baud")->setText(QStringLiteral("19200"));
    field<ComboBoxChannels>(*wizard, 0, "ch")->setCurrentChannel(2);
    field<QCheckBox>(*wizard, 0, "chk")->setChecked(true);
    field<Vel_widgets::Vel_selectcontener>(*wizard, 0, "grp")->setIndex(1);
    field<QLineEdit>(*wizard, 0, "eng")->setText(QStringLiteral("2.5"));
    // The engineering box has a second widget, a combo box found under "combo" joined to the
    // item's id.
    field<QComboBox>(*wizard, 0, "comboeng")->setCurrentIndex(1);
    wizard->finishButton()->click();
    EXPECT_FALSE(wizard->isVisible());

    // The combo box stores the index, so the third entry reads 2 and not c.
    EXPECT_EQ(value(*decoder, QStringLiteral("combo")), QStringLiteral("2"));
    EXPECT_EQ(value(*decoder, QStringLiteral("baud")), QStringLiteral("19200"));
    EXPECT_EQ(value(*decoder, QStringLiteral("ch")), QStringLiteral("2"));
    EXPECT_EQ(value(*decoder, QStringLiteral("chk")), QStringLiteral("true"));
    // Not touched above, so the script's default must come through Finish unchanged.
    EXPECT_EQ(value(*decoder, QStringLiteral("text")), QStringLiteral("hello"));
    EXPECT_EQ(value(*decoder, QStringLiteral("grp")), QStringLiteral("AUTO1"));
    // The group's value names the selected index; a container is selected
    // when its id is that value.
    for (const QString& caption : {QStringLiteral("One"), QStringLiteral("Two")}) {
        const QString id = container_id(*decoder, caption);
        ASSERT_FALSE(id.isEmpty());
        EXPECT_EQ(value(*decoder, id), id == QStringLiteral("AUTO1") ? QStringLiteral("true") : QStringLiteral("false"))
            << caption.toStdString();
    }
    // The engineering item is stored in two parts: value holds the index picked in its combo box,
    // mantissa the number as typed.
    EXPECT_EQ(decoder->get_gui().get_item(QStringLiteral("eng")).value, QStringLiteral("1"));
    EXPECT_EQ(decoder->get_gui().get_item(QStringLiteral("eng")).mantissa, QStringLiteral("2.5"));
    // The selector in the collapsed tab does not count.
    EXPECT_EQ(decoder->get_script_instance_name(), QStringLiteral("I2C CH3"));
}

// A page that gives two items one id: each keeps its own value when the
// user finishes with the defaults and after the user picks in the first,
// and the script judges the first item's.
TEST_F(Form, TwoItemsWithOneIdKeepTheirOwnValues)
{
    QStringList log;
    // Context object of the connection. Declared after log, it is destroyed first, so the lambda
    // is disconnected before the list it writes to is gone.
    QObject listening;
    QObject::connect(ws().get_device(), &Workspace_device::script_console_msg, &listening,
                     [&log](const QString& text, const QString&, qint64, QtMsgType) { log << text; });
    for (const shared_id_test::pick_case& c : shared_id_test::pick_cases()) {
        SCOPED_TRACE(c.name);
        // A verdict logged in the previous case must not satisfy this one's waits.
        log.clear();
        write(QStringLiteral("same.js"),
              decoder_script(QStringLiteral("Same"), c.draw, shared_id_test::judging_statements()));
        auto wizard = add_wizard(ws(), QStringLiteral("same.js"));
        ASSERT_EQ(scripts(ws()).decoders_count(), 1);
        const auto decoder = scripts(ws()).get_decoder(0);
        // Reads by position on the page, since the shared id cannot tell the two items apart.
        const auto stored = [&decoder] {
            QStringList values;
            for (const script::gui_item& it : decoder->get_gui().get_items(0))
                values << it.value;
            return values;
        };
        wizard->finishButton()->click();
        EXPECT_FALSE(wizard->isVisible());
        EXPECT_EQ(stored(), (QStringList{c.first_before, c.second}));
        // The script's verdict arrives through the console signal and may come after Finish has
        // returned, so it is polled.
        EXPECT_TRUE(test_wait::until_serving_events([&] {
            return log.contains(shared_id_test::judged(c.first_before));
        })) << log.join('\n').toStdString();

        // Opens the stored decoder again by its id. The pick goes to the first field, so only the
        // first value may change and c.second is expected both times.
        DecoderWizard edit(&ws(), decoder->get_id(), -1, nullptr);
        edit.show();
        c.pick(page(edit, 0)->form()->fieldAt(0));
        edit.finishButton()->click();
        EXPECT_FALSE(edit.isVisible());
        EXPECT_EQ(stored(), (QStringList{c.first_after, c.second}));
        EXPECT_TRUE(test_wait::until_serving_events([&] {
            return log.contains(shared_id_test::judged(c.first_after));
        })) << log.join('\n').toStdString();
        // Empties the workspace again, so that the next case finds its own decoder at index 0 and
        // the count of 1 holds.
        scripts(ws()).remove_decoder(decoder->get_id());
    }
}

TEST_F(Form, AnExpandedTabsSelectorCountsAndARefusalKeepsThePage)
{
    auto wizard = add_wizard(ws(), QStringLiteral("every.js"));
    const auto decoder = scripts(ws()).get_decoder(0);
    // The script gives the tab no id, so it is found by its kind; the pointer stays null if page 0
    // has no tab.
    QWidget* tab = nullptr;
    for (const script::gui_item& it : decoder->get_gui().get_items(0)) {
        if (it.kind == script::gui_item::tab)
            tab = page(*wizard, 0)->form()->field(it.id);
    }
    ASSERT_NE(tab, nullptr);
    // Once expanded, the tab's selector counts: ch on channel 0 and ch_tab on channel 1 make the
    // name end in (1,2).
    qobject_cast<Vel_widgets::Vel_vtab*>(tab)->setExpanded(true);
    field<QLineEdit>(*wizard, 0, "text")->setText(QStringLiteral("bad"));

    // Set up before the click because the refusal opens its box while Finish is being handled.
    box_answer refusal(QStringLiteral("Ok"));
    wizard->finishButton()->click();
    EXPECT_EQ(refusal.answer.count(), 1);
    EXPECT_EQ(refusal.title, QStringLiteral("Configuration error"));
    EXPECT_EQ(refusal.text, QStringLiteral("Text may not be bad"));
    EXPECT_TRUE(wizard->isVisible());
    // Configuration page 0 has the wizard id 1, so the refusal left the wizard on the page to
    // correct.
    EXPECT_EQ(wizard->currentId(), 1);

    // The same wizard is corrected and finished without starting over, so a refusal must leave
    // both the page and the decoder usable.
    field<QLineEdit>(*wizard, 0, "text")->setText(QStringLiteral("good"));
    wizard->finishButton()->click();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(decoder->get_script_instance_name(), QStringLiteral("I2C (1,2)"));
}

TEST_F(Form, CancelledBrowseLeavesTheFieldAndAChosenPathFillsIt)
{
    auto wizard = add_wizard(ws(), QStringLiteral("every.js"));
    DecoderWizardPageSetting* first = page(*wizard, 0);
    QLineEdit* save = field<QLineEdit>(*wizard, 0, "save");
    save->setText(QStringLiteral("/tmp/kept.csv"));
    // The slot is called directly, without a dialog. An empty path stands for a cancelled one and
    // must not wipe what the field holds.
    first->onFileSave(QStringLiteral("save"), QString());
    EXPECT_EQ(save->text(), QStringLiteral("/tmp/kept.csv"));
    first->onFileSave(QStringLiteral("save"), QStringLiteral("/tmp/new.csv"));
    EXPECT_EQ(save->text(), QStringLiteral("/tmp/new.csv"));
    first->onDirectoryPath(QStringLiteral("dir"), QStringLiteral("/tmp"));
    EXPECT_EQ(field<QLineEdit>(*wizard, 0, "dir")->text(), QStringLiteral("/tmp"));
}

TEST_F(Form, AutoDetectFillsTheBaudFieldWithTheMeasuredRate)
{
    put_9615_baud_on_channel_2();
    auto wizard = add_wizard(ws(), QStringLiteral("every.js"));
    // The baud field comes before any selector of this build: the selector
    // of the last build names the channel, here none, so the dialog
    // measures its own first channel; choose channel 2 there.
    modal_answer<BaudRateDialog> answer([](BaudRateDialog* dialog) {
        dialog->channelSelector()->setCurrentChannel(2);
        dialog->measuredButton()->click();
    });
    // The script has a single baud selector, so one button is clicked and one dialog is answered.
    for (BaudRateButton* button : wizard->findChildren<BaudRateButton*>())
        button->click();
    EXPECT_EQ(answer.count(), 1);
    EXPECT_EQ(field<QLineEdit>(*wizard, 0, "baud")->text(), QStringLiteral("9615"));
}

// Two baud fields with one id: the rate measured for the first field's
// button goes into that field, the other keeps its own.
TEST_F(Form, AutoDetectFillsTheFieldOfTheButtonPressedWhateverItsId)
{
    put_9615_baud_on_channel_2();
    write(QStringLiteral("bauds.js"),
          decoder_script(QStringLiteral("Bauds"),
                         QStringLiteral("Zelvaro.gui_add_baud_selector('same', 'First', 9600);\n"
                                        "Zelvaro.gui_add_baud_selector('same', 'Second', 300);\n")));
    auto wizard = add_wizard(ws(), QStringLiteral("bauds.js"));
    ScriptConfigForm* form = page(*wizard, 0)->form();
    // The fields are taken by position because their ids are equal. They start at 9600 and 300, so
    // the texts at the end show which of them received the measured rate.
    auto* first = qobject_cast<QLineEdit*>(form->fieldAt(0));
    auto* second = qobject_cast<QLineEdit*>(form->fieldAt(1));
    ASSERT_TRUE(first && second);
    // The button on the first field's row, as the user sees it.
    const auto middle = [form](QWidget* widget) {
        // Height of the widget's centre in the coordinates of the form's content, so that widgets
        // with different parents can be compared.
        return widget->mapTo(form->content(), widget->rect().center()).y();
    };
    BaudRateButton* first_button = nullptr;
    for (BaudRateButton* button : form->content()->findChildren<BaudRateButton*>()) {
        // Keeps the button nearest in height to the first field; the null test comes first so that
        // no distance is taken from a button not yet found.
        if (first_button == nullptr ||
            std::abs(middle(button) - middle(first)) < std::abs(middle(first_button) - middle(first)))
            first_button = button;
    }
    ASSERT_TRUE(first_button);
    // Being nearest is not enough: the centres must lie less than one field height apart, or the
    // button belongs to another row.
    ASSERT_LT(std::abs(middle(first_button) - middle(first)), first->height());
    modal_answer<BaudRateDialog> answer([](BaudRateDialog* dialog) {
        dialog->channelSelector()->setCurrentChannel(2);
        dialog->measuredButton()->click();
    });
    QTest::mouseClick(first_button, Qt::LeftButton);
    EXPECT_EQ(answer.count(), 1);
    EXPECT_EQ(first->text(), QStringLiteral("9615"));
    EXPECT_EQ(second->text(), QStringLiteral("300"));
}

TEST_F(Form, LinksOfScriptsOpenOnlyOnTheWebAndHelpOpensOncePerPress)
{
    script_library_test::url_catcher urls;
    // The last argument is the help link. Its file scheme must be refused on the press, although
    // the help button is still shown for it.
    write(QStringLiteral("help.js"), decoder_script(QStringLiteral("Helped"), QString(), QString(), QString(),
                                                    QStringLiteral("file:///etc/passwd")));
    {
        auto wizard = add_wizard(ws(), QStringLiteral("help.js"));
        EXPECT_TRUE(wizard->helpButton()->isVisible());
        box_answer refused(QStringLiteral("Ok"));
        wizard->helpButton()->click();
        EXPECT_EQ(refused.answer.count(), 1);
        EXPECT_EQ(refused.text, QStringLiteral("An error occured while trying to open the link."));
        // The catcher lists the links that were opened, so an empty list means the refusal came
        // before any opening.
        EXPECT_TRUE(urls.opened.isEmpty());

        // An info label's link of another scheme is refused the same way.
        box_answer label_refused(QStringLiteral("Ok"));
        for (QLabel* label : wizard->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("Script written by"))) {
                EXPECT_EQ(label->text(), QStringLiteral("Script written by Ann Vale"));
                // Emits the signal directly, as a click on a link in the label would, with a
                // scheme that is not a web one.
                emit label->linkActivated(QStringLiteral("javascript:alert(1)"));
            }
        }
        // A count of 1 also proves that the label was found, since otherwise the loop would have
        // emitted nothing.
        EXPECT_EQ(label_refused.answer.count(), 1);
        EXPECT_TRUE(urls.opened.isEmpty());
        wizard->cancelButton()->click();
    }

    // Three pages visited back and forth: one press opens the page once.
    write(QStringLiteral("paged.js"),
          decoder_script(QStringLiteral("Paged"), QString(), QString(),
                         QStringLiteral("function on_get_n_pages_gui_decoder() { return 2; }\n"),
                         QStringLiteral("https://example.com/help")));
    // The wizard opens on id 1, so Next, Back, Next enters page 2 twice. A help handler added
    // again on each visit would show up as more than one opened URL.
    auto wizard = add_wizard(ws(), QStringLiteral("paged.js"));
    wizard->nextButton()->click();
    wizard->backButton()->click();
    wizard->nextButton()->click();
    ASSERT_EQ(wizard->currentId(), 2);
    wizard->helpButton()->click();
    EXPECT_EQ(urls.opened, QList<QUrl>({QUrl(QStringLiteral("https://example.com/help"))}));
}

} // namespace
