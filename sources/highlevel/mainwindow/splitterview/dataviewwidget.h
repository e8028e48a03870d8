#pragma once

// The page shared by the packet and raw views: its table, or the no-decoder
// page while the workspace has no decoder; it follows the current workspace
// (model, scroll position), feeds the table's filter from the search text,
// shows and highlights the item the user picks, and opens the decoder
// wizard. The two pages differ only in their model, settings record and
// table.

#include <QList>
#include <QMetaObject>
#include <QWidget>

class DataViewTable;
class QAbstractItemDelegate;
class NoDecoderWidget;
class QStackedWidget;
class Workspace;

class DataViewWidget : public QWidget
{
    Q_OBJECT

public:
    void updateColors();
    Workspace* workspace() const { return ws; }
    DataViewTable* dataTable() const { return table; }
    NoDecoderWidget* noDecoderPage() const { return no_decoder; }
    QStackedWidget* pages() const { return stack; }

public slots:
    void workspaceChanged(Workspace* from, Workspace* to);
    void onTextChanged(QString text);
    void onRefilterNeeded();

protected:
    // The table belongs to the subclass, which passes it right after
    // construction.
    explicit DataViewWidget(QWidget* parent);
    void setTable(DataViewTable* table);

    // The page's settings record of the workspace.
    virtual QString storedText(Workspace* w) const = 0;
    virtual void storeText(Workspace* w, const QString& text) = 0;
    virtual int storedScroll(Workspace* w) const = 0;
    virtual void storeScroll(Workspace* w, int value) = 0;
    // Delegate and model of a new workspace, and the connection of its
    // model-changed signal to repaint; afterwards whatever the subclass restores.
    virtual void bindModel(Workspace* w) = 0;
    virtual QMetaObject::Connection connectModelChanged(Workspace* w) = 0;
    virtual void restoreState(Workspace* w) { Q_UNUSED(w) }
    virtual void clearModel() = 0;

    // Table with a decoder, else the no-decoder page.
    void onReport();
    // Installs the page's new delegate and drops the previous one.
    void replaceDelegate(QAbstractItemDelegate* delegate);

private slots:
    void onFilterChanged(QString regexp_);
    void onShowSignals(int ch, qint64 start_sample, qint64 end_sample);
    void onBoxItemFocusChanged(int ch, qint64 start_sample, qint64 end_sample);
    void onAddProtocoleClicked();
    void repaintRows();

private:
    Workspace* ws = nullptr;
    QStackedWidget* stack;
    DataViewTable* table = nullptr;
    NoDecoderWidget* no_decoder;
    QList<QMetaObject::Connection> ws_connections;
};
