// The view's bus slots: the bus dialog and the removal of a bus row.

#include "highlevel/mainwindow/bus/bus_dialog.h"
#include "highlevel/mainwindow/signalarea/workspace_painter.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_ui.h"

void WorkspacePainter::onBusAdd()
{
    if (!_workspace) {
        return;
    }
    auto* dialog = new BusDialog(_workspace, BusDialog::new_bus, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->exec();
}

void WorkspacePainter::onBusRemove()
{
    if (!_workspace || _menu_bus == no_id) {
        return;
    }
    // No paint while the element list changes.
    _unlocked = false;
    _hover_bus = no_id;
    _hover_channel = no_id;
    _press_element = Element();
    _drop_element = Element();
    _hover_zone = 0;
    _workspace->get_ui()->remove_element(Element(_menu_bus, Element::bus));
    _unlocked = true;
    refresh();
}
