#pragma once

#include "highlevel/mainwindow/splitterview/dataviewitemdelegate.h"

// Packet cells: the title on the script's title colour (with the
// visible-window strip), the content on its content colour.
class PacketViewItemDelegate : public DataViewItemDelegate
{
    Q_OBJECT

public:
    PacketViewItemDelegate(QObject* parent, Workspace* workspace);

protected:
    cell_t cell(const QModelIndex& index) const override;
};
