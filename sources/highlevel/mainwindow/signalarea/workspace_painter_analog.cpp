/*
 * Turns menu choices and scroll steps for a virtual analog row into changes of its scale kind,
 * colour, display size and scroll offset. Offsets are stored in units of the scale in use, plain
 * values for decimal and decades for log, so vacRange supplies the span for the scrolling here and
 * for the legend's scroll bar. The scroll slots act on _vac_scroll_id and use it up, while the
 * menu slots need _menu_vac to be set before they run.
 */
#include "highlevel/mainwindow/signalarea/workspace_painter.h"

// Slots of the virtual analog channel rows: scale, colour, display size and
// vertical scrolling of the channel under the menu or the pointer.

#include "features/extended_channels/vac_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QAction>
#include <QColorDialog>

#include <algorithm>
#include <cmath>

// Fails for a log scale whose minimum is zero or negative, where log10 gives no finite value, and
// leaves range untouched. A channel from 0.01 to 100 spans 99.99 on a decimal scale and 4 decades
// on a log one.
bool WorkspacePainter::vacRange(quint64 id, double& range) const
{
    vac::manager& analog = _workspace->get_device()->get_vac_manager();
    const auto key = static_cast<vac::unique_id>(id);
    const double min = analog.get_min(key);
    const double max = analog.get_max(key);
    if (!analog.get_log_scale(key)) {
        range = max - min;
        return true;
    }
    if (min <= 0) {
        return false;
    }
    range = std::log10(max) - std::log10(min);
    return true;
}

void WorkspacePainter::vacMove(double direction)
{
    const qint64 id = _vac_scroll_id;
    // Cleared ahead of the early returns, so a failed move also ends the scroll; the legend's
    // scroll bar tests the pointer against its track just while this is -1.
    _vac_scroll_id = -1;
    if (!_workspace || id < 0) {
        return;
    }
    vac::manager& analog = _workspace->get_device()->get_vac_manager();
    const auto key = static_cast<vac::unique_id>(id);
    double range = 0;
    if (analog.index_of(key) < 0 || !vacRange(static_cast<quint64>(id), range)) {
        return;
    }
    Workspace_UI* ui = _workspace->get_ui();
    const double scale = ui->get_vac_scale(key);
    // One visible window, or a tenth of it with Alt.
    const double step = keyboardModifiers().testFlag(Qt::AltModifier) ? 0.1 : 1.0;
    // With range 10 and scale 4 the window is 2.5 and the limit 7.5, so a full step up from 6
    // stops at 7.5 instead of 8.5. The max keeps the bounds of the clamp in order when the scale
    // is below 1.
    const double limit = std::max(0.0, range - range / scale);
    const double offset = ui->get_vac_offset(key) + direction * step * range / scale;
    ui->set_vac_offset(key, std::clamp(offset, 0.0, limit));
    if (_unlocked) {
        refresh();
    }
}

void WorkspacePainter::onVacMoveUp()
{
    vacMove(1);
}

void WorkspacePainter::onVacMoveDown()
{
    vacMove(-1);
}

void WorkspacePainter::vacSetScale(bool log_scale)
{
    if (!_workspace || _menu_vac == no_id) {
        return;
    }
    vac::manager& analog = _workspace->get_device()->get_vac_manager();
    const auto key = static_cast<vac::unique_id>(_menu_vac);
    // Picking the scale kind already in use has to stop here, because the conversion below takes
    // the stored offset to be in the other kind's units.
    if (analog.index_of(key) < 0 || analog.get_log_scale(key) == log_scale) {
        return;
    }
    Workspace_UI* ui = _workspace->get_ui();
    const double min = analog.get_min(key);
    const double max = analog.get_max(key);
    const double scale = ui->get_vac_scale(key);
    // The scroll limits of both scales; the thumb keeps its relative place.
    const double decimal_limit = (max - min) - (max - min) / scale;
    // Stays 0, the bottom of the range, if the channel is not zoomed in or its minimum has no
    // logarithm.
    double offset = 0;
    if (min > 0 && scale > 1) {
        const double decades = std::log10(max) - std::log10(min);
        const double log_limit = decades - decades / scale;
        const double from = log_scale ? decimal_limit : log_limit;
        const double to = log_scale ? log_limit : decimal_limit;
        if (from > 0) {
            // From 1 to 1000 at scale 2 the limits are 499.5 and 1.5 decades, so a decimal offset
            // of 333 becomes 1.0.
            offset = to * ui->get_vac_offset(key) / from;
        }
    }
    ui->set_vac_offset(key, offset);
    analog.set_log_scale(key, log_scale);
    refresh();
}

void WorkspacePainter::onVacSetLogScale()
{
    vacSetScale(true);
}

void WorkspacePainter::onVacSetDecimalScale()
{
    vacSetScale(false);
}

void WorkspacePainter::onVacChangeColor()
{
    if (!_workspace || _menu_vac == no_id) {
        return;
    }
    vac::manager& analog = _workspace->get_device()->get_vac_manager();
    const auto key = static_cast<vac::unique_id>(_menu_vac);
    const QColor old = analog.index_of(key) >= 0 ? analog.get_color(key) : QColor(Qt::gray);
    QColorDialog dialog(old, this);
    // A cancelled dialog keeps the old colour.
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const QColor chosen = dialog.currentColor();
    if (chosen.isValid() && chosen != old) {
        analog.set_color(key, chosen);
        refresh();
    }
}

void WorkspacePainter::onVacSizeChanged(QAction* action)
{
    if (!_workspace || !action || _menu_vac == no_id) {
        return;
    }
    const int n = action->data().toInt();
    // The action carries 0 to 4, stored as sizes 1 to 5, the same span the legend's size grip
    // allows.
    if (n >= 0 && n < 5) {
        _workspace->get_device()->get_vac_manager().set_size(static_cast<vac::unique_id>(_menu_vac), n + 1);
        refresh();
    }
}
