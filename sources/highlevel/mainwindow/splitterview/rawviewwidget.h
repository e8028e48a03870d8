#pragma once

#include "highlevel/mainwindow/splitterview/dataviewwidget.h"

class RawViewTable;

// The raw page: the workspace's raw items, one line each on the colour of
// the item's channel; its search text is kept in the workspace's RawViewSet.
class RawViewWidget : public DataViewWidget
{
    Q_OBJECT

public:
    explicit RawViewWidget(QWidget* parent);
    RawViewTable* table() const { return raw_table; }

public slots:
    void onRawViewReport() { onReport(); }

protected:
    QString storedText(Workspace* w) const override;
    void storeText(Workspace* w, const QString& text) override;
    int storedScroll(Workspace* w) const override;
    void storeScroll(Workspace* w, int value) override;
    void bindModel(Workspace* w) override;
    QMetaObject::Connection connectModelChanged(Workspace* w) override;
    void clearModel() override;

private:
    RawViewTable* raw_table;
};
