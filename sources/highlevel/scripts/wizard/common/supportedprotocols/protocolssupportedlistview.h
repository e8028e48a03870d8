#pragma once

#include "features/scripting/descriptor.h"

#include <QStandardItemModel>
#include <QVariant>
#include <QWidget>

#include <memory>

class ProtocolsSupportedThread;
class VelTreeView;

namespace Vel_widgets {
class Vel_lineedit;
}

// The filterable list of the library scripts of one capability: name,
// version and capability icons. The chosen script is the current row; its
// "variant" is the script's position in the library snapshot the rows were
// built from, and scriptPath() gives that script's file from the same
// snapshot, so a rescan in between cannot change what was chosen.
class ProtocolsSupportedListView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariant variant READ variant)

public:
    ProtocolsSupportedListView(QWidget* parent, script::capability capability);
    ~ProtocolsSupportedListView() override;

    QVariant variant() const;
    // The file of the script at that snapshot position among the shown
    // rows; empty when no shown row has it.
    QString scriptPath(int position) const;

    ProtocolsSupportedThread* thread() const { return worker; }
    Vel_widgets::Vel_lineedit* filterEdit() const { return filter; }
    VelTreeView* treeView() const { return view; }

signals:
    void doubleClicked(QVariant variant);
    void readyForNext(bool enabled);

public slots:
    void onModelChanged(QStandardItemModel* model);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void setupHeader();

    ProtocolsSupportedThread* worker;
    Vel_widgets::Vel_lineedit* filter;
    VelTreeView* view;
    // The model last handed over; the view shows a copy of it.
    std::unique_ptr<QStandardItemModel> shown;
};
