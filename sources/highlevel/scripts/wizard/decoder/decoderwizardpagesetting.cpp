/*
 * Configures one decoder through a form while keeping it stopped. initializePage() finds or adds
 * the decoder, holds its restarts, stops it and builds the form; validatePage() stores the form's
 * values, then either asks for the next script page or starts the decoder. How an unfinished
 * wizard is undone depends on two records: added marks a decoder to remove, original holds the
 * settings to put back.
 */
#include "highlevel/scripts/wizard/decoder/decoderwizardpagesetting.h"

#include "features/scripting/decoder/decoder.h"
#include "features/scripting/gui_form.h"
#include "highlevel/scripts/wizard/common/scriptlinks.h"
#include "highlevel/scripts/wizard/decoder/decoderwizardpagelist.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QWizard>

// The two callbacks are how a page changes the wizard around it: validatePage() asks for the
// following script page through add_page, and cancel() drops pages through remove_pages.
DecoderWizardPageSetting::DecoderWizardPageSetting(QWidget* parent, Workspace* ws_, script::id script_id_,
                                                   int idx_add_, int page_,
                                                   script_wizard::add_page_callback add_page_,
                                                   script_wizard::remove_pages_callback remove_pages_)
    : ScriptSettingPage(parent, ws_, page_, true), ws(ws_), script_id(script_id_), idx_add(idx_add_),
      page(page_), add_page(std::move(add_page_)), remove_pages(std::move(remove_pages_))
{
    setAccessibleName(QStringLiteral("DecoderWizardPageSetting"));
    setMinimumHeight(300);
}

// The decoder can outlive the page, so the hold set in initializePage() is lifted here; otherwise
// it would stay in force with no page left to end it.
DecoderWizardPageSetting::~DecoderWizardPageSetting()
{
    if (decoder_)
        decoder_->hold_restarts(false);
}

std::shared_ptr<script::decoder> DecoderWizardPageSetting::find_or_add()
{
    Script_manager& manager = scripts();
    for (const auto& candidate : manager.get_decoders()) {
        if (candidate->has_id(script_id))
            return candidate;
    }
    // An id that was set but matched no decoder means the edited one has left the workspace. This
    // is noted before script_id is cleared, because it decides which message the user gets.
    const bool edited_gone = script_id != no_script;
    script_id = no_script;
    const QString path = chosen_script_path<DecoderWizardPageList>(idx_add);
    if (path.isEmpty()) {
        give_up(edited_gone ? tr("The protocol decoder is no longer in this workspace.")
                            : tr("The chosen protocol script is no longer in the library."));
        return nullptr;
    }
    // From here on cancel() and abandon() remove this decoder instead of restoring it.
    added = true;
    return manager.add_decoder(path);
}

void DecoderWizardPageSetting::initializePage()
{
    gave_up = false;
    // A repeated visit keeps the decoder it already has, unless that was removed from the
    // workspace in the meantime.
    if (!decoder_ || !scripts().get_decoder_by_id(decoder_->get_id()))
        decoder_ = find_or_add();
    if (!decoder_)
        return;
    // The form runs the script on the decoder's engine: no data may start
    // the decoder until the wizard is done with it.
    decoder_->hold_restarts(true);
    // The snapshot is taken once, before the form can change anything: a later visit finds held
    // set and cannot overwrite it with values that validatePage() has stored since. A decoder
    // added by this page needs none, as it is removed rather than restored.
    if (page == 0 && !added && !original.held) {
        original.held = true;
        original.items = decoder_->get_gui().get_items(-1);
        original.name = decoder_->get_script_instance_name();
        original.no_view_storage = decoder_->get_no_view_storage();
    }
    // A run caught in a call no stop reaches keeps the interpreter: the
    // form cannot be drawn, and the user is told rather than kept waiting.
    if (!decoder_->stop_within(script::base::front_end_wait)) {
        give_up(tr("The protocol decoder is still running and did not stop. Try again once it has ended."));
        return;
    }

    script::gui& model = decoder_->get_gui();
    form_->refreshItems(model);
    const script::descriptor& script = decoder_->get_descriptor();
    QWizard* frame = wizard();
    if (frame) {
        if (QAbstractButton* help = frame->button(QWizard::HelpButton)) {
            help->setVisible(!script.help_url.isEmpty());
            // One connection per page whatever the number of visits; the
            // page answers only while it is the current one.
            connect(help, &QAbstractButton::clicked, this, &DecoderWizardPageSetting::onHelpClicked,
                    Qt::UniqueConnection);
        }
        if (QAbstractButton* custom = frame->button(QWizard::CustomButton1)) {
            custom->setVisible(true);
            custom->setChecked(decoder_->get_no_view_storage());
            custom->setToolTip(
                tr("Disable generation of alternate data (hex, packets, etc), to speed up decoding"));
        }
    }
    form_->title()->setText(tr("%1 (%2) : Configure protocol").arg(script.name, script.version));
    form_->build(*decoder_, added);
}

// Nothing is renamed until the script has accepted the values and the user has agreed. Returning
// false keeps the wizard on this page.
bool DecoderWizardPageSetting::validatePage()
{
    if (!decoder_ || gave_up)
        return false;
    script::gui& model = decoder_->get_gui();
    ScriptConfigForm::read_back values = form_->readValues(model);
    std::vector<script::gui_item>& items = values.items;

    Workspace_UI& ui = *ws->get_ui();
    // Only the text of the question is gathered here. If channel 3 is labelled "CLK" and the form
    // says "MOSI", the line reads: Channel CH3 to "MOSI".
    QString renames;
    for (const script::gui_item& it : items) {
        if (it.kind != script::gui_item::ch_selector || it.new_channel_name.isEmpty())
            continue;
        // A selector's value is a channel number, while the label and name calls take a position,
        // hence the conversion.
        const int position = ui.index_of_channel(it.value.toULongLong());
        if (it.new_channel_name != ui.get_ch_label(position) &&
            script::gui_form::selector_counts(items, it, false)) {
            // The channel's number as the device calls it: "CH3", or
            // "CH C1" where the number carries a bank letter (VT7G).
            const QString number = ui.get_ch_number_text(static_cast<trs::ich>(it.value.toULongLong()));
            const bool plain = !number.isEmpty() && number.front().isDigit();
            renames += tr("- Channel CH%1 to \"%2\"\n")
                           .arg(plain ? number : QLatin1Char(' ') + number)
                           .arg(it.new_channel_name);
        }
    }

    // A refusal ends here, before the rename question and before the decoder gets a new instance
    // name.
    if (!form_->storeAndEvaluate(model, items))
        return false;

    if (!renames.isEmpty()) {
        Vel_widgets::Vel_messagebox box(Vel_widgets::Vel_messagebox::Question, tr("Rename channels"),
                                        tr("Would you like to rename:\n") + renames);
        // setParent() without flags would turn the box into a plain child widget inside the page;
        // handing its own flags back keeps it a dialog window.
        box.setParent(this, box.windowFlags());
        auto* yes = new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::check, tr("Yes"));
        box.addButton(yes, QMessageBox::YesRole);
        box.addButton(new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::close, tr("No")),
                      QMessageBox::NoRole);
        box.exec();
        // The comparison is by pointer, so closing the box in another way than with Yes leaves the
        // channel names alone.
        if (box.clickedButton() == yes) {
            for (const script::gui_item& it : items) {
                if (it.kind == script::gui_item::ch_selector &&
                    script::gui_form::selector_counts(items, it, false))
                    ui.set_ch_name(ui.index_of_channel(it.value.toULongLong()), it.new_channel_name);
            }
        }
    }

    // The instance name comes from the script's name and the channels the form counted, so
    // choosing other channels can rename the decoder. Listeners are told only when the name really
    // differs.
    const QString name =
        script::gui_form::instance_name(decoder_->get_descriptor().name, values.counted_channels);
    model.set_items(items, page);
    Script_manager& manager = scripts();
    if (decoder_->get_script_instance_name() != name) {
        decoder_->set_script_instance_name(name);
        emit manager.script_list_changed();
    }
    manager.refresh_trigger_for_decoder(decoder_->get_id());

    if (form_->isLastPage()) {
        QWizard* frame = wizard();
        QAbstractButton* custom = frame ? frame->button(QWizard::CustomButton1) : nullptr;
        decoder_->set_no_view_storage(custom != nullptr && custom->isChecked());
        // The hold is lifted only now that the last page's values are stored, so that new data
        // cannot set off a run on half-finished settings.
        decoder_->hold_restarts(false);
        decoder_->start();
        added = false; // finished: the decoder stays
        // With both flags cleared, a later abandon() on this page has nothing to remove or
        // restore.
        original.held = false;
        return true;
    }
    // The following page is requested only after this one is accepted. It is given this decoder's
    // id, by which its find_or_add() finds the same decoder instead of adding a second.
    if (add_page)
        add_page(ws, decoder_->get_id(), idx_add, page + 1);
    return true;
}

// QWizard calls this on Back. The form goes, but decoder_ stays, so going forward again continues
// with the same decoder.
void DecoderWizardPageSetting::cleanupPage()
{
    if (QWizard* frame = wizard()) {
        if (QAbstractButton* help = frame->button(QWizard::HelpButton))
            help->hide();
        if (QAbstractButton* custom = frame->button(QWizard::CustomButton1))
            custom->hide();
    }
    form_->destroy();
}

int DecoderWizardPageSetting::nextId() const
{
    // The list page has wizard id 0, so script page n has id n + 1 and leads to n + 2: script page
    // 1 is id 2 and its successor id 3. The value -1 tells QWizard that no page follows.
    return form_->isLastPage() ? -1 : page + 2;
}

void DecoderWizardPageSetting::cancel()
{
    // This takes effect only once the wizard is back at id 0; on a later id the decoder is still
    // being configured.
    if (!wizard() || wizard()->currentId() != 0 || !decoder_)
        return;
    if (added)
        scripts().remove_decoder(decoder_->get_id());
    added = false;
    // Without a decoder the next initializePage() evaluates the choice afresh, so another script
    // can be picked.
    decoder_.reset();
    if (remove_pages)
        remove_pages();
}

// There are three outcomes: an added decoder is removed; one without a snapshot, or no longer in
// the workspace, only has its hold lifted; an edited one gets its snapshot back and is started.
void DecoderWizardPageSetting::abandon()
{
    if (!decoder_)
        return;
    Script_manager& manager = scripts();
    if (added) {
        manager.remove_decoder(decoder_->get_id());
        added = false;
        decoder_.reset();
        return;
    }
    if (!original.held || !manager.get_decoder_by_id(decoder_->get_id())) {
        decoder_->hold_restarts(false);
        return;
    }
    decoder_->hold_restarts(false);
    // The settings go back at once; the start below waits, off this
    // thread, for the stop to end.
    decoder_->stop_in_background();
    decoder_->get_gui().set_items(original.items, -1);
    decoder_->set_no_view_storage(original.no_view_storage);
    if (decoder_->get_script_instance_name() != original.name) {
        decoder_->set_script_instance_name(original.name);
        emit manager.script_list_changed();
    }
    manager.refresh_trigger_for_decoder(decoder_->get_id());
    // The start comes after the settings are back, so the new run uses them. With held cleared, a
    // second call would only lift the hold.
    decoder_->start();
    original.held = false;
}

void DecoderWizardPageSetting::onDirectoryPath(const QString& id, const QString& path_directory)
{
    form_->onDirectoryPath(id, path_directory);
}

void DecoderWizardPageSetting::onHelpClicked()
{
    // Visited pages stay connected to the one Help button: after two of them a click arrives
    // twice, and only the current page may open its link.
    if (!decoder_ || !wizard() || wizard()->currentPage() != this)
        return;
    script_links::open(decoder_->get_descriptor().help_url, this);
}

void DecoderWizardPageSetting::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        if (wizard())
            wizard()->close();
    }
    // Every key that reaches the page stays here: Return typed in the form
    // does not press the wizard's default button.
}
