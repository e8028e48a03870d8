/*
 * Supplies the text and background of packet cells from the model's roles, while the base delegate
 * is given the sample roles that bound each packet.
 */
#include "highlevel/mainwindow/splitterview/packetviewitemdelegate.h"

#include "features/item_models/packet_tree_model.h"

PacketViewItemDelegate::PacketViewItemDelegate(QObject* parent, Workspace* workspace_)
    : DataViewItemDelegate(parent, workspace_, PacketTreeModel::StartSampleRole,
                           PacketTreeModel::EndSampleRole)
{}

DataViewItemDelegate::cell_t PacketViewItemDelegate::cell(const QModelIndex& index) const
{
    cell_t c;
    // Column 0 is the title and is indented; any other column shows the content with its own
    // colour.
    if (index.column() == 0) {
        c.text = index.data(PacketTreeModel::TitleRole).toString();
        c.background = QColor(index.data(PacketTreeModel::TitleColorRole).toString());
        c.indented = true;
    } else {
        c.text = index.data(PacketTreeModel::ContentRole).toString();
        c.background = QColor(index.data(PacketTreeModel::ContentColorRole).toString());
    }
    return c;
}
