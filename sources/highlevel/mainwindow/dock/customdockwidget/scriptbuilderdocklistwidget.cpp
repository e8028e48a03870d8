#include "highlevel/mainwindow/dock/customdockwidget/scriptbuilderdocklistwidget.h"

#include "features/scripting/builder/builder.h"
#include "highlevel/mainwindow/dock/customdockwidget/builderdockitem.h"
#include "highlevel/scripts/wizard/builder/addscriptbuilderwizzard.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"

ScriptBuilderDockListWidget::ScriptBuilderDockListWidget(QWidget* parent) : ScriptDockListWidget(parent) {}

std::vector<std::shared_ptr<script::base>> ScriptBuilderDockListWidget::listedScripts(Script_manager& manager) const
{
    const auto& builders = manager.get_builders();
    return std::vector<std::shared_ptr<script::base>>(builders.begin(), builders.end());
}

ScriptDockItem* ScriptBuilderDockListWidget::createRow(script::base& script)
{
    auto* row = new BuilderDockItem(this, script.get_id(), script.get_script_instance_name());
    connect(&script, &script::base::status_changed, row, &BuilderDockItem::statusChanged);
    connect(row, &BuilderDockItem::deleteBld, this, &ScriptBuilderDockListWidget::onBuilderRemove);
    connect(row, &BuilderDockItem::editBld, this, &ScriptBuilderDockListWidget::onBuilderEdit);
    connect(row, &BuilderDockItem::stopBld, this, &ScriptBuilderDockListWidget::onStop);
    return row;
}

QMetaObject::Connection ScriptBuilderDockListWidget::watch(Script_manager& manager)
{
    return connect(&manager, &Script_manager::script_list_changed, this,
                   &ScriptBuilderDockListWidget::actualizeList);
}

void ScriptBuilderDockListWidget::onBuilderAdd()
{
    if (!workspace())
        return;
    auto* wizard = AddScriptBuilderWizzard::showAdd(workspace(), this, false);
    connect(wizard, &QDialog::finished, this, &ScriptBuilderDockListWidget::actualizeList);
}

void ScriptBuilderDockListWidget::onBuilderEdit(qulonglong id)
{
    if (!workspace())
        return;
    auto* wizard = AddScriptBuilderWizzard::showEdit(workspace(), id, this, false);
    connect(wizard, &QDialog::finished, this, &ScriptBuilderDockListWidget::actualizeList);
    emit workspace()->signalChanged(true);
}

void ScriptBuilderDockListWidget::onBuilderRemove(qulonglong id)
{
    Script_manager* scripts = manager();
    if (!scripts || !scripts->get_builder_by_id(id))
        return;
    if (!confirmRemoval())
        return;
    scripts = manager();
    if (!scripts)
        return;
    scripts->remove_builder(id);
    workspace()->set_modified(true);
    dropRow(id);
    actualizeList();
}

void ScriptBuilderDockListWidget::onStop(qulonglong id)
{
    if (Script_manager* scripts = manager()) {
        if (const auto builder = scripts->get_builder_by_id(id))
            builder->request_abort();
    }
}
