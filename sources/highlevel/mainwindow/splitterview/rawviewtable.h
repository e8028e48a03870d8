#pragma once

#include "highlevel/mainwindow/splitterview/dataviewtable.h"

class RawDataModel;

// The raw page's list: one line per raw item, nothing to expand.
class RawViewTable : public DataViewTable
{
    Q_OBJECT

public:
    explicit RawViewTable(QWidget* parent);

public slots:
    void modelChanged(RawDataModel* model);

protected:
    std::shared_ptr<BaseFilter> textFilter(const QString& text) const override;
    std::shared_ptr<BaseFilter> rangeFilter(qint64 first, qint64 last) const override;
};
