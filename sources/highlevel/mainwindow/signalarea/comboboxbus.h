#pragma once

// A bus selector bound to a workspace: lists the workspace's buses by their
// labels, each entry carrying its bus id. Without any bus it shows the one
// entry "No bus", whose bus id is -1.

#include "vel_widgets/controls/vel_combobox.h"

#include <QList>

class Workspace;

class ComboBoxBus : public Vel_widgets::Vel_combobox
{
    Q_OBJECT
    Q_CLASSINFO("Version", "1.0.0")
    Q_PROPERTY(int currentb READ currentBus WRITE setCurrentBus)

public:
    ComboBoxBus(QWidget* parent, Workspace* workspace);
    // The id travels with the second-form signals, so one receiver can
    // serve several boxes.
    ComboBoxBus(QWidget* parent, Workspace* workspace, int id);

    // Refills the entries; the previous selection is not restored.
    void updateBuses(Workspace* workspace);
    // The bus of the current entry; -1 for "No bus" or no entry.
    int currentBus() const;
    // Selects the entry of bus b, entry 0 when b is not listed.
    void setCurrentBus(int b);

public slots:
    void emitCurrentBusChanged(int index);
    void reemitCurrentIndexChanged(int index);
    void reemitCurrentBusChanged(int b);

signals:
    void currentIndexChanged(int index, int id);
    void currentBusChanged(int b);
    void currentBusChanged(int b, int id);

private:
    int busAt(int index) const;

    QList<int> buses_;
    int id_ = -1;
};
