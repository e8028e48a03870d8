// The view's smaller slots: theme and events, the welcome page and the
// control-server state, the label editor, the placements after a capture,
// centring the cursor position, the fit-to-region mode and the vertical zoom
// of virtual analog traces.

#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include "features/annotations/manager.h"
#include "features/extended_channels/vac_manager.h"
#include "features/trs/manager.h"
#include "highlevel/mainwindow/signalarea/vac_zoom.h"
#include "highlevel/mainwindow/signalarea/welcome_page.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/bubbles/vel_bubble_manager.h"
#include "vel_widgets/controls/vel_inplace_edit.h"
#include "vel_widgets/controls/vel_outside_text.h"
#include "vel_widgets/controls/vel_spinitem.h"
#include "vel_widgets/theme/vel_color.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>

#include <cmath>

bool WorkspacePainter::event(QEvent* event)
{
    if (event->type() == QEvent::Enter) {
        if (_bubbles)
            _bubbles->onOpacityBubblesNeed();
        // The pointer may come back without moving (a dialog over it
        // closed): its place comes with the entry.
        if (const auto* enter = dynamic_cast<const QEnterEvent*>(event))
            pointerEntered(enter->localPos());
    } else if (event->type() == QEvent::ShortcutOverride) {
        // The view's own keys come before the application's shortcuts.
        keyPressEvent(static_cast<QKeyEvent*>(event));
    }
    return QWidget::event(event);
}

void WorkspacePainter::themeChanged()
{
    using Vel_widgets::Vel_color;
    const QString sheet =
        QStringLiteral("QMenu{background-color: %1;color: %2;border: 1px solid %3;}"
                       "QMenu::item:selected{background-color: %4;color: %1;}"
                       "QMenu::item:disabled{background-color: %1;color: %3;}"
                       "QToolTip{background-color: %4;color: %5;border: 1px solid %3;}")
            .arg(Vel_color::getColor(0).name(), Vel_color::getColor(1).name(), Vel_color::getColor(3).name(),
                 Vel_color::getColor(2).name(), Vel_color::getColor(5).name());
    setStyleSheet(sheet);
    _spinner->updateColors();
    _rename_edit->updateColors();
    _welcome->themeChanged();
}

void WorkspacePainter::setLockedForExport(bool locked)
{
    if (locked == _locked_for_export)
        return;
    _locked_for_export = locked;
    // The last frame showed the other picture: the spinner, or the waveforms
    // before the export (a box the export's end opens would sit over it).
    update();
}

void WorkspacePainter::setFileBusy(bool busy)
{
    setLockedForExport(busy);
    // No clicks, drags or keys reach the workspace meanwhile.
    setEnabled(!busy);
    _welcome->setEnabled(!busy && !_server_connected);
    if (busy)
        _spinner->raise();
    update();
}

void WorkspacePainter::onServeurConnection(bool en)
{
    if (en != _server_connected) {
        // No new workspace from the page while a control client works.
        _welcome->setEnabled(!en);
        _server_connected = en;
    }
}

void WorkspacePainter::onDecItemRefresh(qulonglong /*id*/)
{
    update();
}

void WorkspacePainter::onVacAdded()
{
    if (_unlocked) {
        refresh();
    }
}

void WorkspacePainter::editLabel(const Element& element)
{
    if (!_workspace) {
        return;
    }
    Workspace_UI* ui = _workspace->get_ui();
    _rename_channel = _rename_bus = _rename_vac = no_id;
    QString label;
    if (element.is_vac()) {
        _rename_vac = element.get_id();
        label = ui->get_vac_label(static_cast<int>(element.get_id()));
    } else if (element.is_channel()) {
        _rename_channel = element.get_id();
        label = ui->get_ch_label(ui->index_of_channel(element.get_id()));
    } else if (element.is_bus() && ui->index_of_bus(element.get_id()) >= 0) {
        _rename_bus = element.get_id();
        label = ui->get_bus_name(ui->index_of_bus(element.get_id()));
    } else {
        return;
    }
    // Filling the editor is no rename: the ids are set after the text.
    const quint64 channel = _rename_channel;
    const quint64 bus = _rename_bus;
    const quint64 vac = _rename_vac;
    _rename_channel = _rename_bus = _rename_vac = no_id;
    // Of a label a file made long, the beginning a name shows: what the
    // editor holds becomes the label once edited.
    _rename_edit->setText(Vel_widgets::editableName(label));
    _rename_origin = label;
    _rename_channel = channel;
    _rename_bus = bus;
    _rename_vac = vac;
    _rename_edit->selectAll();
    // Over the label of the element's legend cell, where its row was last drawn.
    if (element.is_channel() && element.get_id() < _channel_rows.size() &&
        _channel_rows[element.get_id()].first >= 0) {
        const auto& [top, bottom] = _channel_rows[element.get_id()];
        const int middle = (top + bottom) / 2;
        _rename_edit->setGeometry(QRect(QPoint(21, middle - 8), QPoint(_geometry.legend_width, middle + 8)));
    }
    _rename_edit->show();
    _rename_edit->setFocus();
}

Vel_widgets::Vel_lineedit* WorkspacePainter::rename_editor() const
{
    return _rename_edit;
}

void WorkspacePainter::closeLabelEditor()
{
    // Hidden with the focus, the editor would pass it on to the next
    // control of the window (one in the dock, which scrolls to it).
    if (_rename_edit->hasFocus()) {
        setFocus(Qt::OtherFocusReason);
    }
    _rename_edit->hide();
    _rename_channel = _rename_bus = _rename_vac = no_id;
}

void WorkspacePainter::cancelLabelEdit()
{
    if (_rename_edit->isVisible()) {
        onRename(_rename_origin);
    }
    closeLabelEditor();
}

void WorkspacePainter::onRename(QString name)
{
    if (!_workspace) {
        return;
    }
    if (_rename_vac == no_id && _rename_channel == no_id && _rename_bus == no_id) {
        return;
    }
    // An analog trace's label is not kept by the file, and an emptied
    // channel label stays as it was: neither needs saving.
    Workspace_UI* ui = _workspace->get_ui();
    _workspace->change_display([this, ui, &name] {
        if (_rename_vac != no_id) {
            ui->set_vac_label(ui->index_of_vac(_rename_vac), name);
        } else if (_rename_channel != no_id) {
            ui->set_ch_name(ui->index_of_channel(_rename_channel), name);
        } else {
            ui->set_bus_name(ui->index_of_bus(_rename_bus), name);
        }
    });
    update();
}

void WorkspacePainter::setPressedElement(const Element& element, int grab_dy)
{
    _press_element = element;
    _drag_grab_dy = grab_dy;
    _drop_element = element;
    refresh();
}

void WorkspacePainter::setMode(int mode)
{
    _geometry.mode = mode;
    refresh();
}

qint64 WorkspacePainter::triggerMarkerSample() const
{
    // The trigger marker is the last one of its type in list order.
    qint64 sample = -1;
    for (const annotations::marker& marker :
         _workspace->get_device()->get_annotations().get_markers().get_positions()) {
        if (marker.type == annotations::marker_trigger) {
            sample = marker.sample;
        }
    }
    return sample;
}

void WorkspacePainter::centerOnTriggerMarker()
{
    if (!_workspace) {
        return;
    }
    const qint64 sample = triggerMarkerSample();
    if (sample < 0) {
        return;
    }
    updateGeometryInputs();
    _geometry.offset = static_cast<qint64>(-static_cast<double>(sample) * _geometry.scale) +
                       static_cast<qint64>(_geometry.trace_width() * 0.5);
}

void WorkspacePainter::fitTriggerToEnd()
{
    if (!_workspace) {
        return;
    }
    const qint64 sample = triggerMarkerSample();
    if (sample < 0) {
        return;
    }
    updateGeometryInputs();
    const qint64 lo = std::min(sample, _geometry.samples);
    const qint64 hi = std::max(sample, _geometry.samples);
    const double w = _geometry.trace_width();
    const double s = (w - 20) / static_cast<double>(hi - lo);
    // Equal ends give no finite scale and change nothing.
    if (std::isfinite(s) && w / 5.0 >= s) {
        _geometry.scale = s;
        _geometry.offset = 10 - static_cast<qint64>(static_cast<double>(lo) * s);
        refresh();
    }
}

void WorkspacePainter::applyGoToTrigger(WaveformsSet& set)
{
    const bool go_to_trigger = set.capture_flag;
    set.capture_flag = false;
    if (!go_to_trigger) {
        return;
    }
    const TriggerSet trigger = _workspace->get_device()->get_trigger_set(0);
    if (trigger.center_on_trigger) {
        centerOnTriggerMarker();
    } else if (trigger.fit_from_trigger) {
        fitTriggerToEnd();
    }
}

void WorkspacePainter::onCenterPos()
{
    keepFollowed();
    _geometry.mode = 0;
    const qint64 x = _geometry.legend_width + _geometry.trace_width() / 2;
    _cursor_sample = x_to_sample(x);
    _cursor_sample_f = x_to_sample_f(x);
    refresh();
}

void WorkspacePainter::onFitToRegion()
{
    if (!_workspace) {
        return;
    }
    updateGeometryInputs();
    const int mode = _geometry.mode;
    if (_geometry.samples < 1 || (mode >= 7 && mode <= 10)) {
        return;
    }
    _workspace->set_modified(true);
    // A marker or block following the pointer stays where it stands.
    keepFollowed();
    _geometry.mode = 9;
    refresh();
}

void WorkspacePainter::vacZoom(qulonglong id, int direction)
{
    if (!_workspace) {
        return;
    }
    vac::manager& analog = _workspace->get_device()->get_vac_manager();
    if (analog.index_of(static_cast<vac::unique_id>(id)) < 0) {
        return;
    }
    Workspace_UI* ui = _workspace->get_ui();
    const auto key = static_cast<vac::unique_id>(id);
    vac_view view{1.0, 0.0};
    if (direction != 0) {
        double lo = analog.get_min(key);
        double hi = analog.get_max(key);
        if (analog.get_log_scale(key)) {
            lo = std::log10(lo);
            hi = std::log10(hi);
        }
        const bool alt = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
        view = vac_zoom(direction > 0, alt ? 1.2 : 2.0,
                        vac_view{ui->get_vac_scale(key), ui->get_vac_offset(key)}, lo, hi);
    }
    ui->set_vac_scale(key, view.scale);
    ui->set_vac_offset(key, view.offset);
    refresh();
}

void WorkspacePainter::vacZoomIn(qulonglong id)
{
    vacZoom(id, 1);
}

void WorkspacePainter::vacZoomOut(qulonglong id)
{
    vacZoom(id, -1);
}

void WorkspacePainter::vacZoomReset(qulonglong id)
{
    vacZoom(id, 0);
}
