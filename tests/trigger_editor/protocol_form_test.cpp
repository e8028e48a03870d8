// The trigger form of a protocol trigger script: the items a script
// describes become widgets, and the list handed back holds what the user
// set in them.

#include "protocol_fixture.h"

#include "common/wait_serving_events.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "highlevel/scripts/wizard/common/baudratebutton.h"
#include "highlevel/scripts/wizard/common/baudratedialog.h"
#include "highlevel/scripts/wizard/common/scriptconfigform.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "script_library/url_catcher.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_lineedit.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/forms/vel_selectcontener.h"
#include "vel_widgets/sections/vel_vtab.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace editor_test;
using namespace protocol_test;

namespace {

// Checks the form built from a script's list of items, by way of a round trip: form_of() turns
// items into widgets, a test finds them by item id and edits them, and get_items() hands the list
// back. Other tests follow what the form starts by itself, such as the baud rate dialog and the
// opening of links. The form works on the fixture's workspace, so a test that needs another device
// or configuration must set it up before it calls form_of().
class ProtocolForm : public EditorTest
{
protected:
    // The form has no parent, so the returned pointer owns it. It is given a plain pointer to the
    // workspace, which therefore has to stay alive as long as the form.
    std::unique_ptr<VarnetProtocolWidget> form_of(const std::vector<item>& items)
    {
        auto form = std::make_unique<VarnetProtocolWidget>(workspace.get(), items, nullptr);
        form->resize(600, 500);
        return form;
    }

    // The result is null both for an unknown id and for a widget of another class, so one check on
    // it proves that the item exists and has the right kind of widget.
    template <typename T>
    static T* widget(const VarnetProtocolWidget& form, const QString& id)
    {
        return qobject_cast<T*>(form.field(id));
    }

    std::unique_ptr<Workspace> workspace = make_workspace(kt2_demo);
};

// What each kind starts on, and what comes back after the user's edits.
TEST_F(ProtocolForm, ItemsBecomeWidgetsAndComeBackWithTheEdits)
{
    using k = item::kind_code;
    const QStringList three = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // The edit function runs between building the form and reading it back. The expected list
    // names just the ids worth checking, while the number of items is compared for every row.
    struct row
    {
        const char* name;
        std::vector<item> items;
        std::function<void(ProtocolForm&, VarnetProtocolWidget&)> check_and_edit;
        std::vector<std::pair<QString, QString>> expected;
    };
    // Feeds the same text to a check box and a tab, which must read it alike. The value comes back
    // normalised: "TRUE" returns as "true" and "yes" as "false".
    auto checked = [](const char* value, bool on) {
        return row{value,
                   {make_item(k::check_box, QStringLiteral("c"), QString::fromLatin1(value)),
                    make_item(k::tab, QStringLiteral("t"), QString::fromLatin1(value))},
                   [on](ProtocolForm&, VarnetProtocolWidget& f) {
                       ASSERT_TRUE(widget<Vel_widgets::Vel_checkbox>(f, QStringLiteral("c")));
                       EXPECT_EQ(widget<Vel_widgets::Vel_checkbox>(f, QStringLiteral("c"))->isChecked(), on);
                       EXPECT_EQ(widget<Vel_widgets::Vel_vtab>(f, QStringLiteral("t"))->isExpanded(), on);
                   },
                   {{QStringLiteral("c"), on ? QStringLiteral("true") : QStringLiteral("false")},
                    {QStringLiteral("t"), on ? QStringLiteral("true") : QStringLiteral("false")}}};
    };
    // The value is a row number kept as text. With three entries, "abc" is no number and "7" is
    // out of range, so both start on row 0 and come back as "0", while "2" is kept.
    auto combo_start = [&](const char* value, int index) {
        return row{value,
                   {make_item(k::combo_box, QStringLiteral("m"), QString::fromLatin1(value), {}, three)},
                   [index](ProtocolForm&, VarnetProtocolWidget& f) {
                       auto* combo = widget<Vel_widgets::Vel_combobox>(f, QStringLiteral("m"));
                       ASSERT_TRUE(combo);
                       EXPECT_EQ(combo->count(), 3);
                       EXPECT_EQ(combo->currentIndex(), index);
                   },
                   {{QStringLiteral("m"), QString::number(index)}}};
    };
    const row rows[] = {
        checked("TRUE", true),
        checked("True", true),
        checked("1", true),
        checked("yes", false),
        checked("2", false),
        combo_start("abc", 0),
        combo_start("7", 0),
        combo_start("2", 2),
        {"combo chosen",
         {make_item(k::combo_box, QStringLiteral("m"), QStringLiteral("0"), {}, three)},
         [](ProtocolForm&, VarnetProtocolWidget& f) {
             widget<Vel_widgets::Vel_combobox>(f, QStringLiteral("m"))->setCurrentIndex(1);
         },
         {{QStringLiteral("m"), QStringLiteral("1")}}},
        {"hidden fields and directory paths keep their values and show nothing",
         {make_item(k::hidden_text, QStringLiteral("h"), QStringLiteral("secret")),
          make_item(k::hidden_int, QStringLiteral("n"), QStringLiteral("42")),
          make_item(k::directory_path, QStringLiteral("d"), QStringLiteral("/tmp/out"))},
         [](ProtocolForm&, VarnetProtocolWidget& f) {
             // These kinds have no widget to read, so get_items() must carry their values over
             // from the original items.
             for (const char* id : {"h", "n", "d"})
                 EXPECT_EQ(f.field(QString::fromLatin1(id)), nullptr) << id;
         },
         {{QStringLiteral("h"), QStringLiteral("secret")},
          {QStringLiteral("n"), QStringLiteral("42")},
          {QStringLiteral("d"), QStringLiteral("/tmp/out")}}},
        {"text, paths and baud rate typed",
         {make_item(k::text_input, QStringLiteral("x"), QStringLiteral("old")),
          make_item(k::file_save, QStringLiteral("s"), QStringLiteral("a.csv")),
          make_item(k::file_load, QStringLiteral("l"), QStringLiteral("b.csv")),
          make_item(k::baud_selector, QStringLiteral("b"), QStringLiteral("9600"))},
         [](ProtocolForm&, VarnetProtocolWidget& f) {
             EXPECT_EQ(widget<QLineEdit>(f, QStringLiteral("x"))->text(), QStringLiteral("old"));
             widget<QLineEdit>(f, QStringLiteral("x"))->setText(QStringLiteral("new"));
             widget<QLineEdit>(f, QStringLiteral("s"))->setText(QStringLiteral("/tmp/s.csv"));
             widget<QLineEdit>(f, QStringLiteral("l"))->setText(QStringLiteral("/tmp/l.csv"));
             QLineEdit* baud = widget<QLineEdit>(f, QStringLiteral("b"));
             // Typed keys are appended, so the old 9600 is removed first. Real key presses are
             // needed because the field filters input: from "12a3-4" the letter and the sign are
             // dropped, leaving 1234.
             baud->clear();
             QTest::keyClicks(baud, QStringLiteral("12a3-4"));
         },
         {{QStringLiteral("x"), QStringLiteral("new")},
          {QStringLiteral("s"), QStringLiteral("/tmp/s.csv")},
          {QStringLiteral("l"), QStringLiteral("/tmp/l.csv")},
          {QStringLiteral("b"), QStringLiteral("1234")}}},
        {"second container of a group among automatic ids that count a tab",
         [] {
             // A group's value arrives as the id of a container and goes back as a row number. The
             // tab has used up AUTO0, so the number in an id is not the row: AUTO2 is row 1 of its
             // group, and AUTO4 is row 0 of the other one.
             std::vector<item> items = {
                 make_item(k::tab, QStringLiteral("AUTO0"), QStringLiteral("true")),
                 make_item(k::containers_group, QStringLiteral("g"), QStringLiteral("AUTO1")),
                 make_item(k::container, QStringLiteral("AUTO1"), QStringLiteral("true"),
                           QStringLiteral("g")),
                 make_item(k::container, QStringLiteral("AUTO2"), QStringLiteral("false"),
                           QStringLiteral("g")),
                 make_item(k::container, QStringLiteral("AUTO3"), QStringLiteral("false"),
                           QStringLiteral("g")),
                 make_item(k::text_input, QStringLiteral("in2"), QStringLiteral("v"),
                           QStringLiteral("AUTO2")),
                 make_item(k::containers_group, QStringLiteral("other"), QStringLiteral("AUTO4")),
                 make_item(k::container, QStringLiteral("AUTO4"), QStringLiteral("true"),
                           QStringLiteral("other"))};
             return items;
         }(),
         [](ProtocolForm&, VarnetProtocolWidget& f) {
             auto* group = widget<Vel_widgets::Vel_selectcontener>(f, QStringLiteral("g"));
             ASSERT_TRUE(group);
             EXPECT_EQ(group->getIndex(), 0);
             // Choosing row 1 must set AUTO2 to true and its two siblings to false, and leave the
             // other group untouched.
             group->selectorBox()->setCurrentIndex(1);
         },
         {{QStringLiteral("g"), QStringLiteral("1")},
          {QStringLiteral("AUTO1"), QStringLiteral("false")},
          {QStringLiteral("AUTO2"), QStringLiteral("true")},
          {QStringLiteral("AUTO3"), QStringLiteral("false")},
          {QStringLiteral("other"), QStringLiteral("0")},
          {QStringLiteral("AUTO4"), QStringLiteral("true")}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        auto form = form_of(r.items);
        // A failed ASSERT inside the function leaves that function but not the loop, so the checks
        // below still run for the row.
        r.check_and_edit(*this, *form);
        const std::vector<item> back = form->get_items();
        // No item may get lost, not even one without a widget, because the list is handed back
        // whole.
        ASSERT_EQ(back.size(), r.items.size());
        for (const auto& [id, value] : r.expected)
            EXPECT_EQ(value_of(back, id), value) << id.toStdString();
    }
}

TEST_F(ProtocolForm, EngineeringFieldShowsPrefixedUnitsAndTakesDecimalNumbers)
{
    // For this kind, value is the row of the prefix and the number itself is in mantissa. Row 1 is
    // "k", which together with the unit is shown as "kHz".
    item it = make_item(item::engineering_input, QStringLiteral("f"), QStringLiteral("1"), {},
                        {QString(), QStringLiteral("k"), QStringLiteral("M")});
    it.unit = QStringLiteral("Hz");
    it.mantissa = QStringLiteral("2.5");
    auto form = form_of({it});
    // The field makes two widgets. The number is found under the item's own id and the prefix
    // selector under that id with "combo" in front.
    auto* combo = widget<QComboBox>(*form, QStringLiteral("combof"));
    auto* edit = widget<QLineEdit>(*form, QStringLiteral("f"));
    ASSERT_TRUE(combo && edit);
    EXPECT_EQ(combo->currentText(), QStringLiteral("kHz"));
    EXPECT_EQ(edit->text(), QStringLiteral("2.5"));

    edit->clear();
    // One decimal separator is let through: in "1.2.3x,4" the first point stays, and the second
    // point, the letter and the comma are dropped, which leaves 1.234.
    QTest::keyClicks(edit, QStringLiteral("1.2.3x,4"));
    combo->setCurrentIndex(2);
    const std::vector<item> back = form->get_items();
    EXPECT_EQ(edit->text(), QStringLiteral("1.234"));
    EXPECT_EQ(back[0].mantissa, QStringLiteral("1.234"));
    EXPECT_EQ(back[0].value, QStringLiteral("2"));

    edit->clear();
    // A comma is accepted as the separator when it comes first, and it is handed back as typed,
    // not turned into a point.
    QTest::keyClicks(edit, QStringLiteral("7,5"));
    EXPECT_EQ(form->get_items()[0].mantissa, QStringLiteral("7,5"));
}

// The dialogs' answers: a cancelled browse (empty path) keeps the value.
TEST_F(ProtocolForm, DialogAnswersFillTheirFieldAndACancelKeepsIt)
{
    const std::vector<item> items = {
        make_item(item::file_save, QStringLiteral("s"), QStringLiteral("kept.csv")),
        make_item(item::file_load, QStringLiteral("l"), QStringLiteral("in.csv")),
        make_item(item::baud_selector, QStringLiteral("b"), QStringLiteral("300"))};
    auto form = form_of(items);
    // The answers are passed in directly, so no dialog opens in this test.
    ScriptConfigForm* answers = form->form();
    answers->onFileSave(QStringLiteral("s"), QString());
    answers->onFileLoad(QStringLiteral("l"), QStringLiteral("/data/new.csv"));
    answers->onUpdateBaudRate(QStringLiteral("b"), QStringLiteral("115200"));
    // An answer for an id that is not in the form must change nothing, so the baud field keeps the
    // 115200 set just before.
    answers->onUpdateBaudRate(QStringLiteral("nobody"), QStringLiteral("1"));
    const std::vector<item> back = form->get_items();
    EXPECT_EQ(value_of(back, QStringLiteral("s")), QStringLiteral("kept.csv"));
    EXPECT_EQ(value_of(back, QStringLiteral("l")), QStringLiteral("/data/new.csv"));
    EXPECT_EQ(value_of(back, QStringLiteral("b")), QStringLiteral("115200"));
}

// A selector whose list skips a channel: the value is the channel, not the row.
TEST_F(ProtocolForm, ChannelSelectorWritesTheChannelNumber)
{
    // The default workspace is replaced and its configuration written before the form is built, so
    // the selector is filled from the lists that already lack the channel.
    workspace = make_workspace(vt7l_demo);
    // Sampling on an external clock takes the ninth channel of each bank
    // (CH9) out of the lists.
    vt7g::config config = workspace->get_device()->get_vt7g_config();
    config.group(static_cast<int>(config.master_group_number())).state_clk_mode =
        vt7g::state_clk_mode_t::rising;
    workspace->get_device()->set_vt7g_config(config);
    auto form = form_of({make_item(item::ch_selector, QStringLiteral("ch"), QStringLiteral("9"))});
    auto* selector = widget<ComboBoxChannels>(*form, QStringLiteral("ch"));
    ASSERT_TRUE(selector);
    // Channels count from 0, so CH9 is channel 8. Rows 0 to 7 hold channels 0 to 7, and from there
    // on the row is one less than the channel: channel 9 is on row 8.
    EXPECT_EQ(selector->currentk(), 9);
    EXPECT_EQ(selector->currentIndex(), 8);
    EXPECT_EQ(value_of(form->get_items(), QStringLiteral("ch")), QStringLiteral("9"));
    // Row 10 is channel 11 by the same shift. Writing the row instead of the channel would give 10
    // here.
    selector->setCurrentIndex(10);
    EXPECT_EQ(selector->currentk(), 11);
    EXPECT_EQ(value_of(form->get_items(), QStringLiteral("ch")), QStringLiteral("11"));
}

// The auto-detect button measures the channel chosen in the selector above
// the baud field, and keeps the bubble shown while its dialog runs.
TEST_F(ProtocolForm, BaudDialogStartsOnTheSelectorAboveTheField)
{
    // The check box between the two shows that the search goes up past other items to the nearest
    // channel selector.
    auto form = form_of({make_item(item::ch_selector, QStringLiteral("rx"), QStringLiteral("0")),
                         make_item(item::check_box, QStringLiteral("flag"), QStringLiteral("false")),
                         make_item(item::baud_selector, QStringLiteral("b"), QStringLiteral("9600"))});
    form->show();
    // The channel is changed after the form was built, so the dialog has to take the current
    // choice and not the item's initial 0.
    widget<ComboBoxChannels>(*form, QStringLiteral("rx"))->setCurrentChannel(3);
    BaudRateButton* button = form->findChild<BaudRateButton*>();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->second(), QStringLiteral("rx"));
    QSignalSpy shown(form.get(), &VarnetProtocolWidget::maintainThisBubbleShown);
    // Starts on a value other than the expected 3, so a dialog that did not open cannot pass the
    // check.
    int start_channel = -2;
    // The answer is prepared before the click, because the modal dialog runs inside it. Rejecting
    // the dialog lets the click return.
    modal_answer<BaudRateDialog> answer([&](BaudRateDialog* dialog) {
        start_channel = dialog->channelSelector()->currentk();
        dialog->reject();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(answer.count(), 1);
    EXPECT_EQ(start_channel, 3);
    // The signal comes twice, with true before the dialog and false after it. Without the second,
    // the bubble would be kept open after the dialog had gone.
    ASSERT_EQ(shown.count(), 2);
    EXPECT_TRUE(shown[0][0].toBool());
    EXPECT_FALSE(shown[1][0].toBool());
}

// Info texts come from downloaded scripts: only web links reach the desktop.
TEST_F(ProtocolForm, InfoLabelLinksOpenOnlyWebAddresses)
{
    // Takes the addresses that would go to the desktop and lists them, so the test opens no
    // browser.
    script_library_test::url_catcher catcher;
    auto form = form_of({make_item(item::info_label, QString(), QString(), {}, {},
                                   QStringLiteral("<a href=\"https://example.org/x\">x</a>"))});
    auto* info = form->findChild<Vel_widgets::Vel_infobox*>();
    ASSERT_TRUE(info);
    // With this property on, a Qt label opens links itself instead of emitting linkActivated, and
    // the form would have no chance to look at the address.
    EXPECT_FALSE(info->openExternalLinks());
    EXPECT_TRUE(info->wordWrap());
    struct row
    {
        QString link;
        bool opened;
    };
    // Just http and https may pass. The others stand for a local file, script code and a mail
    // program, and each has to end in a message box.
    const row rows[] = {{QStringLiteral("https://example.org/x"), true},
                        {QStringLiteral("http://example.org/y"), true},
                        {QStringLiteral("file:///etc/passwd"), false},
                        {QStringLiteral("javascript:alert(1)"), false},
                        {QStringLiteral("mailto:a@b.example"), false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.link.toStdString());
        // The catcher serves all rows, so its list is emptied to make the count belong to this
        // link.
        catcher.opened.clear();
        QString text;
        modal_answer<Vel_widgets::Vel_messagebox> answer([&](Vel_widgets::Vel_messagebox* box) {
            text = box->text();
            box->accept();
        });
        emit info->linkActivated(r.link);
        EXPECT_EQ(catcher.opened.size(), r.opened ? 1 : 0);
        // A link is either opened or answered with a box, so the two counts are always opposite.
        EXPECT_EQ(answer.count(), r.opened ? 0 : 1);
        if (!r.opened) {
            EXPECT_EQ(text, QStringLiteral("An error occured while trying to open the link."));
        }
    }
}

// Sections and groups own what they hold: the form goes without deleting a
// widget twice (the sanitizer build watches), with an empty list too.
TEST_F(ProtocolForm, NestedWidgetsGoOnceWithTheForm)
{
    using k = item::kind_code;
    // The check box is nested three deep: in a container, in a group, in a tab. The last container
    // names a parent that is not in the list, and the form must cope with it while it is built and
    // when it goes.
    const std::vector<item> items = {
        make_item(k::tab, QStringLiteral("t"), QStringLiteral("true")),
        make_item(k::text_input, QStringLiteral("in_tab"), QStringLiteral("1"), QStringLiteral("t")),
        make_item(k::separator, QString(), QString(), QStringLiteral("t"), {}, QStringLiteral("Part")),
        make_item(k::containers_group, QStringLiteral("g"), QString(), QStringLiteral("t")),
        make_item(k::container, QStringLiteral("AUTO0"), QStringLiteral("true"), QStringLiteral("g")),
        make_item(k::check_box, QStringLiteral("in_box"), QStringLiteral("1"), QStringLiteral("AUTO0")),
        make_item(k::container, QStringLiteral("AUTO1"), QStringLiteral("false"), QStringLiteral("missing"))};
    auto form = form_of(items);
    // A QPointer turns null when its object is destroyed, which shows that the innermost widget
    // went with the form and was not left behind.
    QPointer<QWidget> nested = form->field(QStringLiteral("in_box"));
    ASSERT_TRUE(nested);
    form->show();
    QApplication::processEvents();
    form.reset();
    EXPECT_TRUE(nested.isNull());

    auto empty = form_of({});
    EXPECT_TRUE(empty->get_items().empty());
}

} // namespace
