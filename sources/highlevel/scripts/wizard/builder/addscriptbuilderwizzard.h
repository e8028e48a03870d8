#pragma once

#include "features/scripting/core/script_id.h"

#include <QList>
#include <QWizard>

class AddScriptBuilderWizzard_Page_List_script;
class AddScriptBuilderWizzard_Page_Script_GUI;
class Workspace;

namespace Vel_widgets {
class Vel_button;
}

// The dialog through which a signal builder, or the workspace's pattern
// generator (oci), is added to a workspace or configured again: the
// library's scripts of that kind to choose from (when adding), with the
// button that starts a new script file, then one configuration page per GUI
// page of the script. Leaving it any way but Finish withdraws a script it
// added; an edited one stays.
class AddScriptBuilderWizzard : public QWizard
{
    Q_OBJECT

public:
    // script_id: the instance to edit among the workspace's signal builders
    // (or pattern generators when oci); one the workspace lacks (all bits
    // set for none) adds. idx_add: the library row of the script to add, -1
    // to let the user choose it on the list page.
    AddScriptBuilderWizzard(Workspace* ws, script::id script_id, int idx_add, QWidget* parent, bool oci);
    ~AddScriptBuilderWizzard() override;

    // The entry points of the dock: a new modal wizard, deleted when
    // closed, shown and returned at once.
    static AddScriptBuilderWizzard* showAdd(Workspace* ws, QWidget* parent, bool oci);
    static AddScriptBuilderWizzard* showEdit(Workspace* ws, script::id script_id, QWidget* parent, bool oci);

    bool isEditMode() const { return edit_mode; }
    bool isPatternGenerator() const { return oci; }
    AddScriptBuilderWizzard_Page_List_script* listPage() const { return list_page; }
    QList<AddScriptBuilderWizzard_Page_Script_GUI*> settingPages() const { return setting_pages; }
    Vel_widgets::Vel_button* createButton() const { return create_button; }
    Vel_widgets::Vel_button* nextButton() const { return next_button; }
    Vel_widgets::Vel_button* finishButton() const { return finish_button; }
    Vel_widgets::Vel_button* helpButton() const { return help_button; }
    Vel_widgets::Vel_button* backButton() const { return back_button; }
    Vel_widgets::Vel_button* cancelButton() const { return cancel_button; }

public slots:
    // Cancel, Escape and the close button alike withdraw a script this
    // visit added.
    void reject() override;

private slots:
    void onAddPage(Workspace* ws, script::id script_id, int idx_add, bool oci, int page_number);
    void onRemovePages();
    void onCurrentIdChanged(int i);

private:
    Vel_widgets::Vel_button* create_button;
    Vel_widgets::Vel_button* next_button;
    Vel_widgets::Vel_button* finish_button;
    Vel_widgets::Vel_button* help_button;
    Vel_widgets::Vel_button* back_button;
    Vel_widgets::Vel_button* cancel_button;
    AddScriptBuilderWizzard_Page_List_script* list_page = nullptr;
    QList<AddScriptBuilderWizzard_Page_Script_GUI*> setting_pages;
    const bool oci;
    bool edit_mode = false;
};
