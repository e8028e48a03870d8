#pragma once

#include <QPointer>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVariant>

namespace Vel_widgets {
class Vel_scrollbar;
class Vel_spinitem;
} // namespace Vel_widgets

// The kit's tree view: shows a copy of the model its owner hands over, a
// waiting spinner until then, and a text of the owner's choice when empty.
class VelTreeView : public QTreeView
{
    Q_OBJECT
    Q_PROPERTY(QVariant variant READ variant)

public:
    explicit VelTreeView(QWidget* parent);

    // Data of role Qt::UserRole + 1 of column 0 of the current row.
    QVariant variant() const;
    void setEmptyText(const QString& text);
    QString emptyText() const { return empty_text; }

    Vel_widgets::Vel_spinitem* spinnerWidget() const { return spinner; }
    QStandardItemModel* shownModel() const { return model_copy; }

public slots:
    // models: a QStandardItemModel, or null for "still loading".
    void onModelChanged(QAbstractItemModel* models);

signals:
    void doubleClicked(QVariant variant);
    void selectedValid(bool valid);
    void mouseMove();

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void dropReplaced(QItemSelectionModel* oldSelection, QStandardItemModel* oldCopy);

    Vel_widgets::Vel_spinitem* spinner;
    Vel_widgets::Vel_scrollbar* scroll_bar;
    QString empty_text;
    // A child of the model it copies, so it may vanish with it.
    QPointer<QStandardItemModel> model_copy;
};
