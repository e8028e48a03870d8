#pragma once

// The table shared by the packet and raw pages: the look (themed style
// sheet, overlay scroll bars, separator lines), the scroll position applied
// once the rows exist, the filters fed from the search text, and what a
// click, a double click or a cursor key announces about an item.

#include "highlevel/mainwindow/splitterview/data_rows_view.h"

#include <QModelIndex>
#include <QPair>

#include <memory>

class BaseDataModel;
class BaseFilter;

class DataViewTable : public DataRowsView
{
    Q_OBJECT

public:
    // The model roles of an item's channel and sample range.
    struct item_roles
    {
        int channel;
        int start;
        int end;
    };

    DataViewTable(QWidget* parent, item_roles roles, int indentation);

    // Applied at the next paint, once the rows are laid out.
    void restoreScrollPosition(int value);
    void updateColors();
    BaseDataModel* dataModel() const { return data_model; }

signals:
    void showSignals(int ch, qint64 start_sample, qint64 end_sample);
    void itemFocusChange(QModelIndex index);
    void boxItemFocusChanged(int ch, qint64 start_sample, qint64 end_sample);

public slots:
    void onSearch(const QString& regexp_);
    // The value with all bits set is no bound.
    void onSearch(QPair<qint64, qint64> limit);

protected:
    // A new filter of the page's kind, from a text or from a sample range.
    virtual std::shared_ptr<BaseFilter> textFilter(const QString& text) const = 0;
    virtual std::shared_ptr<BaseFilter> rangeFilter(qint64 first, qint64 last) const = 0;
    // After a new filter went to the model.
    virtual void filterInstalled() {}
    void setDataModel(QAbstractItemModel* model, BaseDataModel* data);

    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void onDoubleClicked(const QModelIndex& index);
    void onItemChanged(const QModelIndex& index);

private:
    void installFilter(const std::shared_ptr<BaseFilter>& filter);

    item_roles roles;
    BaseDataModel* data_model = nullptr;
    bool scroll_pending = false;
    int scroll_value = 0;
};
