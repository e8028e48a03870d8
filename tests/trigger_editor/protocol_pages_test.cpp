// The protocol trigger pages in the editor: one per trigger script of the
// slot, the Apply that hands the form to the script, Help, and the page
// shown when the workspace has no decoder.

#include "protocol_fixture.h"

#include "common/fifo_feeder.h"
#include "common/log_capture.h"
#include "features/scripting/library.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetedge.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetnoprotocols.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "highlevel/scripts/wizard/decoder/decoderwizard.h"
#include "script_library/url_catcher.h"
#include "scripts_wizard/finish_decoder_wizard.h"
#include "scripts_wizard/shared_id_cases.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_messagebox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace editor_test;
using namespace protocol_test;

namespace {

class ProtocolPages : public ProtocolTest
{
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        workspace = make_workspace(kt2_demo);
    }
    void TearDown() override
    {
        workspace.reset();
        ProtocolTest::TearDown();
    }

    // The editor on slot A with the first protocol page chosen.
    std::unique_ptr<VarnetWidget> open_on_protocol()
    {
        auto editor = open_editor(workspace.get(), 0);
        editor->show();
        QTest::mouseClick(mode_item(*editor, varnet_first_protocol), Qt::LeftButton);
        return editor;
    }

    static void choose(PageVarnetProtocols& page, int type, const QString& address = QString())
    {
        qobject_cast<QComboBox*>(page.form()->field(QStringLiteral("trig_type")))->setCurrentIndex(type);
        if (!address.isNull())
            qobject_cast<QLineEdit*>(page.form()->field(QStringLiteral("trig_address")))->setText(address);
    }

    static constexpr int varnet_first_protocol = 9;
    std::unique_ptr<Workspace> workspace;
};

TEST_F(ProtocolPages, EachTriggerScriptGetsAnItemAndAPageAfterTheFixedOnes)
{
    add_i2c(*workspace);
    add_i2c(*workspace, 2, 3);
    scripts(*workspace).get_decoder(1)->set_script_instance_name(QStringLiteral("I2C bus 2"));
    auto editor = open_editor(workspace.get(), 0);
    editor->show();
    ASSERT_EQ(editor->modeList()->count(), varnet_first_protocol + 2);
    ASSERT_EQ(editor->protocolPages().size(), 2u);
    EXPECT_EQ(mode_item(*editor, 9)->text(), QStringLiteral("I2C"));
    EXPECT_EQ(mode_item(*editor, 10)->text(), QStringLiteral("I2C bus 2"));
    {
        LogCapture log;
        QTest::mouseClick(mode_item(*editor, 10), Qt::LeftButton);
        EXPECT_EQ(
            log.count(QStringLiteral("Mainwindow/Dock/Trigger/Edit_Trigger/Protocol_Trigger/I2C bus 2\"")),
            1);
    }
    EXPECT_TRUE(mode_item(*editor, 6)->isHidden())
        << "\"Protocol trigger\" is for workspaces without decoders";
    for (std::size_t i = 0; i < 2; ++i) {
        PageVarnetProtocols* page = protocol_page(*editor, i);
        EXPECT_EQ(editor->pages()->indexOf(page), varnet_first_protocol + static_cast<int>(i));
        EXPECT_EQ(page->title()->text(), mode_item(*editor, 9 + static_cast<int>(i))->text());
        ASSERT_TRUE(page->form());
        auto* type = qobject_cast<QComboBox*>(page->form()->field(QStringLiteral("trig_type")));
        ASSERT_TRUE(type);
        EXPECT_EQ(type->count(), 3);
        EXPECT_EQ(type->currentText(), QStringLiteral("Start condition"));
        EXPECT_TRUE(page->helpButton()->isVisibleTo(page));
        EXPECT_EQ(page->get_error_log(), QString());
    }
    EXPECT_EQ(editor->pages()->currentIndex(), 10);
    EXPECT_TRUE(editor->okButton()->isEnabled());
}

// A trigger form that gives two items one id: each keeps its own value in
// what the form hands over, and the script judges the first item's, as the
// user picks in it.
TEST_F(ProtocolPages, TwoItemsWithOneIdKeepTheirOwnValues)
{
    for (const shared_id_test::pick_case& c : shared_id_test::pick_cases()) {
        SCOPED_TRACE(c.name);
        write_script(QStringLiteral("same.js"),
                     (QStringLiteral("function on_decode_signals(resume) { return true; }\n"
                                     "function on_draw_gui_trigger(page) {\n") +
                      c.draw + QStringLiteral("}\nfunction on_eval_gui_trigger(page) { ") +
                      shared_id_test::judging_statements() +
                      QStringLiteral(" return ''; }\n"
                                     "function on_build_trigger() { Zelvaro.varnet_append('R', -1, -1); }\n"))
                         .toUtf8());
        workspace = make_workspace(kt2_demo);
        QStringList log;
        QObject listening;
        QObject::connect(workspace->get_device(), &Workspace_device::script_console_msg, &listening,
                         [&log](const QString& text, const QString&, qint64, QtMsgType) { log << text; });
        scripts(*workspace).add_decoder(QStringLiteral("same.js"));
        auto editor = open_on_protocol();
        PageVarnetProtocols* page = protocol_page(*editor);
        ASSERT_TRUE(page && page->form());
        const auto handed_over = [page] {
            QStringList values;
            for (const item& it : page->form()->get_items())
                values << it.value;
            return values;
        };
        EXPECT_EQ(handed_over(), (QStringList{c.first_before, c.second}));
        EXPECT_TRUE(test_wait::until_serving_events([&] {
            return log.contains(shared_id_test::judged(c.first_before));
        })) << log.join('\n').toStdString();

        c.pick(page->form()->form()->fieldAt(0));
        EXPECT_EQ(handed_over(), (QStringList{c.first_after, c.second}));
        EXPECT_TRUE(test_wait::until_serving_events([&] {
            return log.contains(shared_id_test::judged(c.first_after));
        })) << log.join('\n').toStdString();
        editor.reset();
        workspace.reset();
    }
}

// Refused entries: the script's text in one box, and nothing stored.
TEST_F(ProtocolPages, InvalidAddressShowsTheScriptsTextOnceAndStoresNothing)
{
    const auto decoder = add_i2c(*workspace);
    Workspace_device* device = workspace->get_device();
    vnt::step_t edge;
    edge.conditions[4] = vnt::cond::rising;
    device->get_trigger(0).steps.append(edge);
    device->get_trigger(0).mode.store(vnt::mode_t::edge_rising);
    const TriggerSet before = device->get_trigger_set(0);
    workspace->set_modified(false);

    auto editor = open_on_protocol();
    choose(*protocol_page(*editor), 2, QStringLiteral("0x80"));
    // The page says why at once and keeps OK off; an Apply that comes
    // anyway is refused with the script's box.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !editor->okButton()->isEnabled(); }));
    QSignalSpy applied(editor.get(), &VarnetWidget::onApplied);
    QSignalSpy hide(editor.get(), &VarnetWidget::onHide);
    QSignalSpy shown(editor.get(), &VarnetWidget::maintainThisBubbleShown);
    QStringList texts;
    QString title;
    Qt::TextFormat format = Qt::AutoText;
    modal_answer<Vel_widgets::Vel_messagebox> answer([&](Vel_widgets::Vel_messagebox* box) {
        texts << box->text();
        title = box->windowTitle();
        format = box->textFormat();
        box->accept();
    });
    apply(*editor);

    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.front(),
              QStringLiteral("Please give a 7-bit address in hexadecimal, from 0x00 to 0x7F."));
    EXPECT_EQ(title, QStringLiteral("Configuration error"));
    // The script's words, never markup.
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown.count(), 2);
    EXPECT_EQ(applied.count(), 0);
    EXPECT_EQ(hide.count(), 0);
    EXPECT_EQ(device->get_trigger(0).mode.load(), vnt::mode_t::edge_rising);
    ASSERT_EQ(device->get_trigger(0).steps.size(), 1u);
    expect_same_step(device->get_trigger(0).steps.get_step(0), edge);
    EXPECT_EQ(device->get_trigger_set(0).mode, before.mode);
    EXPECT_FALSE(scripts(*workspace).get_selected_trigger(0));
    EXPECT_FALSE(modified(*workspace));
    (void)decoder;
}

// Entries that make no trigger are refused where they are typed: the page
// says why and OK stays off until they do make one.
TEST_F(ProtocolPages, EntriesThatMakeNoTriggerKeepOkOffWithTheReasonOnThePage)
{
    add_i2c(*workspace, 0, 1);
    auto editor = open_on_protocol();
    PageVarnetProtocols* page = protocol_page(*editor);
    ASSERT_TRUE(editor->okButton()->isEnabled());
    EXPECT_FALSE(page->reasonBox()->isVisible());

    // An address field past seven bits, whatever the trigger type.
    auto* address = qobject_cast<QLineEdit*>(page->form()->field(QStringLiteral("trig_address")));
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    address->setFocus();
    address->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0x1FF"));
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !editor->okButton()->isEnabled(); }));
    EXPECT_TRUE(page->reasonBox()->isVisible());
    EXPECT_EQ(page->reasonBox()->text(),
              QStringLiteral("Please give a 7-bit address in hexadecimal, from 0x00 to 0x7F."));
    QTest::mouseClick(editor->okButton(), Qt::LeftButton);
    EXPECT_EQ(workspace->get_device()->get_trigger(0).mode.load(), vnt::mode_t::none);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return editor->okButton()->isEnabled(); }));
    EXPECT_FALSE(page->reasonBox()->isVisible());
    // The entries were judged, not stored: the script still holds the default.
    EXPECT_EQ(protocol_test::value_of(scripts(*workspace).get_trigger(0, 0)->get_gui().get_items(-1),
                                      QStringLiteral("trig_address")),
              QStringLiteral("0x50"));
}

// A VT7H triggers on the 18 channels of its master group only: a decoder
// whose SDA lies beyond them gets a page that says so and no OK, and never
// a protocol trigger; on the group's channels the steps are 18 wide.
TEST_F(ProtocolPages, Vt7hTriggerTakesOnlyTheChannelsItsTriggerSees)
{
    workspace = make_workspace(vt7h_demo);
    const auto decoder = add_i2c(*workspace, 20, 1);
    auto editor = open_on_protocol();
    PageVarnetProtocols* page = protocol_page(*editor);
    EXPECT_FALSE(editor->okButton()->isEnabled());
    EXPECT_TRUE(page->reasonBox()->isVisible());
    EXPECT_EQ(page->reason(),
              QStringLiteral("The trigger of this device sees CH A1 to CH B9 only: put SDA and SCL "
                             "of the decoder on these channels."));
    modal_answer<Vel_widgets::Vel_messagebox> box([](Vel_widgets::Vel_messagebox* b) { b->accept(); });
    apply(*editor);
    EXPECT_EQ(box.count(), 1);
    Workspace_device* device = workspace->get_device();
    EXPECT_EQ(device->get_trigger(0).mode.load(), vnt::mode_t::none);
    EXPECT_EQ(device->get_trigger_set(0).mode, static_cast<quint8>(vnt::mode_t::none));
    EXPECT_FALSE(scripts(*workspace).get_selected_trigger(0));

    // SDA moved onto CH3 in the decoder's settings: a trigger can be built.
    editor.reset();
    decoder->hold_restarts(true);
    decoder->stop();
    std::vector<item> items = decoder->get_gui().get_items(0);
    for (item& it : items) {
        if (it.id == QStringLiteral("ch_sda"))
            it.value = QStringLiteral("2");
    }
    decoder->get_gui().set_items(items, 0);
    decoder->hold_restarts(false);
    editor = open_on_protocol();
    ASSERT_TRUE(editor->okButton()->isEnabled());
    QTest::mouseClick(editor->okButton(), Qt::LeftButton);
    EXPECT_EQ(device->get_trigger(0).mode.load(), vnt::mode_t::protocol);
    ASSERT_EQ(device->get_trigger(0).steps.size(), 1u);
    EXPECT_EQ(device->get_trigger(0).steps.get_step(0).text, "XXXXXXXXXXXXXXXF1X");
}

// The mode byte is stored once the script has built every step: a start
// right after OK finds the whole trigger.
TEST_F(ProtocolPages, ValidApplyStoresTheModeOverTheBuiltStepsAndIsShownAgain)
{
    const auto decoder = add_i2c(*workspace, 0, 1);
    auto editor = open_on_protocol();
    choose(*protocol_page(*editor), 2, QStringLiteral("0x50"));
    QSignalSpy applied(editor.get(), &VarnetWidget::onApplied);
    QTest::mouseClick(editor->okButton(), Qt::LeftButton);

    Workspace_device* device = workspace->get_device();
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(device->get_trigger(0).mode.load(), vnt::mode_t::protocol);
    EXPECT_EQ(device->get_trigger(0).steps.size(), 9u) << "start, 7 address bits, direction";
    EXPECT_EQ(device->get_trigger_set(0).mode, 7);
    const auto selected = scripts(*workspace).get_selected_trigger(0);
    ASSERT_TRUE(selected);
    EXPECT_TRUE(selected->has_decoder_id(decoder->get_id()));
    EXPECT_TRUE(modified(*workspace));

    // Reopened: the applied values; entries typed but not applied are dropped.
    editor->actualise(0);
    EXPECT_EQ(editor->modeList()->getCurrentItem(), varnet_first_protocol);
    PageVarnetProtocols* page = protocol_page(*editor);
    auto* type = qobject_cast<QComboBox*>(page->form()->field(QStringLiteral("trig_type")));
    auto* address = qobject_cast<QLineEdit*>(page->form()->field(QStringLiteral("trig_address")));
    EXPECT_EQ(type->currentIndex(), 2);
    EXPECT_EQ(address->text(), QStringLiteral("0x50"));
    type->setCurrentIndex(1);
    editor->actualise(0);
    page = protocol_page(*editor);
    EXPECT_EQ(qobject_cast<QComboBox*>(page->form()->field(QStringLiteral("trig_type")))->currentIndex(), 2);

    // Applied twice with the same entries: started again, same steps.
    editor->modeList()->setCurrentItem(varnet_first_protocol);
    apply(*editor);
    EXPECT_EQ(device->get_trigger(0).steps.size(), 9u);
    EXPECT_EQ(device->get_trigger(0).mode.load(), vnt::mode_t::protocol);
}

TEST_F(ProtocolPages, HelpOpensOnlyWebAddressesAndHidesWithoutOne)
{
    write_i2c_variant(QStringLiteral("nohelp.js"), QByteArray());
    write_i2c_variant(QStringLiteral("filehelp.js"), "file:///etc/passwd");
    write_i2c_variant(QStringLiteral("scripthelp.js"), "javascript:alert(1)");
    struct row
    {
        const char* file;
        bool help_shown;
        QString opened; // empty: the error box instead
    };
    const row rows[] = {{"i2c.js", true, QStringLiteral("https://scripts.zelvaro.example/help/i2c")},
                        {"nohelp.js", false, QString()},
                        {"filehelp.js", true, QString()},
                        {"scripthelp.js", true, QString()}};
    script_library_test::url_catcher catcher;
    for (const row& r : rows) {
        SCOPED_TRACE(r.file);
        workspace = make_workspace(kt2_demo);
        add_i2c(*workspace, 0, 1, QString::fromLatin1(r.file));
        auto editor = open_on_protocol();
        PageVarnetProtocols* page = protocol_page(*editor);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->helpButton()->isVisible(), r.help_shown);
        if (!r.help_shown)
            continue;
        catcher.opened.clear();
        QSignalSpy shown(editor.get(), &VarnetWidget::maintainThisBubbleShown);
        QString text;
        modal_answer<Vel_widgets::Vel_messagebox> answer([&](Vel_widgets::Vel_messagebox* box) {
            text = box->text();
            box->accept();
        });
        QTest::mouseClick(page->helpButton(), Qt::LeftButton);
        EXPECT_EQ(shown.count(), 2);
        if (r.opened.isEmpty()) {
            EXPECT_TRUE(catcher.opened.isEmpty());
            EXPECT_EQ(answer.count(), 1);
            EXPECT_EQ(text, QStringLiteral("An error occured while trying to open the link."));
        } else {
            ASSERT_EQ(catcher.opened.size(), 1);
            EXPECT_EQ(catcher.opened.front().toString(), r.opened);
            EXPECT_EQ(answer.count(), 0);
        }
    }
}

// A decoder's name comes from the workspace file or the user: the page's
// title shows it as written, and so does the box with the script's reason,
// never as markup that reads the files it names (a FIFO here).
TEST_F(ProtocolPages, TheDecodersNameIsTheTitleAsWritten)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    test_fifo::feeder fifo(folder.filePath(QStringLiteral("fifo")));
    ASSERT_TRUE(fifo.made());
    const QString name = QStringLiteral("<img src=\"%1\">I2C").arg(folder.filePath(QStringLiteral("fifo")));
    add_i2c(*workspace)->set_script_instance_name(name);
    auto editor = open_on_protocol();
    PageVarnetProtocols* page = protocol_page(*editor);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title()->text(), name);
    EXPECT_EQ(page->title()->textFormat(), Qt::PlainText);
    EXPECT_EQ(page->reasonBox()->textFormat(), Qt::PlainText);
    editor->grab();
    EXPECT_EQ(fifo.readers(), 0);
}

// The decoder left the workspace while the page stood: no title, no Help,
// no form, and Apply does nothing (no box, nothing stored, editor open).
TEST_F(ProtocolPages, PageWhoseDecoderIsGoneShowsNothingAndAppliesNothing)
{
    const auto decoder = add_i2c(*workspace);
    auto editor = open_on_protocol();
    PageVarnetProtocols* page = protocol_page(*editor);
    ASSERT_TRUE(page->form());
    scripts(*workspace).remove_decoder(decoder->get_id());
    page->initialize(workspace.get(), 0);
    EXPECT_EQ(page->title()->text(), QString());
    EXPECT_FALSE(page->helpButton()->isVisible());
    EXPECT_EQ(page->form(), nullptr);

    workspace->set_modified(false);
    QSignalSpy hide(editor.get(), &VarnetWidget::onHide);
    modal_answer<Vel_widgets::Vel_messagebox> answer([](Vel_widgets::Vel_messagebox* box) { box->accept(); });
    apply(*editor);
    EXPECT_EQ(answer.count(), 0);
    EXPECT_EQ(hide.count(), 0);
    EXPECT_EQ(workspace->get_device()->get_trigger(0).mode.load(), vnt::mode_t::none);
    EXPECT_FALSE(modified(*workspace));
    EXPECT_FALSE(page->onApply());
}

TEST_F(ProtocolPages, WithoutDecodersTheProtocolItemExplainsAndOffersTheWizard)
{
    auto editor = open_editor(workspace.get(), 0);
    editor->show();
    EXPECT_FALSE(mode_item(*editor, 6)->isHidden());
    EXPECT_TRUE(editor->protocolPages().empty());
    editor->modeList()->setCurrentItem(6);
    EXPECT_FALSE(editor->okButton()->isEnabled());
    PageVarnetNoProtocols* page = editor->noProtocolsPage();
    EXPECT_EQ(page->title()->text(), QStringLiteral("Trigger on protocol"));
    EXPECT_EQ(
        page->text()->text(),
        QStringLiteral("Please add a protocol to this workspace to be able to trigger on that protocol"));
    EXPECT_EQ(page->addButton()->text(), QStringLiteral("Add a protocol decoder now"));

    // With a workspace the wizard runs (and is left here); without one nothing.
    QSignalSpy shown(editor.get(), &VarnetWidget::maintainThisBubbleShown);
    modal_answer<DecoderWizard> wizard([](DecoderWizard* w) { w->reject(); });
    LogCapture log;
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    EXPECT_EQ(wizard.count(), 1);
    EXPECT_EQ(log.count(QStringLiteral(
                  "Mainwindow/Dock/Trigger/Edit_Trigger/Protocol_Trigger/Add_Protocol\" clicked")),
              1);
    EXPECT_EQ(shown.count(), 2);
    EXPECT_EQ(scripts(*workspace).decoders_count(), 0);

    modal_answer<DecoderWizard> none([](DecoderWizard* w) { w->reject(); });
    page->initialize(nullptr);
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(shown.count(), 2);
}

// "Add a protocol decoder now" and the wizard finished: the open editor
// follows the workspace's decoders at once, and "Protocol trigger" (for a
// workspace without decoders) goes. A decoder with a trigger script gets its
// item and page, which show; one without (UART) leaves the editor on the
// page of the slot's stored mode, as an opening would. The edge channel
// chosen before and not applied stays chosen.
TEST_F(ProtocolPages, ADecoderAddedFromTheWizardShowsInTheOpenEditor)
{
    QFile uart(script::builtin_scripts_folder() + QStringLiteral("uart.js"));
    ASSERT_TRUE(uart.open(QIODevice::ReadOnly));
    write_script(QStringLiteral("uart.js"), uart.readAll());
    // The wizard lists the library as last scanned.
    script::library::instance().get_scripts(true);
    for (const QString& file : {QStringLiteral("i2c.js"), QStringLiteral("uart.js")}) {
        SCOPED_TRACE(file.toStdString());
        const bool triggers = file == QStringLiteral("i2c.js");
        workspace = make_workspace(kt2_demo);
        auto editor = open_editor(workspace.get(), 0);
        editor->show();
        QTest::mouseClick(mode_item(*editor, 1), Qt::LeftButton);
        ComboBoxChannels* channels = editor->edgePage()->channelBox();
        ASSERT_GE(channels->count(), 3);
        channels->setCurrentIndex(2);
        const std::uint8_t channel = editor->edgePage()->channel();
        QTest::mouseClick(mode_item(*editor, 6), Qt::LeftButton);
        ASSERT_TRUE(editor->noProtocolsPage()->isVisible());

        modal_answer<DecoderWizard> wizard([&](DecoderWizard* dialog) {
            if (!wizard_test::finish_with_script(*dialog, file))
                dialog->reject();
        });
        QTest::mouseClick(editor->noProtocolsPage()->addButton(), Qt::LeftButton);
        ASSERT_EQ(wizard.count(), 1);
        ASSERT_EQ(scripts(*workspace).decoders_count(), 1);

        EXPECT_TRUE(mode_item(*editor, 6)->isHidden());
        EXPECT_FALSE(editor->noProtocolsPage()->isVisible());
        if (triggers) {
            ASSERT_EQ(editor->protocolPages().size(), 1u);
            EXPECT_EQ(editor->modeList()->getCurrentItem(), varnet_first_protocol);
            EXPECT_TRUE(protocol_page(*editor)->isVisible());
            EXPECT_EQ(mode_item(*editor, varnet_first_protocol)->text(),
                      scripts(*workspace).get_decoder(0)->get_script_instance_name());
        } else {
            EXPECT_TRUE(editor->protocolPages().empty());
            EXPECT_EQ(editor->modeList()->count(), varnet_first_protocol);
            EXPECT_EQ(editor->modeList()->getCurrentItem(), 0);
            EXPECT_EQ(editor->pages()->currentIndex(), 0);
        }
        EXPECT_EQ(editor->edgePage()->channel(), channel);
        editor.reset();
        workspace.reset();
    }
}

} // namespace
