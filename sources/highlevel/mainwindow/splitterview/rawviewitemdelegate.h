#pragma once

#include "highlevel/mainwindow/splitterview/dataviewitemdelegate.h"

// Raw cells: the item's text on the colour of its channel (white without a
// workspace), with the visible-window strip.
class RawViewItemDelegate : public DataViewItemDelegate
{
    Q_OBJECT

public:
    RawViewItemDelegate(QObject* parent, Workspace* workspace);

protected:
    cell_t cell(const QModelIndex& index) const override;
};
