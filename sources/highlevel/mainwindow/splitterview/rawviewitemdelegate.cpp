/*
 * Supplies the text and background of a raw cell for the base delegate to paint, reading both from
 * the model's roles on each call.
 */
#include "highlevel/mainwindow/splitterview/rawviewitemdelegate.h"

#include "features/item_models/raw_data_model.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_colors.h"

RawViewItemDelegate::RawViewItemDelegate(QObject* parent, Workspace* workspace_)
    : DataViewItemDelegate(parent, workspace_, RawDataModel::StartSampleRole, RawDataModel::EndSampleRole)
{}

DataViewItemDelegate::cell_t RawViewItemDelegate::cell(const QModelIndex& index) const
{
    cell_t c;
    c.text = index.data(RawDataModel::ContentRole).toString();
    c.background = Qt::white;
    // The colour is looked up per cell and not stored, so a repaint is enough to show changed
    // channel colours.
    if (workspace) {
        const auto channel = static_cast<trs::ich>(index.data(RawDataModel::ChannelRole).toLongLong());
        c.background = workspace->get_colors()->get_channel_color(channel);
    }
    c.indented = true;
    return c;
}
