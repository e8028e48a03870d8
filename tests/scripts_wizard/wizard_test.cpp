/*
 * Drives the decoder wizard through its own buttons and fields and checks what becomes of the
 * decoder behind it: added, edited, put back or withdrawn. The fixture supplies a workspace and
 * two decoder scripts, and a test either picks a script on the list page or opens the wizard on
 * the id of a decoder that exists already. Message boxes are modal, so the object that answers one
 * is set up before the click or the show() that raises it. Effects that arrive through other
 * threads or posted events are awaited with until_serving_events, while those checked right after
 * a click must have happened within it.
 */
#include "wizard_fixture.h"

#include "common/picture_file.h"
#include "common/script_gate.h"
#include "common/thread_count.h"
#include "features/scripting/trigger/trigger.h"
#include "features/varnet/vnt_core.h"
#include "features/views_storage/decitems/items_store.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_lineedit.h"
#include "vel_widgets/theme/vel_color.h"

#include <QLineEdit>
#include <QScriptEngine>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

using namespace wizard_test;

namespace {

// Holds the workspace by pointer so that its lifetime can be fitted inside that of the base
// fixture: made after the base SetUp and gone before the base TearDown.
class Wizard : public fixture
{
protected:
    void TearDown() override
    {
        // The workspace goes first, while what the base fixture set up is still there; a
        // unique_ptr left to the destructor would outlive the base TearDown.
        workspace.reset();
        fixture::TearDown();
    }
    void SetUp() override
    {
        fixture::SetUp();
        workspace = std::make_unique<Workspace>(vt7g_demo, nullptr);
        // Three pages, each with a text field named after its page: page 1 has t1 with the default
        // d1. The check box on page 0 decides whether page 1 also gets the field extra, which lets
        // a test change the layout of a later page from an earlier one.
        write(QStringLiteral("three.js"),
              decoder_script(QStringLiteral("Three"),
                             QStringLiteral("Zelvaro.gui_add_text_input('t' + page, 'Text', 'd' + page);\n"
                                            "if (page == 1 && Zelvaro.gui_get_value('more') == true)\n"
                                            "  Zelvaro.gui_add_text_input('extra', 'Extra', 'e');\n"
                                            "if (page == 0) Zelvaro.gui_add_check_box('more', 'More', false);\n"),
                             QString(), QStringLiteral("function on_get_n_pages_gui_decoder() { return 3; }\n")));
        // A single page whose channel selector carries the name SDA, the name that the rename
        // question offers for the chosen channel.
        write(QStringLiteral("named.js"),
              decoder_script(QStringLiteral("Named"),
                             QStringLiteral("Zelvaro.gui_add_ch_selector('sda', 'SDA', 'SDA');\n")));
    }

    std::unique_ptr<Workspace> workspace;
    Workspace& ws() { return *workspace; }
};

TEST_F(Wizard, EditModeOpensOnTheDecodersPageAndAnUnknownIdAdds)
{
    const auto decoder = scripts(ws()).add_decoder(QStringLiteral("named.js"));
    // An id that belongs to a decoder of the workspace puts the wizard in edit mode, with no list
    // page.
    DecoderWizard edit(&ws(), decoder->get_id(), -1, nullptr);
    edit.show();
    EXPECT_TRUE(edit.isEditMode());
    EXPECT_TRUE(edit.windowTitle().endsWith(QStringLiteral(": Edit protocol")));
    EXPECT_EQ(edit.listPage(), nullptr);
    // Wizard id 0 is kept for the list, so settings page n has id n + 1, and the first settings
    // page is 1 even when there is no list.
    EXPECT_EQ(edit.currentId(), 1);
    EXPECT_EQ(page(edit, 0)->decoder(), decoder);
    edit.cancelButton()->click();

    // No decoder has this id, so the wizard falls back to adding and has a list page again.
    DecoderWizard add(&ws(), decoder->get_id() + 1000, -1, nullptr);
    EXPECT_FALSE(add.isEditMode());
    EXPECT_TRUE(add.windowTitle().endsWith(QStringLiteral(": Add a new protocol")));
    EXPECT_NE(add.listPage(), nullptr);
}

TEST_F(Wizard, PagesComeAsTheUserAdvancesAndBackToTheListLeavesOnlyTheFirst)
{
    auto wizard = add_wizard(ws(), QStringLiteral("three.js"));
    // The decoder exists in the workspace as soon as its first settings page is shown, not just
    // after Finish; that is why leaving the wizard has to withdraw it.
    EXPECT_EQ(scripts(ws()).decoders_count(), 1);
    // Pages are made one at a time: a script with three pages has one here, and each Next adds the
    // following one.
    EXPECT_EQ(wizard->settingPages().size(), 1);
    wizard->nextButton()->click();
    EXPECT_EQ(wizard->currentId(), 2);
    EXPECT_EQ(wizard->settingPages().size(), 2);
    wizard->nextButton()->click();
    EXPECT_EQ(wizard->currentId(), 3);
    EXPECT_EQ(wizard->settingPages().size(), 3);
    // QWizard takes -1 for no next page. Id 3 is settings page 2, the last of the three.
    EXPECT_EQ(wizard->page(3)->nextId(), -1);

    wizard->backButton()->click();
    wizard->backButton()->click();
    // The third Back goes from settings page 0 to the list. That step withdraws the decoder and
    // drops the later pages, as the checks below show.
    wizard->backButton()->click();
    EXPECT_EQ(wizard->currentId(), 0);
    EXPECT_EQ(wizard->settingPages().size(), 1);
    // Settings page 1 had id 2; a page left over from the earlier choice would still be found
    // under it.
    EXPECT_EQ(wizard->page(2), nullptr);
    EXPECT_EQ(scripts(ws()).decoders_count(), 0);
    EXPECT_FALSE(wizard->helpButton()->isVisible());
    EXPECT_FALSE(wizard->noViewStorageBox()->isVisible());

    // Chosen again, the pages are rebuilt.
    wizard->nextButton()->click();
    wizard->nextButton()->click();
    EXPECT_EQ(wizard->currentId(), 2);
    EXPECT_EQ(scripts(ws()).decoders_count(), 1);
}

TEST_F(Wizard, BackThenNextShowsTheLastValidatedValuesOrDefaultsWhenTheLayoutChanged)
{
    auto wizard = add_wizard(ws(), QStringLiteral("three.js"));
    wizard->nextButton()->click();
    // Text is stored when Next validates the page. Back does not validate, so this text is lost
    // and the default d1 returns.
    field<QLineEdit>(*wizard, 1, "t1")->setText(QStringLiteral("typed"));
    wizard->backButton()->click();
    wizard->nextButton()->click();
    EXPECT_EQ(field<QLineEdit>(*wizard, 1, "t1")->text(), QStringLiteral("d1"));

    field<QLineEdit>(*wizard, 1, "t1")->setText(QStringLiteral("validated"));
    // Here Next validates page 1 before Back returns to it, so the typed text is the value shown.
    wizard->nextButton()->click();
    wizard->backButton()->click();
    EXPECT_EQ(field<QLineEdit>(*wizard, 1, "t1")->text(), QStringLiteral("validated"));
    wizard->backButton()->click();
    // The check box adds an item to page 1: its layout changes, defaults come back.
    field<QCheckBox>(*wizard, 0, "more")->setChecked(true);
    wizard->nextButton()->click();
    EXPECT_EQ(field<QLineEdit>(*wizard, 1, "t1")->text(), QStringLiteral("d1"));
    // The extra field proves that page 1 was drawn anew with the check box taken into account, not
    // merely reset to its defaults.
    EXPECT_NE(field<QLineEdit>(*wizard, 1, "extra"), nullptr);
}

// The question names the channel chosen on the form as the device does:
// by number, or by bank letter and number on a VT7G.
TEST_F(Wizard, RenameQuestionNamesTheChannelAsTheDeviceDoes)
{
    struct row
    {
        // A reference, so the string given for a row has to outlive it.
        const QString& serial;
        // Counted from zero: 2 is shown as CH3. On the VT7G channel 0 is A1 and 18 is C1, which
        // fits banks of nine: 18 / 9 = 2 gives the third letter and the remainder 0 gives number
        // 1.
        trs::ich channel;
        const char* line;
        int theme;
    };
    // The theme belongs to a single object shared by the process, so the one in force is kept here
    // and set again after the loop.
    const int theme = Vel_widgets::Vel_color::instance()->getTheme();
    for (const row& r :
         {row{kt4_demo, 2, "- Channel CH3 to \"SDA\"\n", Vel_widgets::Vel_color::light_theme},
          row{vt7g_demo, 18, "- Channel CH C1 to \"SDA\"\n", Vel_widgets::Vel_color::dark_theme}}) {
        SCOPED_TRACE(r.line);
        Vel_widgets::Vel_color::instance()->setTheme(r.theme);
        Workspace other(r.serial, nullptr);
        auto wizard = add_wizard(other, QStringLiteral("named.js"));
        auto* selector = field<ComboBoxChannels>(*wizard, 0, "sda");
        ASSERT_NE(selector, nullptr);
        selector->setCurrentChannel(r.channel);
        QString text;
        // Finish blocks in the message box until it is answered, so the text has to be copied from
        // inside this callback; the box may be gone once the click returns.
        modal_answer<QMessageBox> rename([&](QMessageBox* box) {
            text = box->text();
            box->grab().save(pictureFile(QStringLiteral("rename_question_%1.png").arg(r.theme)));
            script_library_test::click_box_button(box, QStringLiteral("No"));
        });
        wizard->finishButton()->click();
        EXPECT_EQ(rename.count(), 1);
        EXPECT_EQ(text, QStringLiteral("Would you like to rename:\n") + QLatin1String(r.line));
    }
    Vel_widgets::Vel_color::instance()->setTheme(theme);
}

TEST_F(Wizard, RenameQuestionOnlyWhenTheNameDiffersAndFinishStartsTheDecoderOnce)
{
    auto wizard = add_wizard(ws(), QStringLiteral("named.js"));
    // Taken from the page while the wizard is open, so that the decoder can still be examined
    // after Finish.
    const auto decoder = page(*wizard, 0)->decoder();
    // Atomic because the observer may be called from a thread other than the one that reads the
    // count. It goes up when a run ends, so a value of 1 means one run was started and has come to
    // its end.
    std::atomic<int> starts{0};
    decoder->set_run_observer([&](script::decoder::run_event event) {
        if (event == script::decoder::run_event::run_ending)
            ++starts;
    });
    wizard->noViewStorageBox()->setChecked(true);
    box_answer rename(QStringLiteral("Yes"));
    wizard->finishButton()->click();
    EXPECT_EQ(rename.answer.count(), 1);
    EXPECT_EQ(rename.title, QStringLiteral("Rename channels"));
    EXPECT_EQ(rename.text, QStringLiteral("Would you like to rename:\n- Channel CH A1 to \"SDA\"\n"));
    Workspace_UI& ui = *ws().get_ui();
    // Channel 0 is the one the question calls CH A1; the answer Yes has given it the selector's
    // name as its label.
    EXPECT_EQ(ui.get_ch_label(ui.index_of_channel(0)), QStringLiteral("SDA"));
    EXPECT_EQ(decoder->get_script_instance_name(), QStringLiteral("Named CH1"));
    EXPECT_TRUE(decoder->get_no_view_storage());
    // The wait accepts one or more, and the exact check after it turns a second run that has
    // already ended into a failure.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return starts.load() >= 1; }));
    EXPECT_EQ(starts.load(), 1);
    // The observer refers to a local counter, so it is taken off before the test returns.
    decoder->set_run_observer(nullptr);

    // Edited again: the box is checked, and the name equals the label: no question.
    DecoderWizard edit(&ws(), decoder->get_id(), -1, nullptr);
    edit.show();
    EXPECT_TRUE(edit.noViewStorageBox()->isVisible());
    EXPECT_TRUE(edit.noViewStorageBox()->isChecked());
    // Would answer a question if one came up, so a wrong question shows as a count of 1 instead of
    // blocking the test.
    box_answer none(QStringLiteral("No"));
    edit.finishButton()->click();
    EXPECT_EQ(none.answer.count(), 0);
    EXPECT_FALSE(edit.isVisible());
}

TEST_F(Wizard, EscapeOnTheListAddsNothingAndCancelOrCloseWithdrawTheAddedDecoder)
{
    {
        DecoderWizard wizard(&ws(), no_decoder, -1, nullptr);
        wizard.show();
        // Choosing selects a row in the list and adds nothing yet; the decoder is added by the
        // Next that leaves the list.
        ASSERT_TRUE(choose(wizard, QStringLiteral("named.js")));
        QTest::keyClick(wizard.listPage(), Qt::Key_Escape);
        EXPECT_FALSE(wizard.isVisible());
        EXPECT_EQ(scripts(ws()).decoders_count(), 0);
    }
    auto cancelled = add_wizard(ws(), QStringLiteral("three.js"));
    ASSERT_EQ(scripts(ws()).decoders_count(), 1);
    cancelled->cancelButton()->click();
    EXPECT_EQ(scripts(ws()).decoders_count(), 0);

    auto closed = add_wizard(ws(), QStringLiteral("three.js"));
    // Closing from the second settings page shows that the decoder is withdrawn from later pages
    // too, not just from the first.
    closed->nextButton()->click();
    closed->close();
    EXPECT_EQ(scripts(ws()).decoders_count(), 0);

    auto escaped = add_wizard(ws(), QStringLiteral("three.js"));
    QTest::keyClick(page(*escaped, 0), Qt::Key_Escape);
    EXPECT_FALSE(escaped->isVisible());
    EXPECT_EQ(scripts(ws()).decoders_count(), 0);
}

TEST_F(Wizard, CancelledEditGivesTheDecoderBackItsSettingsAndRunsIt)
{
    const auto decoder = scripts(ws()).add_decoder(QStringLiteral("three.js"));
    {
        // A first edit carried through to Finish gives the decoder settings that differ from the
        // script's defaults. Without it, a cancel that merely reset everything to defaults would
        // look like a correct restore.
        DecoderWizard first(&ws(), decoder->get_id(), -1, nullptr);
        first.show();
        field<QLineEdit>(first, 0, "t0")->setText(QStringLiteral("kept"));
        first.nextButton()->click();
        first.nextButton()->click();
        first.finishButton()->click();
    }
    const QString name = decoder->get_script_instance_name();
    DecoderWizard edit(&ws(), decoder->get_id(), -1, nullptr);
    edit.show();
    field<QLineEdit>(edit, 0, "t0")->setText(QStringLiteral("changed"));
    edit.noViewStorageBox()->setChecked(true);
    edit.nextButton()->click();
    // Next has already written the new value into the decoder itself, so Cancel cannot simply
    // forget the form: it has to put the old settings back.
    EXPECT_EQ(value(*decoder, QStringLiteral("t0")), QStringLiteral("changed"));
    std::atomic<int> starts{0};
    // Set just before Cancel, so the run that is awaited below ends after this point and not
    // during the first edit.
    decoder->set_run_observer([&](script::decoder::run_event event) {
        if (event == script::decoder::run_event::run_ending)
            ++starts;
    });
    edit.cancelButton()->click();
    EXPECT_EQ(scripts(ws()).decoders_count(), 1);
    // The text, the view storage flag and the instance name must all come back. The flag was
    // changed on the form as well, so it is checked separately from the script's own values.
    EXPECT_EQ(value(*decoder, QStringLiteral("t0")), QStringLiteral("kept"));
    EXPECT_FALSE(decoder->get_no_view_storage());
    EXPECT_EQ(decoder->get_script_instance_name(), name);
    EXPECT_TRUE(test_wait::until_serving_events([&] { return starts.load() >= 1; }));
    decoder->set_run_observer(nullptr);
}

TEST_F(Wizard, AnEditedDecoderThatHasGoneClosesTheWizardWithAMessageAndAddsNothing)
{
    const auto decoder = scripts(ws()).add_decoder(QStringLiteral("named.js"));
    DecoderWizard edit(&ws(), decoder->get_id(), -1, nullptr);
    // Removed between construction and show(): the wizard has accepted the id and finds the
    // decoder missing when it is shown.
    scripts(ws()).remove_decoder(decoder->get_id());
    box_answer gone(QStringLiteral("Ok"));
    edit.show();
    // The box has been raised and answered by the time show() returns, whereas the closing of the
    // wizard comes later and is awaited.
    EXPECT_EQ(gone.answer.count(), 1);
    EXPECT_EQ(gone.text, QStringLiteral("The protocol decoder is no longer in this workspace."));
    EXPECT_TRUE(test_wait::until_serving_events([&] { return !edit.isVisible(); }));
    EXPECT_EQ(scripts(ws()).decoders_count(), 0);
}

// The decoder is caught in a call that no stop reaches: the wizard says so
// and closes rather than wait for the call; let through, the decoder runs
// again, as a wizard left without finishing has it.
TEST_F(Wizard, AnEditedDecoderThatDoesNotStopIsReportedInsteadOfAwaited)
{
    script_gate gate;
    ASSERT_TRUE(gate.valid());
    // The gate's statements run inside the decode function, so each run of this decoder comes to
    // the gate and stays there until the gate is opened.
    write(QStringLiteral("held.js"),
          decoder_script(QStringLiteral("Held"),
                         QStringLiteral("Zelvaro.gui_add_text_input('t', 'Text', 'd');\n"), QString(),
                         QStringLiteral("function on_decode_signals(resume) {") + gate.script_statements() +
                             QStringLiteral(" return true; }\n")));
    const auto decoder = scripts(ws()).add_decoder(QStringLiteral("held.js"));
    decoder->start();
    // The wizard must meet a decoder already caught in the call; opened earlier, it could stop the
    // run before the gate and the test would prove nothing.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return gate.reached(); }));

    box_answer busy(QStringLiteral("Ok"));
    // The watchdog covers just the opening of the wizard. If the wizard waited for the held call,
    // the watchdog would let it through and forced() would tell, so the test fails instead of
    // hanging.
    gate.arm_watchdog();
    DecoderWizard edit(&ws(), decoder->get_id(), -1, nullptr);
    edit.show();
    gate.disarm();
    EXPECT_FALSE(gate.forced()) << "the wizard waited for the decoder";
    EXPECT_EQ(busy.answer.count(), 1);
    EXPECT_EQ(busy.text,
              QStringLiteral(
                  "The protocol decoder is still running and did not stop. Try again once it has ended."));
    EXPECT_TRUE(test_wait::until_serving_events([&] { return !edit.isVisible(); }));
    EXPECT_EQ(scripts(ws()).decoders_count(), 1);

    // The run held at the gate ends, then the run the closed wizard asked for
    // comes to the gate. Its arrival is awaited: until the first run has
    // ended, that run's end of the pipe is still open, and a second opening
    // of the gate would pass no one.
    gate.forget_arrival();
    ASSERT_TRUE(gate.open());
    ASSERT_TRUE(test_wait::until_serving_events([&] { return gate.reached(); }));
    ASSERT_TRUE(gate.open());
    // Both conditions are needed: a decoder may have left its running state while its stop is
    // still being finished in the background.
    EXPECT_TRUE(test_wait::until_serving_events(
        [&] { return !decoder->is_running() && !decoder->is_stopping_in_background(); }));
}

// The selected protocol trigger of the edited decoder is caught building
// its steps in a call that no stop reaches: Finish waits for it only so long,
// the script log says so, and the trigger is built with the new settings once
// the held build has ended, with none of the held build's steps.
TEST_F(Wizard, FinishDoesNotWaitForAHeldTriggerBuildAndTheLogSaysSo)
{
    script_gate gate;
    ASSERT_TRUE(gate.valid());
    // With the statements for the first arrival, one build is held and the next runs straight
    // through. The step is made from the field t, R by default, so the text of a step tells which
    // settings it was built with.
    write(QStringLiteral("trig.js"),
          decoder_script(
              QStringLiteral("Trig"), QStringLiteral("Zelvaro.gui_add_text_input('t', 'Step', 'R');\n"),
              QString(),
              QStringLiteral("function on_build_trigger() {") + gate.first_arrival_statements() +
                  QStringLiteral(" Zelvaro.varnet_append(Zelvaro.decoder_gui_get_value('t'), -1, -1); }\n")));
    Script_manager& manager = scripts(ws());
    const auto decoder = manager.add_decoder(QStringLiteral("trig.js"));
    manager.select_trigger(decoder->get_id(), 0);
    const auto trigger = manager.get_selected_trigger(0);
    ASSERT_TRUE(trigger);
    vnt_core& core = ws().get_device()->get_trigger(0);
    // Puts the trigger in protocol mode before the build is asked for, as the test is about steps
    // that a protocol trigger builds.
    core.mode.store(vnt::mode_t::protocol);
    QStringList log;
    std::atomic<int> new_builds{0};
    // Goes first: the workspace outlives what the listeners write to.
    QObject listening;
    QObject::connect(ws().get_device(), &Workspace_device::script_console_msg, &listening,
                     [&log](const QString& text, const QString&, qint64, QtMsgType) { log << text; });

    // A build for the settings as they are, held at the gate.
    EXPECT_TRUE(manager.refresh_trigger_for_decoder(decoder->get_id()));
    // Finish has to come while the old build is held, so its arrival is awaited first.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return gate.reached(); }));

    DecoderWizard edit(&ws(), decoder->get_id(), -1, nullptr);
    edit.show();
    field<QLineEdit>(edit, 0, "t")->setText(QStringLiteral("F"));
    gate.arm_watchdog();
    edit.finishButton()->click();
    gate.disarm();
    EXPECT_FALSE(gate.forced()) << "Finish waited for the held trigger build";
    EXPECT_FALSE(edit.isVisible());
    // The wizard is closed and the held build is still going: proof that Finish neither waited for
    // its end nor broke it off.
    EXPECT_TRUE(trigger->is_building());
    const QString said =
        QStringLiteral("The trigger script is still building its steps and did not stop; the "
                       "trigger is built again with the new settings once it has ended.");
    EXPECT_TRUE(test_wait::until_serving_events([&] { return log.contains(said); }))
        << log.join('\n').toStdString();

    // Let through, the held build ends and the new one passes the gate by.
    QObject::connect(
        trigger.get(), &script::base::status_changed, &listening,
        [&new_builds](script::status status) {
            if (status == script::status::running)
                ++new_builds;
        },
        Qt::DirectConnection);
    ASSERT_TRUE(gate.open());
    // The trigger can be idle for a moment between the two builds, so being idle is not enough:
    // the new build must have started as well.
    ASSERT_TRUE(
        test_wait::until_serving_events([&] { return new_builds.load() > 0 && !trigger->is_building(); }));
    // One step with the text F: a second step, or the text R, would be left from the held build.
    ASSERT_EQ(core.steps.size(), 1u);
    EXPECT_EQ(core.steps.get_step(0).text, "F");
    EXPECT_TRUE(trigger->get_build_error().isEmpty()) << trigger->get_build_error().toStdString();
}

// A page that imports itself: the wizard opens on what the page drew before
// the import, the script log has the import error, and once the wizard is
// closed nothing of the drawing is left running.
TEST_F(Wizard, APageImportingItselfShowsWhatCameBeforeAndTheLogHasTheImportError)
{
    write(QStringLiteral("self.js"),
          decoder_script(QStringLiteral("Self"),
                         QStringLiteral("Zelvaro.gui_add_text_input('before', 'Before', 'b');\n"
                                        "Zelvaro.gui_import_from_decoder('self.js');\n"
                                        "Zelvaro.gui_add_text_input('after', 'After', 'a');\n")));
    QStringList log;
    QObject listening;
    QObject::connect(ws().get_device(), &Workspace_device::script_console_msg, &listening,
                     [&log](const QString& text, const QString&, qint64, QtMsgType) { log << text; });
    // What the script engine starts once per process is there before the
    // count: only what the drawing leaves behind counts.
    {
        // In a block of its own, so the engine is gone before the threads are counted.
        QScriptEngine first;
        first.evaluate(QStringLiteral("1 + 1"));
    }
    const int before = thread_count();
    {
        auto wizard = add_wizard(ws(), QStringLiteral("self.js"));
        EXPECT_TRUE(field<QLineEdit>(*wizard, 0, "before"));
        // The failed import ends the script at that line, so the field after it is never added.
        EXPECT_FALSE(field<QLineEdit>(*wizard, 0, "after"));
        wizard->cancelButton()->click();
    }
    EXPECT_EQ(scripts(ws()).decoders_count(), 0);
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        return log.contains(
            QStringLiteral("Script error: Error: Importing decoder GUI from self.js failed."));
    })) << log.join('\n').toStdString();
    // Threads end in their own time, so the count is polled. It may fall below the earlier one, as
    // threads counted then can have ended meanwhile.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return thread_count() <= before; }))
        << thread_count() << " threads, " << before << " before";
}

TEST_F(Wizard, TheChosenScriptIsTheOneListedEvenAfterARescan)
{
    DecoderWizard wizard(&ws(), no_decoder, -1, nullptr);
    wizard.show();
    ASSERT_TRUE(choose(wizard, QStringLiteral("three.js")));
    ProtocolsSupportedThread* thread = wizard.listPage()->list()->thread();
    thread->pause();
    // pause() is a request; the file may be written once the thread has really come to rest, or
    // the list could still pick it up.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return thread->isPaused(); }));
    // The name sorts ahead of three.js. A choice kept as a position and looked up in a fresh
    // reading of the folder could then name another script, whereas the decoder added must be the
    // one shown as chosen.
    write(QStringLiteral("a_first.js"), decoder_script(QStringLiteral("First"), QString()));
    wizard.nextButton()->click();
    ASSERT_EQ(scripts(ws()).decoders_count(), 1);
    EXPECT_EQ(scripts(ws()).get_decoder(0)->get_descriptor().name, QStringLiteral("Three"));
    thread->resume();
    wizard.cancelButton()->click();
}

TEST_F(Wizard, NextIsOffWhileTheFilterHidesEveryScript)
{
    DecoderWizard wizard(&ws(), no_decoder, -1, nullptr);
    wizard.show();
    ASSERT_TRUE(choose(wizard, QStringLiteral("named.js")));
    EXPECT_TRUE(wizard.nextButton()->isEnabled());
    wizard.listPage()->list()->filterEdit()->setText(QStringLiteral("no such protocol"));
    // The button follows the filter through later events, so both changes of its state are awaited
    // rather than checked at once.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return !wizard.nextButton()->isEnabled(); }));
    wizard.listPage()->list()->filterEdit()->clear();
    EXPECT_TRUE(test_wait::until_serving_events([&] { return wizard.nextButton()->isEnabled(); }));
    EXPECT_EQ(scripts(ws()).decoders_count(), 0);
}

TEST_F(Wizard, EntryPointRunsTheWizardAndDeletesItWhenClosed)
{
    // A QPointer turns null when its object is destroyed, which lets the test see the deletion
    // without owning the wizard.
    QPointer<DecoderWizard> seen;
    modal_answer<DecoderWizard> answer([&](DecoderWizard* wizard) {
        seen = wizard;
        wizard->cancelButton()->click();
    });
    // runAdd returns when the dialog is closed, so the callback above has to press Cancel from
    // within the call.
    EXPECT_EQ(DecoderWizard::runAdd(&ws(), nullptr), QDialog::Rejected);
    EXPECT_EQ(answer.count(), 1);
    // The deletion may come after runAdd has returned, once events are served.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return seen.isNull(); }));
}

} // namespace
