/*
 * Each page carries one script instance through a visit: initializePage() finds or adds it, stops
 * it and builds the form, and validatePage() reads the form back, evaluates it and either requests
 * the next GUI page or finishes. The flag added is set when this page creates the instance and
 * cleared at Finish, and cancel() removes nothing without it. gave_up is reset on each visit and
 * blocks validation while set. The next page is handed the instance's id, not the instance, and
 * looks it up in the workspace itself.
 */
#include "highlevel/scripts/wizard/builder/addscriptbuilderwizzardpagescriptgui.h"

#include "features/scripting/builder/builder.h"
#include "features/scripting/decoder/decoder.h"
#include "features/scripting/gui_form.h"
#include "features/scripting/library.h"
#include "features/scripting/oci_builder/oci_builder.h"
#include "highlevel/scripts/manager/script_dialogs_common.h"
#include "highlevel/scripts/wizard/builder/addscriptbuilderwizzard.h"
#include "highlevel/scripts/wizard/builder/addscriptbuilderwizzardpagelist.h"
#include "highlevel/scripts/wizard/common/scriptlinks.h"
#include "highlevel/scripts/wizard/decoder/decoderwizard.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QAbstractButton>
#include <QDebug>
#include <QLabel>
#include <QWizard>

// Only stores its arguments. The workspace is first changed in initializePage(), so a page that is
// built but not visited adds nothing.
AddScriptBuilderWizzard_Page_Script_GUI::AddScriptBuilderWizzard_Page_Script_GUI(
    QWidget* parent, Workspace* ws_, script::id script_id_, int idx_add_, bool oci_, int page_,
    builder_wizard::add_page_callback add_page_, builder_wizard::remove_pages_callback remove_pages_)
    : ScriptSettingPage(parent, ws_, page_, false), ws(ws_), script_id(script_id_), idx_add(idx_add_),
      oci(oci_), page(page_), add_page(std::move(add_page_)), remove_pages(std::move(remove_pages_))
{}

AddScriptBuilderWizzard_Page_Script_GUI::~AddScriptBuilderWizzard_Page_Script_GUI() = default;

// Tries three sources in order: the instance kept from an earlier visit, the one named by
// script_id, then a new one from the library. The order keeps Back followed by Next from adding
// the same script twice.
std::shared_ptr<script::builder> AddScriptBuilderWizzard_Page_Script_GUI::find_or_add()
{
    Script_manager& manager = scripts();
    // The declared return type gives both lookups one common type. With oci set, an id is sought
    // among the pattern generators only.
    const auto held_by_workspace = [&](script::id id) -> std::shared_ptr<script::builder> {
        if (oci)
            return manager.get_oci_builder_by_id(id);
        return manager.get_builder_by_id(id);
    };
    // A visit before this one may have added it already.
    if (instance_) {
        if (auto kept = held_by_workspace(instance_->get_id()))
            return kept;
        // The kept instance has left the workspace, so there is nothing of this page's left to
        // withdraw.
        added = false;
    }
    if (auto edited = held_by_workspace(script_id))
        return edited;
    if (script_id != no_script) {
        // Adding the list's first script instead would configure another
        // script, and for a pattern generator a second one.
        give_up(oci ? tr("The pattern generator is no longer in this workspace.")
                    : tr("The signal builder is no longer in this workspace."));
        return nullptr;
    }
    // The refusals come before anything is added, so giving up leaves the workspace as it was.
    if (oci && !manager.has_pattern_generator()) {
        give_up(tr("This device has no pattern generator."));
        return nullptr;
    }
    if (oci && manager.oci_builders_count() > 0) {
        give_up(tr("This workspace has a pattern generator already."));
        return nullptr;
    }
    const QString path = chosen_script_path<AddScriptBuilderWizzard_Page_List_script>(idx_add);
    if (path.isEmpty()) {
        give_up(tr("The chosen script is no longer in the library."));
        return nullptr;
    }
    // Set before the add, but cancel() also requires instance_, which is assigned only after this
    // function has returned.
    added = true;
    if (oci)
        return manager.add_oci_builder(path);
    return manager.add_builder(path);
}

// Differs from added, which belongs to one page: on the second page of a new script added is
// false, because the first page created the instance, while this is still true.
bool AddScriptBuilderWizzard_Page_Script_GUI::wizard_adds() const
{
    auto* frame = qobject_cast<AddScriptBuilderWizzard*>(wizard());
    return frame != nullptr && !frame->isEditMode();
}

void AddScriptBuilderWizzard_Page_Script_GUI::initializePage()
{
    // QWizard initializes the page again when the user returns to it with Next, so the form of the
    // earlier visit is torn down first.
    cleanupPage();
    gave_up = false;
    instance_ = find_or_add();
    if (!instance_)
        return;
    // A run caught in a call no stop reaches keeps the interpreter: the
    // form cannot be drawn, and the user is told rather than kept waiting.
    if (!instance_->stop_within(script::base::front_end_wait)) {
        give_up(tr("The script is still running and did not stop. Try again once it has ended."));
        return;
    }
    Workspace_device* device = ws->get_device();
    instance_->set_sampling(device->get_samples_count(), device->get_sampling_period());

    script::gui& model = instance_->get_gui();
    form_->refreshItems(model);
    const script::descriptor& script = instance_->get_descriptor();
    if (QWizard* frame = wizard()) {
        if (QAbstractButton* help = frame->button(QWizard::HelpButton)) {
            // Set on each visit, because the button belongs to the wizard and keeps the state the
            // previous page gave it.
            help->setVisible(!script.help_url.isEmpty());
            // One connection per page whatever the number of visits; the
            // page answers only while it is the current one.
            connect(help, &QAbstractButton::clicked, this,
                    &AddScriptBuilderWizzard_Page_Script_GUI::onHelpClicked, Qt::UniqueConnection);
        }
    }
    const QString kind = oci ? QStringLiteral("Pattern generator") : QStringLiteral("builder");
    // One arg() call fills all three places in a single pass, so a "%2" inside a script's name
    // would stay as it is. A script "Demo" of version "1.0" gives "Demo (1.0) : Configure
    // builder".
    form_->title()->setText(tr("%1 (%2) : Configure %3").arg(script.name, script.version, kind));
    form_->build(*instance_, added);
}

bool AddScriptBuilderWizzard_Page_Script_GUI::validatePage()
{
    if (!instance_ || gave_up)
        return false;
    script::gui& model = instance_->get_gui();
    const ScriptConfigForm::read_back values = form_->readValues(model);
    Workspace_device* device = ws->get_device();
    // Repeated from initializePage(), since the device's sample count or period may have changed
    // while the form was open.
    instance_->set_sampling(device->get_samples_count(), device->get_sampling_period());
    // Returning here keeps the user on the page before the instance is renamed, listeners are told
    // or a run starts.
    if (!form_->storeAndEvaluate(model, values.items))
        return false;

    // A name without channels never replaces one that has them.
    const QString script_name = instance_->get_descriptor().name;
    const QString name = script::gui_form::instance_name(script_name, values.counted_channels);
    // For a script "Demo", a computed name of plain "Demo" leaves the present name alone, and so
    // does one equal to the present name.
    if (name != instance_->get_script_instance_name() && name != script_name)
        instance_->set_script_instance_name(name);
    Script_manager& manager = scripts();
    // Emitted after the renaming, so that listeners reading the instance find its new name.
    emit manager.script_list_changed();
    if (oci)
        emit manager.oci_list_changed();
    instance_->set_status(script::status::idle);

    if (!form_->isLastPage()) {
        // Must happen before this function returns true: QWizard then asks nextId() and moves to
        // that page, which has to exist by then. Passing the instance's id makes the next page
        // find this script instead of adding another.
        if (add_page)
            add_page(ws, instance_->get_id(), idx_add, oci, page + 1);
        start_signal_builder();
        return true;
    }
    if (page >= 2 || (page == 1 && wizard_adds()))
        offer_decoder();
    // offer_decoder() blocks while its dialogs are open, so the builder starts only after they are
    // closed.
    start_signal_builder();
    added = false; // finished: the script stays
    return true;
}

void AddScriptBuilderWizzard_Page_Script_GUI::start_signal_builder()
{
    if (oci)
        return;
    ws->get_device()->start_signal_builder(*instance_);
}

void AddScriptBuilderWizzard_Page_Script_GUI::offer_decoder()
{
    const QString name = instance_->get_descriptor().name;
    QString decoder_path;
    // Builder and decoder are matched by name alone. The loop does not stop at a match, so the
    // last of several wins.
    for (const script::descriptor& d : script::library::instance().get_scripts(false)) {
        if (d.name == name && d.has_capability(script::capability::decoder))
            decoder_path = d.file_name;
    }
    if (decoder_path.isEmpty())
        return;
    Vel_widgets::Vel_messagebox box(Vel_widgets::Vel_messagebox::Question,
                                    script_dialogs::windowTitle(tr("Scripts")),
                                    tr("The %1 you are about to add to the workspace can also be used as a "
                                       "Protocol decoder.\nWould you like "
                                       "to add it too to the Workspace?")
                                        .arg(oci ? tr("Pattern generator") : tr("Script builder")));
    box.setParent(this, box.windowFlags());
    auto* yes = new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::check, tr("Yes"));
    box.addButton(yes, QMessageBox::AcceptRole);
    box.addButton(new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::close, tr("No")),
                  QMessageBox::RejectRole);
    box.exec();
    // Closing the box without an answer counts as No, since only this one button is accepted.
    if (box.clickedButton() != yes)
        return;
    // Added before its wizard opens, because the wizard is given the id of an existing decoder.
    const auto decoder = scripts().add_decoder(decoder_path);
    auto* decoder_wizard = new DecoderWizard(ws, decoder->get_id(), -1, this);
    // The wizard is deleted once it closes, so the pointer must not be used after exec() returns.
    decoder_wizard->setAttribute(Qt::WA_DeleteOnClose);
    decoder_wizard->setModal(true);
    decoder_wizard->exec();
}

void AddScriptBuilderWizzard_Page_Script_GUI::cleanupPage()
{
    // Only the form goes; instance_ and added survive, so that a later visit finds the script and
    // cancel() can still withdraw it.
    form_->destroy();
}

int AddScriptBuilderWizzard_Page_Script_GUI::nextId() const
{
    // -1 tells QWizard that this is the last page. Otherwise GUI page 0, which has wizard id 1,
    // leads to id 0 + 2 = 2, the place of GUI page 1.
    return form_->isLastPage() ? -1 : page + 2;
}

void AddScriptBuilderWizzard_Page_Script_GUI::cancel()
{
    // Nothing to withdraw when the script is being edited, was added by an earlier page or has
    // been finished.
    if (!instance_ || !added)
        return;
    Script_manager& manager = scripts();
    if (oci)
        manager.remove_oci_builder(instance_->get_id());
    else
        manager.remove_builder(instance_->get_id());
    // Cleared only after the removal, which needs the id, and before the callback, so that a
    // repeated call returns at the first test.
    instance_.reset();
    added = false;
    emit manager.script_list_changed();
    if (remove_pages)
        remove_pages();
}

void AddScriptBuilderWizzard_Page_Script_GUI::back()
{
    // Id 0 is the list page. Going back to an earlier configuration page leaves a higher id
    // current, and the script stays.
    if (wizard() && wizard()->currentId() == 0)
        cancel();
}

void AddScriptBuilderWizzard_Page_Script_GUI::setIdx_add(int idx)
{
    // Matters only when find_or_add() next creates a script, and as the row handed to a following
    // page; an instance already held is not exchanged.
    idx_add = idx;
}

void AddScriptBuilderWizzard_Page_Script_GUI::onHelpClicked()
{
    if (!instance_ || !wizard() || wizard()->currentPage() != this)
        return;
    script_links::open(instance_->get_descriptor().help_url, this);
}
