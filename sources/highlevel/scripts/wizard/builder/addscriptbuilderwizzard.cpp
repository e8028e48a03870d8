/*
 * Runs the modal wizard that adds or edits a builder, or a pattern generator when oci is set. The
 * constructor looks the script id up in the device's script manager: a known id means editing, an
 * unknown one adding, and only adding without a given row starts with the list page. Page id 0 is
 * that list and page id 1 the first settings page, which can ask through callbacks for more
 * settings pages or for their removal. Cancelling closes the wizard and then tells the first
 * settings page.
 */
#include "highlevel/scripts/wizard/builder/addscriptbuilderwizzard.h"

#include "features/scripting/builder/builder.h"
#include "features/scripting/oci_builder/oci_builder.h"
#include "highlevel/scripts/manager/script_dialogs_common.h"
#include "highlevel/scripts/wizard/builder/addscriptbuilderwizzardpagelist.h"
#include "highlevel/scripts/wizard/builder/addscriptbuilderwizzardpagescriptgui.h"
#include "highlevel/scripts/wizard/common/wizardlook.h"
#include "highlevel/scripts/wizard/common/workspacedialoghold.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/theme/vel_icon_lib.h"

namespace {

// A template because the manager keeps builders and pattern generators in separate lists, whose
// types may differ. An empty list gives false, which means adding.
template <typename List>
bool builder_wizard_holds(const List& instances, script::id script_id)
{
    for (const auto& instance : instances) {
        if (instance->has_id(script_id))
            return true;
    }
    return false;
}

} // namespace

AddScriptBuilderWizzard::AddScriptBuilderWizzard(Workspace* ws, script::id script_id, int idx_add,
                                                 QWidget* parent, bool oci_)
    : QWizard(parent), oci(oci_)
{
    using Vel_widgets::Vel_button;
    using Vel_widgets::Vel_icon_id;
    create_button = new Vel_button(this, Vel_icon_id::plus_circle, tr("Create a new script"), false);
    next_button = new Vel_button(this, Vel_icon_id::arrow_right, tr("Next"), false);
    finish_button = new Vel_button(this, Vel_icon_id::check, tr("Finish"), false);
    help_button = new Vel_button(this, Vel_icon_id::life_ring, tr("Help"), false);
    back_button = new Vel_button(this, Vel_icon_id::arrow_left, tr("Back"), false);
    cancel_button = new Vel_button(this, Vel_icon_id::ban, tr("Cancel"), false);
    // The workspace stays while the wizard works on it.
    new WorkspaceDialogHold(this, ws);

    script_wizard::apply_wizard_look(*this);

    // ws and its device are used without a null check, so the caller must pass a workspace that
    // has a device.
    const Script_manager& manager = ws->get_device()->get_script_manager();
    edit_mode = oci ? builder_wizard_holds(manager.get_oci_builders(), script_id)
                    : builder_wizard_holds(manager.get_builders(), script_id);
    next_button->setLogName(QStringLiteral("AddScriptBuilderWizzard/Next"));
    setButton(QWizard::NextButton, next_button);
    // Hidden from the start, since it belongs to the list page alone; onCurrentIdChanged shows it
    // there.
    create_button->hide();
    if (edit_mode) {
        setWindowTitle(script_dialogs::windowTitle(oci ? tr("Edit Pattern generator") : tr("Edit builder")));
    } else {
        setWindowTitle(
            script_dialogs::windowTitle(oci ? tr("Add a new Pattern generator") : tr("Add a new builder")));
        // With a row already given there is nothing to choose, so page 0 is not added and the
        // wizard opens on page 1, its lowest id.
        if (idx_add == -1) {
            list_page = new AddScriptBuilderWizzard_Page_List_script(this, oci);
            create_button->setLogName(QStringLiteral("AddScriptBuilderWizzard/CreateNew"));
            // The create button takes the place of QWizard's first custom button, which has to be
            // switched on by this option.
            setOption(QWizard::HaveCustomButton1, true);
            setButton(QWizard::CustomButton1, create_button);
            connect(create_button, &QPushButton::clicked, list_page,
                    &AddScriptBuilderWizzard_Page_List_script::onCreateClicked);
            setPage(0, list_page);
            // Connected only together with page 0, as the handler does nothing but adapt the
            // buttons to that page.
            connect(this, &QWizard::currentIdChanged, this, &AddScriptBuilderWizzard::onCurrentIdChanged);
        }
    }

    finish_button->setLogName(QStringLiteral("DecoderWizard/Finish"));
    help_button->setLogName(QStringLiteral("DecoderWizard/Help"));
    setButton(QWizard::FinishButton, finish_button);
    setButton(QWizard::HelpButton, help_button);

    // Both callbacks hold a bare this. That works because the pages are children of the wizard and
    // do not outlive it.
    builder_wizard::add_page_callback add_page = [this](Workspace* w, std::uint64_t id, int row, bool kind,
                                                        int number) { onAddPage(w, id, row, kind, number); };
    builder_wizard::remove_pages_callback remove_pages = [this] { onRemovePages(); };
    // The 0 is this page's number among the settings pages, not its wizard id, which is 1. Of the
    // settings pages only this one gets a working remove callback.
    auto* first = new AddScriptBuilderWizzard_Page_Script_GUI(this, ws, script_id, idx_add, oci, 0, add_page,
                                                              remove_pages);
    setting_pages << first;
    setPage(1, first);

    back_button->setLogName(QStringLiteral("DecoderWizard/Back"));
    cancel_button->setLogName(QStringLiteral("DecoderWizard/Cancel"));
    // setButton connects the click to the wizard's own back step. It has to come before the
    // connection below, because Qt calls slots in the order they were connected.
    setButton(QWizard::BackButton, back_button);
    setButton(QWizard::CancelButton, cancel_button);
    // After the wizard's own handling: on Back the list is already shown.
    connect(back_button, &QPushButton::clicked, first, &AddScriptBuilderWizzard_Page_Script_GUI::back);

    setButtonLayout({QWizard::CustomButton1, QWizard::HelpButton, QWizard::Stretch, QWizard::BackButton,
                     QWizard::NextButton, QWizard::FinishButton, QWizard::CancelButton});
}

AddScriptBuilderWizzard::~AddScriptBuilderWizzard() = default;

AddScriptBuilderWizzard* AddScriptBuilderWizzard::showAdd(Workspace* ws, QWidget* parent, bool oci)
{
    // An id with all bits set stands for "no script": as long as no instance has it, the
    // constructor finds nothing and takes the adding path.
    return showEdit(ws, ~script::id(0), parent, oci);
}

// Also serves showAdd. It returns at once, since show() does not wait even for a modal dialog, and
// the wizard deletes itself on closing, so a caller must not rely on the pointer after that.
AddScriptBuilderWizzard* AddScriptBuilderWizzard::showEdit(Workspace* ws, script::id script_id,
                                                           QWidget* parent, bool oci)
{
    // The row is -1 here, so an id the manager does not hold leads to the list page first.
    auto* wizard = new AddScriptBuilderWizzard(ws, script_id, -1, parent, oci);
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->setModal(true);
    wizard->show();
    return wizard;
}

void AddScriptBuilderWizzard::reject()
{
    // The dialog closes first. Qt defers the deletion asked for by WA_DeleteOnClose to the event
    // loop, so the page is still there for cancel().
    QWizard::reject();
    if (!setting_pages.isEmpty())
        setting_pages.first()->cancel();
}

// Adds one more settings page. kind is passed by the caller and used as the new page's oci flag,
// so it need not match the wizard's own.
void AddScriptBuilderWizzard::onAddPage(Workspace* ws, script::id script_id, int idx_add, bool kind,
                                        int page_number)
{
    // The outer lambda refers to this call's arguments by reference and is only valid until
    // onAddPage returns. The inner one stays with the page, so it captures this alone; through it
    // an added page can add further pages. The empty last callback leaves removal to the first
    // page.
    script_wizard::add_setting_page(*this, setting_pages, page_number, [&] {
        return new AddScriptBuilderWizzard_Page_Script_GUI(
            this, ws, script_id, idx_add, kind, page_number,
            [this](Workspace* w, std::uint64_t id, int row, bool k, int number) {
                onAddPage(w, id, row, k, number);
            },
            builder_wizard::remove_pages_callback());
    });
}

void AddScriptBuilderWizzard::onRemovePages()
{
    // The wizard goes along with the list, so that the pages in the window and in setting_pages
    // can be kept in step.
    script_wizard::remove_setting_pages(*this, setting_pages);
}

void AddScriptBuilderWizzard::onCurrentIdChanged(int i)
{
    // Any other id hides the button, including the -1 that QWizard reports when there is no
    // current page.
    create_button->setVisible(i == 0);
    // Back from a script's page leaves its Help behind otherwise.
    if (i == 0)
        help_button->hide();
}
