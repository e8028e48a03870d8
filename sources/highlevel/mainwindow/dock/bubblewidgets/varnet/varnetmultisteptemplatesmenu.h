#pragma once

// The drop-down of the multi-step sequence templates ("*.fts"): "Set current
// as template", the templates of the user's folder and the latest used
// ones. Its lists are rebuilt each time it is about to show.

#include <QMenu>

class QStandardItem;
class QStandardItemModel;
class QTreeView;
class QWidgetAction;

class VarnetMultiStepTemplatesMenu : public QMenu
{
    Q_OBJECT

public:
    // A template entry's full path, as item data.
    static constexpr int path_role = Qt::UserRole + 1;

    explicit VarnetMultiStepTemplatesMenu(QWidget* parent);

    QTreeView* view() const { return view_; }
    QStandardItem* currentAsTemplateItem() const { return currentItem_; }
    QStandardItem* templatesItem() const { return templatesItem_; }
    QStandardItem* latestUsedItem() const { return latestItem_; }

signals:
    void setCurrentAsTemplate();
    void openFTSFile(QString path);

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void populateTemplate();
    void populateLatestUsed();
    void onClicked(const QModelIndex& index);

private:
    void initUI();
    void retranslateUi();
    void applyStyle();

    QWidgetAction* action_;
    QTreeView* view_;
    QStandardItemModel* model_;
    QStandardItem* currentItem_;
    QStandardItem* templatesItem_;
    QStandardItem* latestItem_;
};
