// Context menus of the view: the trace-area menu (markers, measures, the
// channel under the pointer, the links to the decoded-data views) and the
// legend menu (an element's visibility, an analog channel's scale, colour
// and display size). Each menu lives only while it is open.

#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include "features/annotations/manager.h"
#include "features/extended_channels/vac_manager.h"
#include "highlevel/workspace/overlay_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/controls/vel_hover_events.h"

#include <QActionGroup>
#include <QMenu>
#include <QtDebug>

#include <exception>

// Builds and opens the context menus of the trace area and of the legend. Both take what lies
// under the pointer from the _menu_ members, which must be filled in before the call, and connect
// their entries to slots of the view. Each begins with newContextMenu, which closes a menu that is
// still open, and both can add the submenu of display sizes for an analog channel. A menu is shown
// without blocking and deletes itself on closing, so the returned pointer is good only while it is
// open.
QMenu* WorkspacePainter::context_menu() const
{
    return _context_menu;
}

QMenu* WorkspacePainter::newContextMenu()
{
    if (_context_menu) {
        _context_menu->close();
    }
    // Parented to the view, so the view's style sheet styles it.
    auto* menu = new QMenu(QString(), this);
    // Closing the menu deletes it along with its submenus and actions, so nothing else has to free
    // it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The open menu holds the pointer: gone elsewhere meanwhile, it leaves
    // the view without a hover once the menu closes.
    connect(menu, &QMenu::aboutToHide, this, [this] { Vel_widgets::leaveUnlessPointed(*this); });
    _context_menu = menu;
    return menu;
}

void WorkspacePainter::addSizeMenu(QMenu* menu)
{
    QMenu* sizes = menu->addMenu(tr("Change display size"));
    // The group is a child of the submenu and goes with it. Being exclusive, it keeps at most one
    // size checked.
    auto* group = new QActionGroup(sizes);
    group->setExclusive(true);
    // Matches no entry, so nothing is checked when no analog channel is under the pointer.
    int current = -1;
    if (_workspace && _menu_vac != no_id) {
        current = _workspace->get_device()->get_vac_manager().get_size(static_cast<vac::unique_id>(_menu_vac));
    }
    const QString names[] = {tr("Min"), tr("Small"), tr("Medium"), tr("Big"), tr("Max")};
    for (int i = 0; i < 5; ++i) {
        QAction* action = sizes->addAction(names[i]);
        action->setCheckable(true);
        action->setData(i);
        // The stored size counts from 1 while the loop and the action's data count from 0. A size
        // of 3 checks "Medium", whose data is 2, and the slot has to allow for that difference.
        action->setChecked(i + 1 == current);
        group->addAction(action);
    }
    // One connection on the submenu serves all the sizes; the slot receives the chosen action and
    // can read its data.
    connect(sizes, &QMenu::triggered, this, &WorkspacePainter::onVacSizeChanged);
}

QMenu* WorkspacePainter::showTraceMenu(const QPoint& global)
{
    // Tested before a new menu is made, so without a workspace an already open menu stays as it is
    // and the caller gets null.
    if (!_workspace) {
        return nullptr;
    }
    Workspace_device* device = _workspace->get_device();
    Workspace_UI* ui = _workspace->get_ui();
    const bool editor_on = device->get_trs_editor().is_enabled();
    annotations::manager& notes = device->get_annotations();
    QMenu* menu = newContextMenu();
    auto add = [this, menu](const QString& text, void (WorkspacePainter::*slot)()) {
        QAction* action = menu->addAction(text);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };

    // These entries need a spot with neither a marker nor a measure. Measures are offered only
    // outside a bus, and the links to the data views only while the editor is off and no server is
    // connected.
    if (_menu_marker == -1 && _menu_measure == -1) {
        add(tr("Add a marker"), &WorkspacePainter::onMarkerAdd);
        if (_menu_bus == no_id) {
            add(tr("Add standard measure"), &WorkspacePainter::onMeasureAdd);
            add(tr("Add custom measure"), &WorkspacePainter::onMeasureAddCustom);
        }
        if (!editor_on && !_server_connected) {
            add(tr("Show in PacketView"), &WorkspacePainter::onShowInPV);
            add(tr("Show in RawView"), &WorkspacePainter::onShowInRV);
        }
    }

    if (_menu_marker != -1 && notes.get_markers().count() > 0) {
        // Stays false if the lookup throws, so a marker that has vanished gets no move or remove
        // entry while the rest of the menu still opens.
        bool ordinary = false;
        try {
            ordinary = notes.get_markers().get_marker(_menu_marker).type == annotations::marker_ordinary;
        } catch (const std::exception& error) {
            // The capture side replaced the marker meanwhile.
            qWarning() << "menu of a marker:" << error.what();
        }
        menu->addSeparator();
        // The trigger and log markers stay where the capture and the log put them.
        if (ordinary) {
            add(tr("Move marker"), &WorkspacePainter::onMarkerMove);
            add(tr("Remove marker"), &WorkspacePainter::onMarkerRemove);
        }
        add(tr("Remove all markers"), &WorkspacePainter::onMarkersRemove);
        menu->addSeparator();
        add(tr("Copy info to clipboard"), &WorkspacePainter::onMarkerClipboard);
        // The filters depend on the editor alone; unlike the plain links above, they stay
        // available while a server is connected.
        if (!editor_on) {
            menu->addSeparator();
            const QString after = tr("Show only data after this marker");
            const QString before = tr("Show only data before this marker");
            QMenu* packets = menu->addMenu(tr("PacketView filter"));
            connect(packets->addAction(after), &QAction::triggered, this,
                    &WorkspacePainter::onShowInPV_aftermarker);
            connect(packets->addAction(before), &QAction::triggered, this,
                    &WorkspacePainter::onShowInPV_beforemarker);
            QMenu* raw = menu->addMenu(tr("RawView filter"));
            connect(raw->addAction(after), &QAction::triggered, this, &WorkspacePainter::onShowInRV_aftermarker);
            connect(raw->addAction(before), &QAction::triggered, this,
                    &WorkspacePainter::onShowInRV_beforemarker);
        }
    }

    if (_menu_measure != -1) {
        menu->addSeparator();
        add(tr("Move measurement"), &WorkspacePainter::onMeasureMove);
        add(tr("Duplicate measurement"), &WorkspacePainter::onMeasureDuplicate);
        add(tr("Delete measurement"), &WorkspacePainter::onMeasureRemove);
        add(tr("Remove all measurements"), &WorkspacePainter::onMeasuresRemove);
        add(tr("Hide measurements on this channel"), &WorkspacePainter::onMeasureHide);
        menu->addSeparator();
        add(tr("Copy info to clipboard"), &WorkspacePainter::onMeasureClipboard);
        add(tr("Customize this measure"), &WorkspacePainter::onMeasureEdit);
        // The branch below runs only when no measure is under the pointer, because the entry that
        // hides measurements has already been added here. It offers either hiding or showing,
        // depending on whether the channel is expanded.
        menu->addSeparator();
    } else if (_menu_channel != no_id && _menu_bus == no_id &&
               ui->is_expandable_channel(static_cast<trs::ich>(_menu_channel))) {
        if (ui->is_expanded_channel(static_cast<trs::ich>(_menu_channel))) {
            add(tr("Hide measurements on this channel"), &WorkspacePainter::onMeasureHide);
        } else {
            add(tr("Show measurements on this channel"), &WorkspacePainter::onMeasureShow);
        }
    }

    // Hiding the others needs one clear element to keep, so a channel together with a bus does not
    // count, while an analog channel qualifies by itself.
    const bool lone_channel = _menu_channel != no_id && _menu_bus == no_id;
    const bool lone_bus = _menu_bus != no_id && _menu_channel == no_id;
    if (lone_channel || lone_bus || _menu_vac != no_id) {
        add(tr("Hide other channels"), &WorkspacePainter::onHideOther);
        if (_menu_vac != no_id) {
            addSizeMenu(menu);
        }
    }
    // The call returns at once, with the menu still open; the slots run later from the event loop.
    menu->popup(global);
    return menu;
}

QMenu* WorkspacePainter::showLegendMenu(const QPoint& global)
{
    if (!_workspace) {
        return nullptr;
    }
    QMenu* menu = newContextMenu();
    auto add = [this, menu](const QString& text, void (WorkspacePainter::*slot)()) {
        connect(menu->addAction(text), &QAction::triggered, this, slot);
    };
    const bool channel = _menu_channel != no_id;
    const bool bus = _menu_bus != no_id;
    // True when exactly one of the two is set. The analog entries need both to be unset, so with a
    // channel and a bus together neither branch adds anything.
    if ((channel && !bus) || (bus && !channel)) {
        add(tr("Hide other channels"), &WorkspacePainter::onHideOther);
    } else if (_menu_vac != no_id && !channel && !bus) {
        add(tr("Hide other channels"), &WorkspacePainter::onHideOther);
        menu->addSeparator();
        // Only the scale not in use is offered, so the entry works as a switch between the two.
        const bool log_scale =
            _workspace->get_device()->get_vac_manager().get_log_scale(static_cast<vac::unique_id>(_menu_vac));
        if (log_scale) {
            add(tr("Decimal scale"), &WorkspacePainter::onVacSetDecimalScale);
        } else {
            add(tr("Log scale"), &WorkspacePainter::onVacSetLogScale);
        }
        add(tr("Change color"), &WorkspacePainter::onVacChangeColor);
        addSizeMenu(menu);
    }
    menu->popup(global);
    return menu;
}
