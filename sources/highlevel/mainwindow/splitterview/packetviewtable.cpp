/*
 * Shows packets as expandable rows and remembers whether all of them are meant to be open.
 * expandAll sets that flag; collapseAll, a single collapse or a new model clears it. Filters,
 * resets and refiltered rows consult it to reopen what they bring in. Single changes are reported
 * by row number through signals.
 */
#include "highlevel/mainwindow/splitterview/packetviewtable.h"

#include "features/item_models/packet_items_filter.h"
#include "features/item_models/packet_tree_model.h"

PacketViewTable::PacketViewTable(QWidget* parent)
    : DataViewTable(
          parent,
          {PacketTreeModel::ChannelRole, PacketTreeModel::StartSampleRole, PacketTreeModel::EndSampleRole},
          10)
{
    setColumnWidth(0, 100);
    setColumnWidth(1, 100);
    connect(this, &DataRowsView::collapsed, this, &PacketViewTable::onCollapse);
    connect(this, &DataRowsView::expanded, this, &PacketViewTable::onExpand);
}

void PacketViewTable::expandAll()
{
    all_expanded = true;
    DataRowsView::expandAll();
}

void PacketViewTable::collapseAll()
{
    all_expanded = false;
    DataRowsView::collapseAll();
}

// The old model's reset signal is disconnected first, so it can no longer reopen rows here. A null
// model is accepted and leaves nothing connected.
void PacketViewTable::modelChanged(PacketTreeModel* model)
{
    if (packet_model)
        disconnect(packet_model, &QAbstractItemModel::modelReset, this, &PacketViewTable::onModelReset);
    all_expanded = false;
    packet_model = model;
    setDataModel(model, model);
    onSectionResized(0, 0, 0);
    if (packet_model)
        connect(packet_model, &QAbstractItemModel::modelReset, this, &PacketViewTable::onModelReset);
    viewport()->update();
}

// Holds column 0 at 150 and column 1 at 200. The width tests avoid setting a width that is already
// right, so a nested call ends there.
void PacketViewTable::onSectionResized(int column, int oldSize, int newSize)
{
    if (column == 0) {
        if (columnWidth(0) != 150)
            setColumnWidth(0, 150);
        emit columnResizedChanged(0, oldSize, columnWidth(0));
    } else if (column == 1) {
        if (columnWidth(1) != 200)
            setColumnWidth(1, 200);
        emit columnResizedChanged(1, oldSize, newSize);
    }
}

void PacketViewTable::setExpandedList(QList<qint64> expanded_packet)
{
    if (!packet_model)
        return;
    const int rows = packet_model->rowCount();
    for (qint64 row : expanded_packet) {
        // Row numbers may come from a longer list, so those outside the model are skipped; the
        // test also makes the narrowing to int lossless.
        if (row >= 0 && row < rows)
            expand(packet_model->index(static_cast<int>(row), 0));
    }
}

std::shared_ptr<BaseFilter> PacketViewTable::textFilter(const QString& text) const
{
    auto filter = std::make_shared<PacketItemsFilter>();
    filter->setSearchText(text);
    return filter;
}

std::shared_ptr<BaseFilter> PacketViewTable::rangeFilter(qint64 first, qint64 last) const
{
    auto filter = std::make_shared<PacketItemsFilter>();
    filter->setStartSample(first);
    filter->setEndSample(last);
    return filter;
}

void PacketViewTable::filterInstalled()
{
    if (all_expanded)
        DataRowsView::expandAll();
}

void PacketViewTable::rowsInserted(const QModelIndex& parent, int start, int end)
{
    // The base class handles the new rows first, so they are in place when expandRows reaches
    // them.
    DataViewTable::rowsInserted(parent, start, end);
    // A refilter's rows come in shares after its reset: they are its result
    // and come expanded too. Packets written later do not.
    if (all_expanded && !parent.isValid() && packet_model && packet_model->refiltering())
        expandRows(start, end);
}

void PacketViewTable::onCollapse(const QModelIndex& index)
{
    // One closed packet ends the all-open state; otherwise the next filter or reset would open it
    // again.
    all_expanded = false;
    emit removeItemExpanded(index.row());
}

void PacketViewTable::onExpand(const QModelIndex& index)
{
    emit addItemExpanded(index.row());
}

void PacketViewTable::onModelReset()
{
    // Row numbers from before the reset no longer apply, so listeners drop them before the rows
    // are opened again.
    emit resetItemExpanded();
    if (all_expanded)
        DataRowsView::expandAll();
}
