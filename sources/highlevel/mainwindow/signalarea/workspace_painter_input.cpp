// Pointer and keyboard handling of the view: the drag-scroll, the presses
// that act on what the last paint found under the pointer, the releases that
// complete drags, the wheel, the double click on a decoded item and the keys.

#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include "features/extended_channels/vac_manager.h"
#include "features/trs/manager.h"
#include "global/app_settings.h"
#include "global/textformat/textformat.h"
#include "highlevel/workspace/overlay_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/controls/vel_inplace_edit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int input_mode_legend_drag = 1;
constexpr int input_mode_vac_resize = 2;
constexpr int input_mode_shot_first = 7;
constexpr int input_mode_shot_second = 8;
constexpr int input_mode_fit_first = 9;
constexpr int input_mode_fit_second = 10;
constexpr int input_mode_stroke = 13;
constexpr int input_mode_move_transition = 14;
constexpr quint32 input_no_transition = 0xffffffffu;

// Modes in which a press belongs to a marker, a time block or a fit region,
// never to the overlay editor.
bool input_mode_blocks_editor(int mode)
{
    return (mode >= 3 && mode <= 6) || mode == input_mode_fit_first || mode == input_mode_fit_second;
}

bool input_mode_blocks_drag_scroll(int mode)
{
    return (mode >= input_mode_shot_first && mode <= input_mode_fit_second) || mode == input_mode_stroke ||
           mode == input_mode_move_transition;
}

} // namespace

bool WorkspacePainter::acceptsPresses() const
{
    // Presses are ignored while the workspace is busy, also while it waits
    // for a next trigger (status 6), though the view is drawn then.
    switch (statusCode()) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 14:
        return true;
    default:
        return false;
    }
}

void WorkspacePainter::mouseMoveEvent(QMouseEvent* event)
{
    _mouse_x = static_cast<int>(ViewGeometry::round_half_up(event->localPos().x()));
    _mouse_y = static_cast<int>(ViewGeometry::round_half_up(event->localPos().y()));
    if (_unlocked && _workspace) {
        update();
        _cursor_sample = x_to_sample(_mouse_x);
        _cursor_sample_f = x_to_sample_f(_mouse_x);
        dragScroll(event);
    }
    _drag_x = _mouse_x;
    _drag_y = _mouse_y;
    _pointer_inside = true;
    _pointer_time = pointerTimeText(_cursor_sample);
    emit cursorTime(_pointer_time);
    if (_unlocked) {
        refresh();
    }
}

void WorkspacePainter::dragScroll(QMouseEvent* event)
{
    const Qt::MouseButtons buttons = event->buttons();
    if ((buttons != Qt::LeftButton && buttons != Qt::MiddleButton) || _press_element.get_id() != no_id ||
        _nav_hover != 0 || _nav_drag != 0 || _analog_hover != 0 || _analog_drag != 0 ||
        input_mode_blocks_drag_scroll(_geometry.mode) || _geometry.move_anim == ViewGeometry::move_row_up ||
        _geometry.move_anim == ViewGeometry::move_row_down || _rename_edit->isVisible()) {
        return;
    }
    const qint64 offset = _geometry.offset;
    const qint64 v_offset = _geometry.v_offset;
    _geometry.offset += _mouse_x - _drag_x;
    const qint64 v_limit = std::max(0, _rows.content_height - _rows.rows_height);
    _geometry.v_offset = std::clamp<qint64>(_geometry.v_offset - (_mouse_y - _drag_y), 0, v_limit);
    updateGeometryInputs();
    _geometry.move(ViewGeometry::move_after_drag, 120);
    // A press runs through here without a move: the view, which the file
    // keeps, stays where it was.
    if (_geometry.offset != offset || _geometry.v_offset != v_offset) {
        _workspace->set_modified(true);
    }
}

QString WorkspacePainter::pointerTimeText(qint64 sample) const
{
    if (!_workspace || sample < 0) {
        return QString();
    }
    if (externalClock()) {
        return TextFormat::formatSamples(sample, -1);
    }
    return TextFormat::formatSamplesTime(
        sample, _workspace->get_device()->get_trs_manager().get_sampling_period(), 'f', -1);
}

void WorkspacePainter::leaveEvent(QEvent* event)
{
    // Gone to another part of the window, or taken by a dialog or a popup:
    // the pointer lies over nothing of the view until it comes back, and the
    // next paint shows no hover and sends an empty read-out.
    _pointer_inside = false;
    _mouse_x = _mouse_y = pointer_nowhere;
    _pointer_time.clear();
    emit cursorTime(QString());
    update();
    QWidget::leaveEvent(event);
}

void WorkspacePainter::pointerEntered(const QPointF& at)
{
    _pointer_inside = true;
    // An entry whose place the window system did not give lies nowhere
    // until the first move.
    if (!QRectF(rect()).contains(at))
        return;
    _mouse_x = static_cast<int>(ViewGeometry::round_half_up(at.x()));
    _mouse_y = static_cast<int>(ViewGeometry::round_half_up(at.y()));
    _drag_x = _mouse_x;
    _drag_y = _mouse_y;
    if (_unlocked && _workspace) {
        _cursor_sample = x_to_sample(_mouse_x);
        _cursor_sample_f = x_to_sample_f(_mouse_x);
    }
    update();
}

void WorkspacePainter::mousePressEvent(QMouseEvent* event)
{
    // The hover state of the paint must describe the pressed position.
    _mouse_x = static_cast<int>(ViewGeometry::round_half_up(event->localPos().x()));
    _mouse_y = static_cast<int>(ViewGeometry::round_half_up(event->localPos().y()));
    _cursor_sample = x_to_sample(_mouse_x);
    _cursor_sample_f = x_to_sample_f(_mouse_x);
    // A press with no move before it (the pointer came back while a dialog
    // closed) is over the view all the same.
    _pointer_inside = true;
    repaint();
    event->accept();
    if (!_workspace || !_unlocked || !acceptsPresses()) {
        return;
    }
    _press_x = _mouse_x;
    _press_y = _mouse_y;
    // A press alone never scrolls, even without a move before it (a tap).
    _drag_x = _mouse_x;
    _drag_y = _mouse_y;
    mouseMoveEvent(event);
    const Qt::MouseButtons buttons = event->buttons();
    if (buttons == Qt::LeftButton) {
        leftPress(event);
    } else if (buttons == Qt::RightButton) {
        rightPress(event);
    } else {
        refresh();
    }
}

void WorkspacePainter::leftPress(QMouseEvent* /*event*/)
{
    // A press on a navigation bar is the bar's alone: the rows' scroll bar
    // lies over the right end of the rows, where a row's jump-to-next-edge
    // arrow would otherwise move the view sideways.
    if (_nav_hover == nav_over_bar || _nav_hover == nav_over_vertical) {
        _nav_drag = _nav_hover == nav_over_bar ? nav_drag_bar : nav_drag_vertical;
        refresh();
        return;
    }
    Workspace_device* device = _workspace->get_device();
    Overlay_manager& editor = device->get_trs_editor();
    const qint64 n = device->get_trs_manager().get_available_samples();
    const int mode = _geometry.mode;
    const bool editor_on = editor.is_enabled();

    // 1-2. The signal overlay editor: a stroke or a transition move starts.
    if (editor_on && editor.get_tool() == Overlay_manager::tool_edit && _hover_zone != hover_arrow_left &&
        _hover_zone != hover_arrow_right && !input_mode_blocks_editor(mode)) {
        const qint64 start =
            editor.get_grid().snap_to_grid && _edit_snap != -1 ? _edit_snap : _cursor_sample;
        if (_hover_bus == no_id && _hover_channel != no_id && (_hover_zone & hover_legend_cell) == 0 &&
            _cursor_sample >= 0 && _cursor_sample <= n) {
            _geometry.mode = input_mode_stroke;
            _edit_channel = _hover_channel;
            _edit_start = std::max<qint64>(0, start);
            return;
        }
        _edit_channel = no_id;
    }
    if (editor_on && editor.get_tool() == Overlay_manager::tool_move && !input_mode_blocks_editor(mode) &&
        _edit_slot != no_id && _edit_transition != input_no_transition && _hover_zone == hover_overlay_handle) {
        _geometry.mode = input_mode_move_transition;
    }

    // 3. The legend column.
    legendPress();

    // 4. The handles of an analog row.
    if (_analog_hover == 16) {
        _analog_drag = 2;
        _vac_scroll_id = static_cast<qint64>(_hover_vac);
    } else if (_analog_hover == 32) {
        _vac_scroll_id = static_cast<qint64>(_hover_vac);
        onVacMoveDown();
    } else if (_analog_hover == 8) {
        _vac_scroll_id = static_cast<qint64>(_hover_vac);
        onVacMoveUp();
    }

    // 5. By the interaction mode.
    switch (_geometry.mode) {
    case 0:
        // A click on a marker picks it up.
        if (_hover_marker != -1) {
            _menu_marker = _hover_marker;
            onMarkerMove();
        }
        break;
    case mode_new_marker:
    case mode_move_marker:
    case mode_place_measure:
    case mode_move_measure:
        annotationPress();
        break;
    case input_mode_shot_first:
    case input_mode_fit_first:
        _region_start_x = _mouse_x;
        _region_start_y = _mouse_y;
        _geometry.mode = _geometry.mode == input_mode_shot_first ? input_mode_shot_second : input_mode_fit_second;
        break;
    case input_mode_shot_second:
        _geometry.mode = 0;
        screenshot(QPoint(_region_start_x, _region_start_y), QPoint(_mouse_x, _mouse_y));
        break;
    case input_mode_fit_second:
        _geometry.mode = 0;
        onFitBetween(x_to_sample(_mouse_x), x_to_sample(_region_start_x));
        break;
    default:
        break;
    }

    // 6. The edge arrows and the view buttons.
    const bool channel_row = _hover_channel != no_id && _hover_bus == no_id && _hover_channel < _iterators.size();
    if (_hover_zone == hover_arrow_left && channel_row) {
        trs::iterator& cursor = _iterators[_hover_channel];
        cursor.reset(_first_sample, _geometry.scale, 0);
        onMoveToBegin(cursor.previous().sample);
    } else if (_hover_zone == hover_arrow_right && channel_row) {
        trs::iterator& cursor = _iterators[_hover_channel];
        cursor.reset(_last_sample, _geometry.scale, 0);
        onMoveToEnd(cursor.next().sample);
    } else if (_geometry.mode != input_mode_fit_first && _geometry.mode != input_mode_fit_second) {
        switch (_hover_zone) {
        case hover_zoom_in:
            onZoomIn();
            break;
        case hover_fit:
            onFitToScreen();
            break;
        case hover_zoom_out:
            onZoomOut();
            break;
        case hover_fit_region:
            onFitToRegion();
            break;
        default:
            break;
        }
    }

    // 7. The navigation bars: the thumb follows the pointer (drawn by their pass).
    if (_nav_hover == 2) {
        _nav_drag = 1;
    } else if (_nav_hover == 16) {
        _nav_drag = 2;
    }
    refresh();
}

void WorkspacePainter::legendPress()
{
    Workspace_UI* ui = _workspace->get_ui();
    auto grab = [this] {
        keepFollowed();
        _press_element = _hover_element;
        _drop_element = _press_element;
        _geometry.mode = input_mode_legend_drag;
    };
    if (_hover_zone == hover_legend_label) {
        _rename_channel = _hover_channel;
        _rename_bus = _hover_bus;
        _rename_vac = _hover_vac;
        const bool bus_exists = _hover_bus != no_id && ui->index_of_bus(_hover_bus) >= 0;
        if (_hover_vac != no_id && _analog_hover == 0) {
            editLabel(Element(_hover_vac, Element::vac));
        } else if (_hover_channel != no_id && _hover_bus == no_id) {
            editLabel(Element(_hover_channel, Element::channel));
        } else if (_hover_bus != no_id && _hover_channel == no_id && bus_exists) {
            editLabel(Element(_hover_bus, Element::bus));
        } else if (_hover_channel != no_id && bus_exists && _press_element.get_id() == no_id) {
            // The label of a bus's channel row grabs the bus at once.
            grab();
            _rename_edit->hide();
        }
        return;
    }
    _rename_edit->hide();
    _rename_channel = _rename_bus = _rename_vac = no_id;
    if ((_hover_zone & hover_legend_cell) == 0) {
        return;
    }
    switch (_hover_zone) {
    case hover_legend_cell:
        if (_hover_element.get_id() != no_id && _press_element.get_id() == no_id &&
            _hover_bus_channel == no_id && _analog_hover == 0 && _analog_drag == 0) {
            grab();
        }
        break;
    case hover_legend_hide:
    case hover_hidden_tile:
        if (_hover_bus_channel == no_id) {
            Element element = _hover_element;
            const bool shown = _hover_zone == hover_hidden_tile;
            _workspace->change_display([ui, &element, shown] { ui->set_element_visible(element, shown); });
            buildMinimap();
        }
        break;
    case hover_reset_order:
        _workspace->change_display([ui] { ui->reset_elements_order(); });
        refresh();
        break;
    case hover_hidden_button:
        _hidden_list_open = !_hidden_list_open;
        break;
    case 45:
        vacZoomIn(_hover_vac);
        break;
    case 46:
        vacZoomReset(_hover_vac);
        break;
    case 47:
        vacZoomOut(_hover_vac);
        break;
    case 48:
        if (_hover_element.get_id() != no_id && _vac_resize_id == no_id && _analog_hover == 0 &&
            _analog_drag == 0) {
            keepFollowed();
            _vac_resize_id = _hover_element.get_id();
            _vac_resize_size = _workspace->get_device()->get_vac_manager().get_size(
                static_cast<vac::unique_id>(_vac_resize_id));
            _geometry.mode = input_mode_vac_resize;
        }
        break;
    default:
        break;
    }
}

void WorkspacePainter::rightPress(QMouseEvent* event)
{
    mouseMoveEvent(event);
    _menu_channel = _hover_channel;
    _menu_bus = _hover_bus;
    _menu_vac = _hover_vac;
    _menu_marker = _hover_marker;
    _menu_measure = _hover_measure;
    if (_workspace->get_device()->get_trs_editor().is_enabled()) {
        return;
    }
    const qint64 n = _workspace->get_device()->get_trs_manager().get_available_samples();
    if (_mouse_x >= _geometry.legend_width && n >= 1) {
        showTraceMenu(event->globalPos());
    } else if ((_hover_zone & hover_legend_cell) != 0) {
        showLegendMenu(event->globalPos());
    } else {
        refresh();
    }
}

void WorkspacePainter::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (_press_element.get_id() != no_id) {
        if (_workspace) {
            const Element moved = _press_element;
            const Element target = _drop_element;
            Workspace_UI* ui = _workspace->get_ui();
            // A row dropped where it was, or an analog row moved among the
            // channels, leaves the order the file keeps.
            _workspace->change_display([ui, &moved, &target] { ui->move_element(moved, target); });
        }
        _press_element = Element();
        _drop_element = Element();
        _geometry.mode = 0;
    } else if (_geometry.mode == input_mode_vac_resize) {
        if (_workspace && _vac_resize_id != no_id) {
            vac::manager& analog = _workspace->get_device()->get_vac_manager();
            const auto id = static_cast<vac::unique_id>(_vac_resize_id);
            if (analog.index_of(id) >= 0) {
                analog.set_size(id, _vac_resize_size);
            }
        }
        _vac_resize_id = no_id;
        _vac_resize_size = -1;
        _geometry.mode = 0;
    } else if (_geometry.mode == input_mode_stroke || _geometry.mode == input_mode_move_transition) {
        editorRelease(event->modifiers().testFlag(Qt::ControlModifier));
    }
    _nav_drag = 0;
    _analog_drag = 0;
    _vac_scroll_id = -1;
    _vac_scroll_dy = 0;
    refresh();
}

void WorkspacePainter::editorRelease(bool move_following)
{
    const int mode = _geometry.mode;
    _geometry.mode = 0;
    if (!_workspace) {
        return;
    }
    Workspace_device* device = _workspace->get_device();
    Overlay_manager& editor = device->get_trs_editor();
    const qint64 n = device->get_trs_manager().get_available_samples();
    qint64 end = editor.get_grid().snap_to_grid && _edit_snap != -1 ? _edit_snap : _cursor_sample;
    const std::vector<Overlay_manager::editor_ptr> slots_list = editor.get_editors();
    if (mode == input_mode_stroke) {
        if (_edit_channel == no_id || _edit_channel >= slots_list.size() || !slots_list[_edit_channel]) {
            return;
        }
        end = std::clamp<qint64>(end, 0, n);
        _edit_end = std::max(_edit_start, end);
        _edit_start = std::min(_edit_start, end);
        if (_edit_end - _edit_start > 0) {
            slots_list[_edit_channel]->set_level(
                trs::editor::ovtrs{_edit_start, static_cast<std::uint8_t>(_edit_level ? 1 : 0)},
                _edit_end - _edit_start);
            emit overlaysUpdated();
        }
        return;
    }
    if (_edit_slot < slots_list.size() && slots_list[_edit_slot] && _edit_transition != input_no_transition) {
        slots_list[_edit_slot]->move_transition(_edit_transition, end, true, move_following);
        emit overlaysUpdated();
    }
}

void WorkspacePainter::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!_workspace || !_hover_dec_item_data || event->button() != Qt::LeftButton) {
        return;
    }
    if (_workspace->get_ui()->get_layout_set().splitter_page == ws_splitter_page_t::hex) {
        return;
    }
    const double period = _workspace->get_device()->get_trs_manager().get_sampling_period();
    emit decItemClicked(timeSpanFilter(static_cast<double>(_hover_dec_item_data->start) * period,
                                       static_cast<double>(_hover_dec_item_data->end) * period));
}

void WorkspacePainter::wheelEvent(QWheelEvent* event)
{
    const bool alt = event->modifiers().testFlag(Qt::AltModifier);
    // With Alt held, Qt delivers a vertical notch as a horizontal one.
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 || !alt ? angle.y() : angle.x();
    if (delta == 0 || _geometry.mode == input_mode_fit_second || !_unlocked || !_workspace) {
        return;
    }
    event->accept();
    _workspace->set_modified(true);
    updateGeometryInputs();
    _geometry.alt = alt;
    const qint64 x = std::max<qint64>(_geometry.legend_width, static_cast<qint64>(event->position().x()));
    const AppSettings* settings = AppSettings::global();
    const bool wheel_scrolls = settings && settings->getZelvaroSet().enable_wheel_zoom;
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    if (_analog_hover != 0 && _hover_vac != no_id) {
        // Over an analog row the wheel scrolls its values, or zooms them with Ctrl.
        if (wheel_scrolls && ctrl) {
            delta > 0 ? vacZoomIn(_hover_vac) : vacZoomOut(_hover_vac);
        } else {
            _vac_scroll_id = static_cast<qint64>(_hover_vac);
            delta > 0 ? onVacMoveUp() : onVacMoveDown();
        }
        return;
    }
    if (wheel_scrolls && !ctrl) {
        _geometry.move(delta > 0 ? ViewGeometry::move_page_earlier : ViewGeometry::move_page_later, delta);
    } else {
        _geometry.zoom(delta > 0 ? ViewGeometry::zoom_in : ViewGeometry::zoom_out, x, delta);
    }
}

void WorkspacePainter::keyPressEvent(QKeyEvent* event)
{
    // A keystroke reaches the view first as a shortcut override, then as the
    // key press itself. The view's keys come before the application's
    // shortcuts: it acts at the override and accepts it, so that no shortcut
    // on the same key acts too, and takes the press that follows without
    // acting again (until the key's release).
    const bool override = event->type() == QEvent::ShortcutOverride;
    if (_key_done != 0 && _key_done == event->key()) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        // Esc is the view's while a placement is under way; otherwise a
        // shortcut on it (the window's Stop) keeps it.
        if (override && _geometry.mode == 0) {
            return;
        }
        onCancel();
        break;
    case Qt::Key_Left:
        onMoveLeft();
        break;
    case Qt::Key_Right:
        onMoveRight();
        break;
    case Qt::Key_Up:
        onMoveUp();
        break;
    case Qt::Key_Down:
        onMoveDown();
        break;
    case Qt::Key_F2:
        onFitToScreen();
        break;
    case Qt::Key_F12:
        screenshot(QPoint(0, 0), QPoint(width() - 1, height() - 1));
        break;
    case Qt::Key_ZoomIn:
        onZoomIn();
        break;
    case Qt::Key_ZoomOut:
        onZoomOut();
        break;
    default:
        if (!override) {
            QWidget::keyPressEvent(event);
        }
        return;
    }
    _key_done = event->key();
    event->accept();
}

void WorkspacePainter::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == _key_done) {
        _key_done = 0;
    }
    QWidget::keyReleaseEvent(event);
}
