#pragma once

#include "highlevel/mainwindow/splitterview/dataviewwidget.h"

class PacketViewTable;
struct PacketViewSet;

// The packet page: the workspace's packets as a title / content tree. Its
// search text and the rows the user expanded are kept in the workspace's
// PacketViewSet, so they come back with the workspace.
class PacketViewWidget : public DataViewWidget
{
    Q_OBJECT

public:
    static constexpr int page_width = 408;
    static constexpr int table_width = 388;

    explicit PacketViewWidget(QWidget* parent);
    PacketViewTable* table() const { return packet_table; }
    // Fixes the page at its width (the panel's packet layout).
    void applyFixedWidth();

public slots:
    void onPacketViewReport() { onReport(); }
    void expandAll();
    void collapseAll();

protected:
    QString storedText(Workspace* w) const override;
    void storeText(Workspace* w, const QString& text) override;
    int storedScroll(Workspace* w) const override;
    void storeScroll(Workspace* w, int value) override;
    void bindModel(Workspace* w) override;
    QMetaObject::Connection connectModelChanged(Workspace* w) override;
    void restoreState(Workspace* w) override;
    void clearModel() override;

private slots:
    void addItemExpanded(int row);
    void removeItemExpanded(int row);
    void resetItemExpanded();

private:
    // A changed list of expanded rows into the bound workspace.
    void storeExpanded(const PacketViewSet& set);

    PacketViewTable* packet_table;
};
