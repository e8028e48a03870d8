/*
 * Runs the wizard that adds a decoder or edits an existing one. The constructor decides between
 * the two by looking up the script id, then sets up an optional list page and the first settings
 * page. That page can ask for further settings pages, or their removal, through callbacks that end
 * in onAddPage() and onRemovePages(). Wizard page ids are one above the GUI page numbers, because
 * id 0 is kept for the list. Leaving through reject() first lets the first settings page abandon
 * its work.
 */
#include "highlevel/scripts/wizard/decoder/decoderwizard.h"

#include "features/scripting/decoder/decoder.h"
#include "highlevel/scripts/manager/script_dialogs_common.h"
#include "highlevel/scripts/wizard/common/wizardlook.h"
#include "highlevel/scripts/wizard/common/workspacedialoghold.h"
#include "highlevel/scripts/wizard/decoder/decoderwizardpagelist.h"
#include "highlevel/scripts/wizard/decoder/decoderwizardpagesetting.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/theme/vel_icon_lib.h"

DecoderWizard::DecoderWizard(Workspace* ws, script::id script_id, int idx_add, QWidget* parent)
    : QWizard(parent)
{
    using Vel_widgets::Vel_button;
    using Vel_widgets::Vel_icon_id;
    next = new Vel_button(this, Vel_icon_id::arrow_right, tr("Next"), false);
    finish = new Vel_button(this, Vel_icon_id::check, tr("Finish"), false);
    help = new Vel_button(this, Vel_icon_id::life_ring, tr("Help"), false);
    no_view_storage = new Vel_widgets::Vel_checkbox(this, tr("Disable data views"), false);
    back_button = new Vel_button(this, Vel_icon_id::arrow_left, tr("Back"), false);
    cancel_button = new Vel_button(this, Vel_icon_id::ban, tr("Cancel"), false);
    no_view_storage->setToolTip(
        tr("Disable generation of alternate data (hex, packets, etc), to speed up decoding"));
    no_view_storage->setToolTipWhenElided(true);
    // The workspace stays while the wizard works on it.
    new WorkspaceDialogHold(this, ws);

    script_wizard::apply_wizard_look(*this);
    // The checkbox takes the place of a custom button, which QWizard shows only with this option
    // set.
    setOption(QWizard::HaveCustomButton1, true);

    // The id alone decides the mode: one that no decoder of this workspace has makes this an add
    // wizard.
    for (const auto& decoder : ws->get_device()->get_script_manager().get_decoders()) {
        if (decoder->has_id(script_id)) {
            edit_mode = true;
            break;
        }
    }
    next->setLogName(QStringLiteral("DecoderWizard/Next"));
    setButton(QWizard::NextButton, next);
    if (edit_mode) {
        setWindowTitle(script_dialogs::windowTitle(tr("Edit protocol")));
    } else {
        setWindowTitle(script_dialogs::windowTitle(tr("Add a new protocol")));
        // The list is needed only when no script was chosen beforehand. QWizard starts at its
        // lowest page id, so without page 0 it opens directly on the settings page.
        if (idx_add == -1) {
            list_page = new DecoderWizardPageList(this);
            setPage(0, list_page);
            connect(list_page, &DecoderWizardPageList::readyForNext, next, &QWidget::setEnabled);
        }
    }

    // The callbacks capture the wizard itself, so they may be called only while it exists. The
    // page gets them instead of changing the wizard's pages on its own.
    script_wizard::add_page_callback add_page = [this](Workspace* w, std::uint64_t id, int row, int number) {
        onAddPage(w, id, row, number);
    };
    script_wizard::remove_pages_callback remove_pages = [this] { onRemovePages(); };
    // GUI page 0 becomes wizard page 1. It is never removed while the wizard lives, which is why
    // the Back and Cancel connections below can rely on it.
    auto* first = new DecoderWizardPageSetting(this, ws, script_id, idx_add, 0, add_page, remove_pages);
    setting_pages << first;
    setPage(1, first);

    finish->setLogName(QStringLiteral("DecoderWizard/Finish"));
    help->setLogName(QStringLiteral("DecoderWizard/Help"));
    no_view_storage->setLogName(QStringLiteral("DecoderWizard/NoViewStorage"));
    back_button->setLogName(QStringLiteral("DecoderWizard/Back"));
    cancel_button->setLogName(QStringLiteral("DecoderWizard/Cancel"));
    setButton(QWizard::FinishButton, finish);
    setButton(QWizard::HelpButton, help);
    setButton(QWizard::CustomButton1, no_view_storage);
    setButton(QWizard::BackButton, back_button);
    setButton(QWizard::CancelButton, cancel_button);

    // After the wizard's own handling: on Back the list is already shown.
    connect(back_button, &QPushButton::clicked, first, &DecoderWizardPageSetting::cancel);
    // setButton() above has already connected the wizard's own slot, and slots run in the order of
    // connection. reject(), with its abandon(), therefore comes before this cancel().
    connect(cancel_button, &QPushButton::clicked, first, &DecoderWizardPageSetting::cancel);

    setButtonLayout({QWizard::HelpButton, QWizard::CustomButton1, QWizard::Stretch, QWizard::BackButton,
                     QWizard::NextButton, QWizard::FinishButton, QWizard::CancelButton});
}

DecoderWizard::~DecoderWizard() = default;

int DecoderWizard::runAdd(Workspace* ws, QWidget* parent)
{
    auto* wizard = new DecoderWizard(ws, ~script::id(0), -1, parent);
    // The wizard deletes itself when exec() ends, so only the result code may be used afterwards.
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    return wizard->exec();
}

DecoderWizard* DecoderWizard::showAdd(Workspace* ws, QWidget* parent)
{
    // The all-ones id stands for no script, so the constructor is expected to find no match and
    // show the list page.
    return showEdit(ws, ~script::id(0), parent);
}

// Returns at once with the wizard open and modal. The wizard deletes itself on closing, so the
// caller must neither delete it afterwards nor use the pointer once it has closed.
DecoderWizard* DecoderWizard::showEdit(Workspace* ws, script::id script_id, QWidget* parent)
{
    auto* wizard = new DecoderWizard(ws, script_id, -1, parent);
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->setModal(true);
    wizard->show();
    return wizard;
}

void DecoderWizard::reject()
{
    // Cancel, Escape and the close button: nothing of this visit stays.
    if (!setting_pages.isEmpty())
        setting_pages.first()->abandon();
    // Comes after abandon(), while the pages and the workspace hold are still in place: the base
    // call finishes the dialog, and finishing releases the hold.
    QWizard::reject();
}

void DecoderWizard::onAddPage(Workspace* ws, script::id script_id, int idx_add, int page_number)
{
    // A page made on an earlier visit is used again. With one page in the list, page_number 1
    // makes a second and sets it as wizard page 2; asking again changes nothing. The outer lambda
    // may capture by reference because it is called before this function returns.
    script_wizard::add_setting_page(*this, setting_pages, page_number, [&] {
        return new DecoderWizardPageSetting(
            this, ws, script_id, idx_add, page_number,
            [this](Workspace* w, std::uint64_t id, int row, int number) { onAddPage(w, id, row, number); },
            script_wizard::remove_pages_callback());
    });
}

void DecoderWizard::onRemovePages()
{
    // Works from the back so that list and ids stay in step: with three pages, ids 3 and 2 go and
    // id 1 stays.
    script_wizard::remove_setting_pages(*this, setting_pages);
}
