/*
 * Choices travel from the list view by signals: a changed choice updates the Next button and
 * announces completeness, and a double click moves straight on. Later pages read the chosen value
 * through a wizard field. Arrow, letter and digit keys that reach the page are directed to the
 * list. Creating a script is a separate path: a nested wizard yields a maker, the maker writes the
 * file, and only after that succeeds is the outside editor involved.
 */
#include "highlevel/scripts/wizard/builder/addscriptbuilderwizzardpagelist.h"

#include "features/scripting/maker.h"
#include "features/scripting/source.h"
#include "highlevel/scripts/manager/outside_editor.h"
#include "highlevel/scripts/manager/script_dialogs_common.h"
#include "highlevel/scripts/wizard/addwizard/addnewscriptwizard.h"
#include "highlevel/scripts/wizard/common/supportedprotocols/protocolssupportedlistview.h"
#include "highlevel/scripts/wizard/common/wizardlook.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWizard>

AddScriptBuilderWizzard_Page_List_script::AddScriptBuilderWizzard_Page_List_script(QWidget* parent, bool oci)
    : QWizardPage(parent), layout(new QVBoxLayout(this)), title(new QLabel(this)),
      list_(new ProtocolsSupportedListView(this, oci ? script::capability::pattern_generator
                                                     : script::capability::signal_builder))
{
    script_wizard::lay_out_list_page(*layout, *title, *list_);

    // The name carries no trailing asterisk, so QWizard does not treat the field as mandatory;
    // isComplete() alone decides whether the page is done.
    registerField(QStringLiteral("ListDecoderRow"), list_, "variant");

    connect(list_, &ProtocolsSupportedListView::readyForNext, this,
            &AddScriptBuilderWizzard_Page_List_script::readyForNext);
    connect(list_, &ProtocolsSupportedListView::doubleClicked, this,
            &AddScriptBuilderWizzard_Page_List_script::onDoubleClicked);
    retranslate();
}

QString AddScriptBuilderWizzard_Page_List_script::scriptPath(int row) const
{
    return list_->scriptPath(row);
}

void AddScriptBuilderWizzard_Page_List_script::initializePage()
{
    // wizard() is null until the page belongs to a wizard. The Help button is shared by the pages,
    // and a configuration page shows it again when its script has a help link.
    if (QWizard* frame = wizard()) {
        if (QAbstractButton* help = frame->button(QWizard::HelpButton))
            help->hide();
    }
}

void AddScriptBuilderWizzard_Page_List_script::cleanupPage()
{
    // Replaces the QWizardPage version, which would reset the registered field to its initial
    // value.
    initializePage();
}

int AddScriptBuilderWizzard_Page_List_script::nextId() const
{
    // Must stay equal to the id of the first configuration page; those pages count on from it with
    // page + 2.
    return 1;
}

bool AddScriptBuilderWizzard_Page_List_script::isComplete() const
{
    return list_->variant().isValid();
}

void AddScriptBuilderWizzard_Page_List_script::readyForNext(bool enabled)
{
    if (QWizard* frame = wizard()) {
        if (QAbstractButton* next = frame->button(QWizard::NextButton))
            next->setEnabled(enabled);
    }
    // QWizard answers this signal by asking isComplete() again, so that result is the one that
    // finally sets the buttons.
    emit completeChanged();
}

void AddScriptBuilderWizzard_Page_List_script::onDoubleClicked(QVariant variant)
{
    // QWizard::next() validates the page but does not ask isComplete(), so a double click that
    // carries no script has to be stopped here.
    if (variant.isValid() && wizard())
        wizard()->next();
}

void AddScriptBuilderWizzard_Page_List_script::keyPressEvent(QKeyEvent* event)
{
    qDebug() << "AddScriptBuilderWizzard_Page_List_script key" << event->key();
    const int key = event->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        // Only the focus moves; this key press itself is not passed on to the list.
        list_->setFocus();
    } else if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        // The event queue takes ownership and deletes the event, so it must be created with new.
        // Modifiers are dropped but the text is kept: Shift+A arrives as Key_A without a modifier
        // and with the text "A".
        QApplication::postEvent(list_, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, event->text()));
    }
    // Every other key stays here, Escape included: the wizard stays open.
}

void AddScriptBuilderWizzard_Page_List_script::onCreateClicked()
{
    script::maker maker;
    {
        // The inner block ends the wizard's life before the file is written; the maker is copied
        // out because it is needed afterwards.
        AddNewScriptWizard new_script(nullptr);
        if (new_script.exec() != QDialog::Accepted)
            return;
        maker = new_script.makeScriptMaker();
    }
    const QString path = script::library_folder() + maker.file_name;
    if (!maker.create_new_script()) {
        // A name taken meanwhile or a folder that cannot be written: the
        // editor would show an older file or none.
        Vel_widgets::Vel_messagebox box(Vel_widgets::Vel_messagebox::Warning,
                                        script_dialogs::windowTitle(tr("Create a new script")),
                                        tr("The script \"%1\" could not be created.").arg(maker.file_name));
        // The flags are passed along because setParent() without them would clear the window flags
        // and embed the box in the page.
        box.setParent(this, box.windowFlags());
        box.addButton(new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::check, tr("Ok")),
                      QMessageBox::AcceptRole);
        box.exec();
        return;
    }
    openFileWithAtom(path);
}

void AddScriptBuilderWizzard_Page_List_script::ensureIfAtomIsUsed()
{
    outside_editor::ensureEditorPresent(this);
}

void AddScriptBuilderWizzard_Page_List_script::openFileWithAtom(QString path)
{
    ensureIfAtomIsUsed();
    outside_editor::openFile(path);
}

void AddScriptBuilderWizzard_Page_List_script::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWizardPage::changeEvent(event);
}

void AddScriptBuilderWizzard_Page_List_script::retranslate()
{
    title->setText(tr("Add script from Library"));
}
