/*
 * Fills a combo box with a workspace's buses and translates between entry positions and bus ids.
 * buses_ runs parallel to the entries, so the two must change together. A change of index is
 * turned into currentBusChanged with the bus, and boxes built with an id send both signals a
 * second time with that id.
 */
#include "highlevel/mainwindow/signalarea/comboboxbus.h"

#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/controls/vel_outside_text.h"

ComboBoxBus::ComboBoxBus(QWidget* parent, Workspace* workspace) : Vel_widgets::Vel_combobox(parent)
{
    // Filled before connecting, so the first fill emits no currentBusChanged.
    updateBuses(workspace);
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, &ComboBoxBus::emitCurrentBusChanged);
}

ComboBoxBus::ComboBoxBus(QWidget* parent, Workspace* workspace, int id) : ComboBoxBus(parent, workspace)
{
    id_ = id;
    connect(this, qOverload<int>(&ComboBoxBus::currentBusChanged), this,
            &ComboBoxBus::reemitCurrentBusChanged);
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ComboBoxBus::reemitCurrentIndexChanged);
}

void ComboBoxBus::updateBuses(Workspace* workspace)
{
    clear();
    buses_.clear();
    if (workspace) {
        Workspace_UI* ui = workspace->get_ui();
        for (const quint64 bus : ui->get_busses()) {
            // Appended before addItem: the first entry added to an empty box becomes current at
            // once, and the slot then looks its bus up here.
            buses_.append(static_cast<int>(bus));
            addItem(Vel_widgets::shownName(ui->get_bus_name(ui->index_of_bus(bus))));
        }
    }
    if (buses_.isEmpty()) {
        addItem(tr("No bus"));
    }
}

int ComboBoxBus::busAt(int index) const
{
    // The "No bus" entry has index 0 while buses_ is empty, so it gives -1 too.
    return index >= 0 && index < buses_.size() ? buses_.at(index) : -1;
}

int ComboBoxBus::currentBus() const
{
    return busAt(currentIndex());
}

void ComboBoxBus::setCurrentBus(int b)
{
    const int index = buses_.indexOf(b);
    setCurrentIndex(index < 0 ? 0 : index);
}

void ComboBoxBus::emitCurrentBusChanged(int index)
{
    emit currentBusChanged(busAt(index));
}

void ComboBoxBus::reemitCurrentIndexChanged(int index)
{
    emit currentIndexChanged(index, id_);
}

void ComboBoxBus::reemitCurrentBusChanged(int b)
{
    emit currentBusChanged(b, id_);
}
