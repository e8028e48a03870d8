#pragma once

// The packet page's tree: title and content columns, packets with their
// fields as child rows; it reports which rows the user expands and keeps
// every row expanded after "Expand all packets" until one is collapsed.

#include "highlevel/mainwindow/splitterview/dataviewtable.h"

#include <QList>

class PacketTreeModel;

class PacketViewTable : public DataViewTable
{
    Q_OBJECT

public:
    explicit PacketViewTable(QWidget* parent);

    void expandAll();
    void collapseAll();
    bool allExpanded() const { return all_expanded; }

signals:
    void columnResizedChanged(int column, int oldSize, int newSize);
    void addItemExpanded(int row);
    void removeItemExpanded(int row);
    void resetItemExpanded();

public slots:
    void modelChanged(PacketTreeModel* model);
    virtual void onSectionResized(int column, int oldSize, int newSize);
    void setExpandedList(QList<qint64> expanded_packet);

protected:
    std::shared_ptr<BaseFilter> textFilter(const QString& text) const override;
    std::shared_ptr<BaseFilter> rangeFilter(qint64 first, qint64 last) const override;
    void filterInstalled() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private slots:
    void onCollapse(const QModelIndex& index);
    void onExpand(const QModelIndex& index);
    void onModelReset();

private:
    PacketTreeModel* packet_model = nullptr;
    bool all_expanded = false;
};
