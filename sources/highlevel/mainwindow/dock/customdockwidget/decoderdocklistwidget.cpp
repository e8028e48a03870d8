#include "highlevel/mainwindow/dock/customdockwidget/decoderdocklistwidget.h"

#include "features/scripting/decoder/decoder.h"
#include "highlevel/mainwindow/dock/customdockwidget/decoderdockitem.h"
#include "highlevel/scripts/wizard/decoder/decoderwizard.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_ui.h"

DecoderDockListWidget::DecoderDockListWidget(QWidget* parent) : ScriptDockListWidget(parent) {}

std::vector<std::shared_ptr<script::base>> DecoderDockListWidget::listedScripts(Script_manager& manager) const
{
    const auto& decoders = manager.get_decoders();
    return std::vector<std::shared_ptr<script::base>>(decoders.begin(), decoders.end());
}

ScriptDockItem* DecoderDockListWidget::createRow(script::base& script)
{
    auto* row = new DecoderDockItem(this, script.get_id(), script.get_script_instance_name());
    connect(&script, &script::base::status_changed, row, &DecoderDockItem::statusChanged);
    connect(row, &DecoderDockItem::deleteDec, this, &DecoderDockListWidget::onRemoveAsked);
    connect(row, &DecoderDockItem::editDec, this, &DecoderDockListWidget::onEdit);
    connect(row, &DecoderDockItem::tglVisible, this, &DecoderDockListWidget::onToggleVisible);
    connect(row, &DecoderDockItem::stopDec, this, &DecoderDockListWidget::onStop);
    connect(row, &DecoderDockItem::relaunchDec, this, &DecoderDockListWidget::onRelaunch);
    return row;
}

void DecoderDockListWidget::refreshRow(ScriptDockItem& row, script::base& script)
{
    static_cast<DecoderDockItem&>(row).visibleChanged(
        workspace()->get_ui()->is_decoder_shown(static_cast<qint64>(script.get_id())));
}

QMetaObject::Connection DecoderDockListWidget::watch(Script_manager& manager)
{
    return connect(&manager, &Script_manager::script_list_changed, this, &DecoderDockListWidget::actualizeList);
}

void DecoderDockListWidget::onDecoderRemove(script::id id)
{
    Script_manager* scripts = manager();
    if (!scripts || !scripts->get_decoder_by_id(id))
        return;
    scripts->remove_decoder(id);
    workspace()->get_ui()->remove_decoder_entry(static_cast<qint64>(id));
    workspace()->set_modified(true);
    dropRow(id);
    actualizeList();
}

void DecoderDockListWidget::onRemoveAsked(qulonglong id)
{
    if (!manager() || !manager()->get_decoder_by_id(id))
        return;
    if (confirmRemoval())
        onDecoderRemove(id);
}

void DecoderDockListWidget::onEdit(qulonglong id)
{
    if (workspace())
        DecoderWizard::showEdit(workspace(), id, this);
}

void DecoderDockListWidget::onToggleVisible(qulonglong id)
{
    if (!workspace())
        return;
    Workspace_UI* ui = workspace()->get_ui();
    const bool shown = !ui->is_decoder_shown(static_cast<qint64>(id));
    ui->set_decoder_shown(static_cast<qint64>(id), shown);
    for (int i = 0; i < rowCount(); ++i) {
        if (rowAt(i)->getId() == id)
            static_cast<DecoderDockItem*>(rowAt(i))->visibleChanged(shown);
    }
    emit workspace()->signalChanged(true);
}

void DecoderDockListWidget::onStop(qulonglong id)
{
    if (Script_manager* scripts = manager()) {
        if (const auto decoder = scripts->get_decoder_by_id(id))
            decoder->stop();
    }
}

void DecoderDockListWidget::onRelaunch(qulonglong id)
{
    if (Script_manager* scripts = manager()) {
        if (const auto decoder = scripts->get_decoder_by_id(id))
            decoder->start();
    }
}
