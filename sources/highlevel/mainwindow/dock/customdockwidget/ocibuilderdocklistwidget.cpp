/*
 * Lists the pattern-generator scripts of the bound workspace and answers their rows' edit and
 * remove signals. A removal runs in a fixed order: question, manager, modified mark, row.
 */
#include "highlevel/mainwindow/dock/customdockwidget/ocibuilderdocklistwidget.h"

#include "features/scripting/oci_builder/oci_builder.h"
#include "highlevel/mainwindow/dock/customdockwidget/ocibuilderdockitem.h"
#include "highlevel/scripts/wizard/builder/addscriptbuilderwizzard.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"

OCIBuilderDockListWidget::OCIBuilderDockListWidget(QWidget* parent) : ScriptDockListWidget(parent) {}

std::vector<std::shared_ptr<script::base>> OCIBuilderDockListWidget::listedScripts(Script_manager& manager) const
{
    std::vector<std::shared_ptr<script::base>> listed;
    // Fetched by index, so the rows follow the manager's order; a count of 0 gives an empty list.
    for (int i = 0; i < manager.oci_builders_count(); ++i)
        listed.push_back(manager.get_oci_builder(i));
    return listed;
}

ScriptDockItem* OCIBuilderDockListWidget::createRow(script::base& script)
{
    auto* row = new OCIBuilderDockItem(this, script.get_id(), script.get_script_instance_name());
    connect(row, &OCIBuilderDockItem::deleteBld, this, &OCIBuilderDockListWidget::onBuilderRemove);
    connect(row, &OCIBuilderDockItem::editBld, this, &OCIBuilderDockListWidget::onBuilderEdit);
    return row;
}

QMetaObject::Connection OCIBuilderDockListWidget::watch(Script_manager& manager)
{
    // A different signal from script_list_changed, which the decoder and signal builder lists
    // listen to.
    return connect(&manager, &Script_manager::oci_list_changed, this, &OCIBuilderDockListWidget::actualizeList);
}

void OCIBuilderDockListWidget::onBuilderAdd()
{
    // The last argument is true here and false in the signal builder list, which opens the same
    // wizard.
    if (workspace())
        AddScriptBuilderWizzard::showAdd(workspace(), this, true);
}

void OCIBuilderDockListWidget::onBuilderEdit(qulonglong id)
{
    if (!workspace())
        return;
    AddScriptBuilderWizzard::showEdit(workspace(), id, this, true);
    emit workspace()->signalChanged(true);
}

void OCIBuilderDockListWidget::onBuilderRemove(qulonglong id)
{
    Script_manager* scripts = manager();
    // An id the manager does not know ends here, before any question is asked.
    if (!scripts || !scripts->get_oci_builder_by_id(id))
        return;
    if (!confirmRemoval())
        return;
    // The workspace may have gone while the question was open.
    scripts = manager();
    if (!scripts)
        return;
    // Removal goes by id, so no script pointer from before the question is used after it.
    scripts->remove_oci_builder(id);
    workspace()->set_modified(true);
    dropRow(id);
}
