#pragma once

#include "features/scripting/core/script_id.h"

#include <QList>
#include <QWizard>

class DecoderWizardPageList;
class DecoderWizardPageSetting;
class Workspace;

namespace Vel_widgets {
class Vel_button;
class Vel_checkbox;
} // namespace Vel_widgets

// The dialog through which a protocol decoder is added to a workspace or a
// decoder of it is configured again: the decoder scripts of the library to
// choose from (when adding), then one configuration page per GUI page of the
// script. Leaving it any way but Finish changes nothing in the workspace.
class DecoderWizard : public QWizard
{
    Q_OBJECT

public:
    // script_id: the decoder to edit; one the workspace lacks (all bits set
    // for none) adds a decoder. idx_add: the library row of the script to
    // add, -1 to let the user choose it on the list page.
    DecoderWizard(Workspace* ws, script::id script_id, int idx_add, QWidget* parent);
    ~DecoderWizard() override;

    // The entry points of the dock, the data views and the trigger editor:
    // a new wizard, deleted when closed. runAdd waits for it (exec); showAdd and
    // showEdit show it modal and return.
    static int runAdd(Workspace* ws, QWidget* parent);
    static DecoderWizard* showAdd(Workspace* ws, QWidget* parent);
    static DecoderWizard* showEdit(Workspace* ws, script::id script_id, QWidget* parent);

    bool isEditMode() const { return edit_mode; }
    DecoderWizardPageList* listPage() const { return list_page; }
    QList<DecoderWizardPageSetting*> settingPages() const { return setting_pages; }
    Vel_widgets::Vel_button* nextButton() const { return next; }
    Vel_widgets::Vel_button* finishButton() const { return finish; }
    Vel_widgets::Vel_button* helpButton() const { return help; }
    Vel_widgets::Vel_checkbox* noViewStorageBox() const { return no_view_storage; }
    Vel_widgets::Vel_button* backButton() const { return back_button; }
    Vel_widgets::Vel_button* cancelButton() const { return cancel_button; }

public slots:
    void reject() override;

private slots:
    void onAddPage(Workspace* ws, script::id script_id, int idx_add, int page_number);
    void onRemovePages();

private:
    Vel_widgets::Vel_button* next;
    Vel_widgets::Vel_button* finish;
    Vel_widgets::Vel_button* help;
    Vel_widgets::Vel_checkbox* no_view_storage;
    Vel_widgets::Vel_button* back_button;
    Vel_widgets::Vel_button* cancel_button;
    DecoderWizardPageList* list_page = nullptr;
    QList<DecoderWizardPageSetting*> setting_pages;
    bool edit_mode = false;
};
