/*
 * Builds the decoder rows from the manager and carries out what they ask for. Stop, relaunch and
 * removal look the row's id up again in the current manager, so a decoder that has gone is passed
 * over. Whether results show is kept in the workspace's UI object: createRow enters the decoder
 * there and refreshRow reads the state back into the eye. The public slots first test for a
 * workspace or manager, since the list can be without one.
 */
#include "highlevel/mainwindow/dock/customdockwidget/decoderdocklistwidget.h"

#include "features/extended_channels/vac_manager.h"
#include "features/scripting/decoder/decoder.h"
#include "highlevel/mainwindow/dock/customdockwidget/decoderdockitem.h"
#include "highlevel/scripts/wizard/decoder/decoderwizard.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"

DecoderDockListWidget::DecoderDockListWidget(QWidget* parent) : ScriptDockListWidget(parent) {}

std::vector<std::shared_ptr<script::base>> DecoderDockListWidget::listedScripts(Script_manager& manager) const
{
    const auto& decoders = manager.get_decoders();
    // The result is a copy, so the manager's own container may change while the caller walks this
    // one.
    return std::vector<std::shared_ptr<script::base>>(decoders.begin(), decoders.end());
}

ScriptDockItem* DecoderDockListWidget::createRow(script::base& script)
{
    auto* row = new DecoderDockItem(this, script.get_id(), script.get_script_instance_name());
    // A decoder listed for the first time shows its results.
    workspace()->get_ui()->add_decoder_entry(static_cast<qint64>(script.get_id()));
    connect(row, &DecoderDockItem::tglVisible, this, &DecoderDockListWidget::onTglVisible);
    connect(row, &DecoderDockItem::deleteDec, this, &DecoderDockListWidget::onDecoderRemove);
    connect(row, &DecoderDockItem::editDec, this, &DecoderDockListWidget::onDecoderEdit);
    connect(row, &DecoderDockItem::relaunchDec, this, &DecoderDockListWidget::onRelaunch);
    connect(row, &DecoderDockItem::stopDec, this, &DecoderDockListWidget::onStop);
    return row;
}

void DecoderDockListWidget::refreshRow(ScriptDockItem& row, script::base& script)
{
    // The cast relies on the rows of this list coming from createRow, which makes nothing but
    // DecoderDockItem.
    static_cast<DecoderDockItem&>(row).visibleChanged(
        workspace()->get_ui()->is_decoder_shown(static_cast<qint64>(script.get_id())));
}

void DecoderDockListWidget::rowDropped(quint64 id)
{
    // Undoes the entry made in createRow, so the workspace keeps no shown state for a decoder
    // without a row.
    workspace()->get_ui()->remove_decoder_entry(static_cast<qint64>(id));
}

QMetaObject::Connection DecoderDockListWidget::watch(Script_manager& manager)
{
    return connect(&manager, &Script_manager::script_list_changed, this,
                   &DecoderDockListWidget::actualizeList);
}

void DecoderDockListWidget::onDecoderAdd()
{
    if (workspace())
        DecoderWizard::showAdd(workspace(), this);
}

void DecoderDockListWidget::onDecoderRemove(qulonglong id)
{
    // An unknown id ends here, before the user is asked anything.
    if (!manager() || !manager()->get_decoder_by_id(id))
        return;
    if (!confirmRemoval())
        return;
    // The workspace or the decoder may have gone while the question was open.
    Script_manager* scripts = manager();
    // The shared pointer keeps the decoder alive until this slot returns, even once the manager
    // has let go of it.
    const std::shared_ptr<script::decoder> decoder = scripts ? scripts->get_decoder_by_id(id) : nullptr;
    if (!decoder)
        return;
    // A running decoder is stopped in the background: the window goes on.
    scripts->remove_decoder(id);
    workspace()->get_ui()->remove_decoder_entry(static_cast<qint64>(id));
    workspace()->set_modified(true);
    dropRow(id);
}

void DecoderDockListWidget::onDecoderEdit(qulonglong id)
{
    if (!workspace())
        return;
    DecoderWizard::showEdit(workspace(), id, this);
    emit workspace()->signalChanged(true);
}

void DecoderDockListWidget::onTglVisible(qulonglong id)
{
    if (!workspace())
        return;
    Workspace_UI* ui = workspace()->get_ui();
    // The new state is the opposite of what the workspace holds, not of what the eye shows, so a
    // row that was out of step is put right by the click.
    const bool shown = !ui->is_decoder_shown(static_cast<qint64>(id));
    for (int i = 0; i < rowCount(); ++i) {
        if (rowAt(i)->getId() == id)
            static_cast<DecoderDockItem*>(rowAt(i))->visibleChanged(shown);
    }
    // The lambda copies ui, id and shown, so it does not depend on this slot's locals.
    workspace()->change_display([ui, id, shown] { ui->set_decoder_shown(static_cast<qint64>(id), shown); });
    // Only the decoders' overlays change: the view repaints, nothing rescales.
    emit workspace()->signalChanged(false);
}

void DecoderDockListWidget::onStop(qulonglong id)
{
    if (Script_manager* scripts = manager()) {
        if (const auto decoder = scripts->get_decoder_by_id(id))
            decoder->stop_in_background();
    }
}

void DecoderDockListWidget::onRelaunch(qulonglong id)
{
    Script_manager* scripts = manager();
    if (!scripts)
        return;
    const auto decoder = scripts->get_decoder_by_id(id);
    // Tested before the clearing below, so an id without a decoder leaves the analog channels
    // alone.
    if (!decoder)
        return;
    // The new run starts from no analog channel of its own.
    workspace()->get_device()->get_vac_manager().clear_owner(static_cast<qint64>(id));
    // Started last: a clearing after the start could take channels the new run had already made.
    decoder->start();
}

QString DecoderDockListWidget::logPrefix() const
{
    return QStringLiteral("Mainwindow/Dock/Protocols/");
}
