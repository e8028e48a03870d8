// Legend pass: the column at the left of the rows with a cell per channel
// (colour bar, rotated default name, hide button, label and the family's
// header line) and the corner buttons with the list of hidden elements.

#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include "features/trs/manager.h"
#include "highlevel/mainwindow/signalarea/channel_header.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_colors.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/kt/kt_config.h"
#include "hw/pe6/config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"
#include "vel_widgets/controls/vel_inplace_edit.h"
#include "vel_widgets/controls/vel_outside_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QtDebug>

#include <algorithm>

// Draws the legend column and, in the same pass, finds what lies under the pointer: each painter
// that finds the pointer in its area writes the shared hover fields, which the mouse presses read
// later. Control runs from the background to the element cells and then to the corner, and later
// drawing overwrites the hover zone of earlier drawing, so the order of painting is also the order
// of precedence. A cell takes its place from the shared row fields, which are set for one element
// at a time. Texts of unknown length are cut to their room by fittedText.
QSize WorkspacePainter::hiddenListSize(int hidden)
{
    // The tiles stand ten to a row in steps of 30 pixels, so the width stops growing at ten and
    // the height grows by rows: 3 elements give 99 x 40, 10 give 309 x 40 and 11 give 309 x 70.
    // The count must be at least 1; the caller returns earlier when nothing is hidden.
    return QSize(hidden >= 10 ? 309 : 30 * hidden + 9, 30 * ((hidden - 1) / 10 + 1) + 10);
}

// The background covers the full height, while the cells are clipped to the band between the top
// 50 pixels and the bottom strip. The corner comes last because its list may lie over cells and
// must win the hover zone from them.
void WorkspacePainter::paintLegendArea(QPainter& painter)
{
    const int w = width();
    const int h = height();
    painter.setClipRect(QRect(0, 0, w, h));
    // A QRect built from two points includes both of them, hence the -1: a legend 130 wide fills
    // the columns 0 to 129, and the fade takes 130 to 134.
    painter.fillRect(QRect(QPoint(0, 0), QPoint(_geometry.legend_width - 1, h - 1)), _bg_color);
    // A 5-pixel fade from the legend into the traces.
    _gradient = QLinearGradient(QPointF(_geometry.legend_width, h), QPointF(_geometry.legend_width + 5, h));
    _gradient.setColorAt(0, _bg_color);
    _gradient.setColorAt(1, Qt::transparent);
    _gradient.setSpread(QGradient::PadSpread);
    painter.fillRect(QRect(QPoint(_geometry.legend_width, 0), QPoint(_geometry.legend_width + 4, h - 1)),
                     _gradient);
    painter.setClipRect(QRect(QPoint(0, 50), QPoint(_geometry.legend_width, h - _rows.bottom_height)));
    paintElementsLegend(painter);
    paintLegendCorner(painter);
}

// Paints the visible elements in the order of the UI's list and holds back the pressed one for the
// end.
void WorkspacePainter::paintElementsLegend(QPainter& painter)
{
    const bool pressed = _press_element.get_id() != no_id;
    // The grab offset is cleared only while nothing is pressed; the hovered channel cell then
    // measures it anew. During a drag neither place touches it, so it keeps the value from the
    // last paint before the grab.
    if (!pressed) {
        _drag_grab_dy = 0;
    }
    const QList<Element> elements = _workspace->get_ui()->get_elements();
    for (const Element& element : elements) {
        if (element.is_visible() && element != _press_element) {
            paintElementLegend(element, painter);
        }
    }
    // A dragged cell lies over the others.
    if (pressed) {
        // Being last, a dragged channel's cell also has the last word on the hover fields when the
        // pointer is in it.
        paintElementLegend(_press_element, painter);
    }
}

// Settles the row of one element and hands it to the painter of its kind. An element that is
// neither a channel nor an analog row gets no cell here.
void WorkspacePainter::paintElementLegend(const Element& element, QPainter& painter)
{
    if (!placeElementRow(element)) {
        return;
    }
    if (element.get_id() == no_id) {
        return;
    }
    if (element.is_channel()) {
        paintChannelLegend(element, element.get_id(), painter, no_id, -1);
    } else if (element.is_vac()) {
        // An analog row may be several traces high, and the placed row counts as the first of
        // them: with a size of 3 and a trace height of 40 the bottom moves down by 80, with a size
        // of 1 it stays.
        _row_bottom += (vacDisplaySize(element.get_id()) - 1) * _rows.trace_height;
        paintAnalogLegend(element, element.get_id(), painter);
    }
}

// Draws one channel cell from the shared row fields and hit-tests it from the general to the
// particular: first the cell, then the hide button, then the label, each overwriting the zone set
// before it. The row must have been placed just before the call.
void WorkspacePainter::paintChannelLegend(const Element& element, quint64 channel, QPainter& painter,
                                          quint64 bus, qint8 /*index*/)
{
    if (channel == no_id) {
        return;
    }
    Workspace_UI* ui = _workspace->get_ui();
    const auto ch = static_cast<trs::ich>(channel);
    // A pair has one cell, drawn for the channel that is named as its own partner; the other
    // channel of the pair stops here.
    if (ui->is_paired_channel(ch) && ui->get_paired_channel(ch) != ch) {
        return;
    }
    // The cell reaches 3 pixels beyond the row at both ends, so a row from 100 to 140 gives a cell
    // from 97 to 143 with its middle at 120. The widened values go back into the shared fields, so
    // a second call without a new placement would widen them again.
    const int top = _row_top - 3;
    const int bottom = _row_bottom + 3;
    _row_top = top;
    _row_bottom = bottom;
    // A cell wholly outside the clipped band is skipped before its hit test, so it can't take the
    // hover. The limits match the inclusive clip: with a height of 600 and a bottom strip of 40, a
    // top of 560 is still drawn and 561 is not.
    if (bottom < 50 || top > height() - _rows.bottom_height) {
        return;
    }
    _row_middle = (top + bottom) / 2;
    Workspace_colors* colors = _workspace->get_colors();
    _element_color = colors->get_channel_color(ch);
    const int lw = _geometry.legend_width;
    const QPoint mouse(_mouse_x, _mouse_y);

    // The cell starts at 21, right of the colour bar at 5 to 17, so the pointer over the bar does
    // not hover the cell.
    const QRect cell(QPoint(21, top), QPoint(lw, bottom));
    QColor fill = mixColors(_accent_color, _bg_color, 1, 4, 255);
    if (cell.contains(mouse)) {
        _hover_element = element;
        _hover_channel = channel;
        _hover_bus = bus;
        _hover_zone = hover_legend_cell;
        // The distance from the cell's top to the pointer is frozen once a cell is grabbed: a top
        // of 97 and a pointer at 110 keep 13 for the whole drag.
        if (_press_element.get_id() == no_id) {
            _drag_grab_dy = _mouse_y - top;
        }
        fill = mixColors(_accent_color, _bg_color, 1, 3, 255);
    }
    painter.fillRect(cell, fill);

    const QRect bar(QPoint(5, top), QPoint(17, bottom));
    if (ui->is_paired_channel(ch)) {
        painter.fillRect(QRect(QPoint(5, top), QPoint(17, _row_middle)), colors->get_pair_color_first(ch));
        // Both halves include the middle line; the second colour is painted later and takes it.
        painter.fillRect(QRect(QPoint(5, _row_middle), QPoint(17, bottom)),
                         colors->get_pair_color_second(ch));
    } else {
        painter.fillRect(bar, _element_color);
    }
    paintLegendNameBar(painter, bar, ui->get_default_ch_name(ch));
    // Must follow the cell's hit test, whose zone it overrides, and precede the label, which needs
    // to know whether the pointer is on the button.
    const bool on_button = paintLegendHideButton(painter, lw, top, mouse);
    // The label and the header belong to the 130-pixel legend alone; at another width the cell
    // ends with its bar and hide button.
    if (lw != 130) {
        return;
    }
    const QRect label(QPoint(21, _row_middle - 8), QPoint(lw, _row_middle + 8));
    // The channel being renamed is compared with the hovered one, which the hit test above has
    // just set to this channel if the pointer is in the cell. The test for no_id keeps two unset
    // ids from counting as a match.
    paintLegendLabel(painter, label, label.contains(mouse) && !on_button,
                     _rename_channel != no_id && _rename_channel == _hover_channel, ui->get_channel_label(ch));
    // A header that throws costs only itself: the failure is logged and the remaining cells and
    // the corner are still painted, instead of the exception leaving through the paint event.
    try {
        paintChannelHeader(painter, cell, channel);
    } catch (const std::exception& error) {
        qWarning() << "header of channel" << channel << "not drawn:" << error.what();
    }
}

// Builds the header for the device families that share the centred drawing; other types, and a
// view without a workspace, get an empty one. The pa and pe6 headers don't depend on the channel,
// so all channels of such a device show the same text.
channel_header WorkspacePainter::centredHeader(quint64 channel) const
{
    if (!_workspace) {
        return {};
    }
    Workspace_device* device = _workspace->get_device();
    switch (device->get_type()) {
    case hw::device_t::rm3x:
        return channel_header::rm3x(device->get_rm3x_capture_config(),
                                    device->get_model() == hw::model_t::rm3i, channel);
    case hw::device_t::rm5x:
        return channel_header::rm5x(device->get_rm5x_capture_config(),
                                    device->get_model() == hw::model_t::rm5i, channel);
    case hw::device_t::pa:
        return channel_header::pa2(device->get_pa2_capture_config());
    case hw::device_t::pe6:
        return channel_header::pe6(device->get_pe6_capture_config());
    default:
        return {};
    }
}

// Two device types have painters of their own; the rest go through centredHeader, and a header of
// another layout than centred draws nothing.
void WorkspacePainter::paintChannelHeader(QPainter& painter, const QRect& cell, quint64 channel)
{
    switch (_workspace->get_device()->get_type()) {
    case hw::device_t::kt:
        paintKtHeader(painter, cell, channel);
        return;
    case hw::device_t::vt7g:
        paintVt7gHeader(painter, cell, channel);
        return;
    default:
        break;
    }
    const channel_header header = centredHeader(channel);
    if (header.layout != channel_header::centred) {
        return;
    }
    const int x = cell.left();
    const int x2 = cell.right();
    const int b = cell.bottom();
    // The small place is the left 30 percent of the line, rounded down: a cell from 21 to 130
    // leaves 105 pixels after the margin, which gives 31, the columns 26 to 56. The longer line
    // below then runs from 26 to 125.
    const QRect small(QPoint(x + 5, b - 9), QPoint(x + 4 + static_cast<int>((x2 - (x + 5) + 1) * 0.3), b));
    painter.setFont(_font_10b);
    painter.setPen(withAlpha(_accent_color, 100));
    // A text wider than its small place takes the rest of the line.
    if (QFontMetrics(_font_10b).horizontalAdvance(header.left) <= small.width()) {
        painter.drawText(small, Qt::AlignCenter, header.left);
        return;
    }
    const QRect line(small.topLeft(), QPoint(x2 - 5, b));
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                     fittedText(_font_10b, header.left, line.width()));
}

// Draws two texts on the cell's bottom line, the left one giving way to the right one. Without
// samples the header may differ, so their presence is passed on to its builder.
void WorkspacePainter::paintVt7gHeader(QPainter& painter, const QRect& cell, quint64 channel)
{
    Workspace_device* device = _workspace->get_device();
    const bool has_samples = device->get_trs_manager().get_available_samples() != 0;
    const channel_header header =
        channel_header::vt7g(device->get_vt7g_capture_config(), channel, has_samples);
    if (header.layout == channel_header::none) {
        return;
    }
    const int x2 = cell.right();
    const QRect h(QPoint(cell.left() + 5, cell.bottom() - 10), QPoint(x2, cell.bottom()));
    const int m = h.center().y();
    const QColor colour = withAlpha(_accent_color, 100);
    // Both texts are whole in the cell: narrowed when it is too narrow for
    // them; only a cell too narrow even then cuts the threshold on the left.
    const QFont font = channel_header::font_fitting(_font_10b, header.left, header.right, h.width(), 4);
    painter.setFont(font);
    painter.setPen(colour);
    painter.setBrush(colour);
    const QFontMetrics metrics(font);
    // The right text is reserved in full with a gap of 4, the same number that font_fitting was
    // given; change both together. In a line of 105 pixels a right text of 40 leaves 61. The
    // result can be negative, which is why the eliding clamps it to 0.
    const int left_width = h.width() - metrics.horizontalAdvance(header.right) - 4;
    // The text's advance decides, as it did for the font: the eliding's own
    // measure may find a pixel more.
    const QString left = metrics.horizontalAdvance(header.left) <= left_width
                             ? header.left
                             : metrics.elidedText(header.left, Qt::ElideRight, std::max(0, left_width));
    painter.drawText(h, Qt::AlignLeft | Qt::AlignVCenter, left);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawPolygon(QPolygon({QPoint(x2 + 5, m + 5), QPoint(x2 + 10, m), QPoint(x2 + 5, m - 5)}));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.drawText(h, Qt::AlignRight | Qt::AlignVCenter, header.right);
}

// Draws the header in one of two forms: red with an optional diamond symbol and an arrow to the
// left for the output layout, muted with an arrow to the right for the others.
void WorkspacePainter::paintKtHeader(QPainter& painter, const QRect& cell, quint64 channel)
{
    Workspace_device* device = _workspace->get_device();
    const bool output =
        _workspace->get_ui()->get_channels(Workspace_UI::outputs).contains(static_cast<trs::ich>(channel));
    const bool has_samples = device->get_trs_manager().get_available_samples() != 0;
    const channel_header header = channel_header::kt(device->get_kt_config(), device->get_kt_capture_config(),
                                                     output, channel, has_samples);
    if (header.layout == channel_header::none) {
        return;
    }
    const int x = cell.left();
    const int b = cell.bottom();
    // The line stops 15 pixels before the cell's right edge to leave room for the arrow: with the
    // edge at 130 the texts end at 115 and the arrow takes 120 to 125.
    const QRect h(QPoint(x, b - 14), QPoint(cell.right() - 15, b));
    const int m = h.center().y();
    const int xr = h.right();
    painter.setFont(_font_10b);
    if (header.layout == channel_header::output) {
        painter.setPen(QColor(Qt::red));
        painter.setBrush(Qt::NoBrush);
        const int x0 = x + 30;
        const int x1 = x + 35;
        const int x2 = x + 40;
        const int ya = b - 11;
        const int yb = b - 6;
        const int yc = b - 1;
        // A negative value means no diamond. Value 1 adds lines through the middle and the bottom,
        // 2 through the top and the middle, and the remaining values only the one at the bottom.
        if (header.diamond >= 0) {
            painter.drawLine(x1, ya, x0, yb);
            painter.drawLine(x0, yb, x1, yc);
            painter.drawLine(x1, ya, x2, yb);
            painter.drawLine(x2, yb, x1, yc);
            if (header.diamond == 1) {
                painter.drawLine(x0, yb, x2, yb);
                painter.drawLine(x0, yc, x2, yc);
            } else if (header.diamond == 2) {
                painter.drawLine(x0, ya, x2, ya);
                painter.drawLine(x0, yb, x2, yb);
            } else {
                painter.drawLine(x0, yc, x2, yc);
            }
        }
        painter.setBrush(QColor(Qt::red));
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.drawPolygon(QPolygon({QPoint(xr + 10, m + 5), QPoint(xr + 5, m), QPoint(xr + 10, m - 5)}));
        painter.setRenderHint(QPainter::Antialiasing, false);
        // The painter goes on to other cells, so the fill is switched off again once the arrow is
        // done.
        painter.setBrush(Qt::NoBrush);
        painter.drawText(h, Qt::AlignLeft | Qt::AlignVCenter, header.left);
        painter.drawText(h, Qt::AlignRight | Qt::AlignVCenter, header.right);
        return;
    }
    const QColor colour = withAlpha(_accent_color, 100);
    painter.setPen(colour);
    painter.setBrush(colour);
    painter.drawText(h, Qt::AlignLeft | Qt::AlignVCenter, header.left);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawPolygon(QPolygon({QPoint(xr + 5, m + 5), QPoint(xr + 10, m), QPoint(xr + 5, m - 5)}));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.drawText(h, Qt::AlignRight | Qt::AlignVCenter, header.right);
}

void WorkspacePainter::paintLegendCorner(QPainter& painter)
{
    painter.setClipRect(QRect(0, 0, width(), height()));
    Workspace_UI* ui = _workspace->get_ui();
    Workspace_colors* colors = _workspace->get_colors();
    const QList<Element> hidden = ui->get_hidden_elements();
    const int n = hidden.size();
    const QPoint mouse(_mouse_x, _mouse_y);
    painter.setFont(_font_12);
    const QColor hover_fill = withAlpha(_accent_color, 120);

    if (!ui->is_default_order()) {
        // The button for hidden elements owns the upper place; the reset button moves 20 pixels
        // down only while that one is shown.
        const QRect button =
            n > 0 ? QRect(QPoint(10, 30), QPoint(25, 45)) : QRect(QPoint(10, 10), QPoint(25, 25));
        const bool over = button.contains(mouse);
        if (over) {
            _hover_zone = hover_reset_order;
            painter.fillRect(button, hover_fill);
        }
        _icon_sort.paint(&painter, button.adjusted(2, 2, -2, -2), Qt::AlignCenter,
                         over ? QIcon::Selected : QIcon::Normal);
    }
    // The open flag is left alone here, so a list that was open when its last element was shown is
    // open again at the next hiding.
    if (n <= 0) {
        return;
    }
    const QRect button(QPoint(10, 10), QPoint(25, 25));
    const bool over = button.contains(mouse);
    if (over) {
        _hover_zone = hover_hidden_button;
        painter.fillRect(button, hover_fill);
    }
    _icon_hidden.paint(&painter, button.adjusted(1, 1, -1, -1), Qt::AlignCenter,
                       over ? QIcon::Selected : QIcon::Normal);
    if (!_hidden_list_open) {
        return;
    }
    const QSize size = hiddenListSize(n);
    const int bubble_w = size.width();
    const int bubble_h = size.height();
    // The point at (28, 18) is the beak towards the button. For 12 elements the body spans 34 to
    // 343 across and 2 to 72 down.
    const QPolygon bubble({QPoint(34, 2), QPoint(34, 12), QPoint(28, 18), QPoint(34, 24),
                           QPoint(34, 2 + bubble_h), QPoint(34 + bubble_w, 2 + bubble_h),
                           QPoint(34 + bubble_w, 2)});
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(hover_fill);
    painter.setBrush(_bg_color);
    painter.drawPolygon(bubble);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    // The elements below the bubble do not react to the pointer.
    if (bubble.containsPoint(mouse, Qt::OddEvenFill)) {
        // Only the zone is cleared, and it has to happen between the cells and the tiles: earlier
        // it would be overwritten by a cell below, later it would wipe out a tile's own zone.
        _hover_zone = 0;
    }
    for (int i = 0; i < n; ++i) {
        const Element& element = hidden.at(i);
        const QRect tile = hiddenTileRect(i);
        QColor colour = colors->get_element_color(element);
        const bool over_tile = tile.contains(mouse);
        if (over_tile) {
            // All the ids are written, those of the other kinds as no_id, so nothing remains from
            // a cell below the list. A press on the tile takes the element from here and makes it
            // visible.
            _hover_element = element;
            _hover_channel = element.is_channel() ? element.get_id() : no_id;
            _hover_bus = element.is_bus() ? element.get_id() : no_id;
            _hover_vac = element.is_vac() ? element.get_id() : no_id;
            _hover_zone = hover_hidden_tile;
        } else {
            colour.setAlpha(127);
        }
        // The cast is made for every kind of element, but the result means something only for a
        // channel; each use below stands behind is_channel().
        const auto ch = static_cast<trs::ich>(element.get_id());
        if (element.is_channel() && ui->is_paired_channel(ch) && ui->get_paired_channel(ch) == ch) {
            QColor first = colors->get_pair_color_first(ch);
            QColor second = colors->get_pair_color_second(ch);
            if (!over_tile) {
                first.setAlpha(127);
                second.setAlpha(127);
            }
            painter.fillRect(QRect(tile.left(), tile.top(), tile.width(), tile.height() / 2), first);
            painter.fillRect(
                QRect(tile.left(), tile.top() + tile.height() / 2, tile.width(), tile.height() / 2), second);
        } else {
            painter.fillRect(tile, colour);
        }
        painter.setPen(_bg_color);
        // Relies on the brush being off, or the outline would cover the colour just filled in.
        painter.drawRect(tile);
        QString text;
        if (element.is_channel()) {
            text = ui->get_ch_number_text(ch);
        } else if (element.is_bus()) {
            text = QStringLiteral("B%1").arg(element.get_id());
        } else {
            text = QStringLiteral("A%1").arg(element.get_id());
        }
        // Into the gaps beside the tile when it is too narrow for the text.
        const QRect room = tile.adjusted(-4, 0, 4, 0);
        painter.drawText(room, Qt::AlignCenter, fittedText(painter.font(), text, room.width()));
    }
}

// Writes the name upwards along the bar. The origin moves to the bar's centre and turns by -90
// degrees, so the text box has the bar's height as its width: a bar 13 wide and 47 high gives a
// box of 47 x 13 from (-23, -6). The restore undoes the turn for whatever is drawn next.
void WorkspacePainter::paintLegendNameBar(QPainter& painter, const QRect& bar, const QString& name)
{
    painter.save();
    painter.translate(bar.center());
    painter.rotate(-90);
    painter.setFont(_font_segoe_14);
    painter.setPen(_bg_color);
    painter.drawText(QRect(-bar.height() / 2, -bar.width() / 2, bar.height(), bar.width()), Qt::AlignCenter,
                     fittedText(_font_segoe_14, name, bar.height()));
    painter.restore();
}

// The button hangs at a fixed distance from the cell's top, whatever the row height. The returned
// flag lets the caller keep the label from claiming the same pointer position.
bool WorkspacePainter::paintLegendHideButton(QPainter& painter, int lw, int top, const QPoint& mouse)
{
    const QRect button(QPoint(lw - 15, top + 5), QPoint(lw - 5, top + 15));
    const bool on_button = button.contains(mouse);
    if (on_button) {
        _hover_zone = hover_legend_hide;
    }
    _icon_hide.paint(&painter, button, Qt::AlignCenter, on_button ? QIcon::Selected : QIcon::Normal);
    _counters.draw_calls += 3;
    return on_button;
}

void WorkspacePainter::paintLegendLabel(QPainter& painter, const QRect& label, bool hovered, bool renaming,
                                        const QString& text)
{
    if (hovered) {
        _hover_zone = hover_legend_label;
        // The open edit box is moved onto the label only while the pointer is on it; showing and
        // hiding it is the work of the press handling.
        if (renaming) {
            _rename_edit->setGeometry(label);
        }
    }
    painter.setFont(_font_segoe_14);
    painter.setPen(withAlpha(_accent_color, 100));
    // The text's line fits the box, but not what a name stacks on a letter
    // (combining marks): that ink stays in the box, out of the row above.
    painter.save();
    // Intersecting keeps the rows' own clip in force; replacing it would let a label at the edge
    // of the band paint over the corner or the bottom strip.
    painter.setClipRect(label, Qt::IntersectClip);
    painter.drawText(label, Qt::AlignCenter, fittedText(_font_segoe_14, text, label.width()));
    painter.restore();
}

// Returns the text unchanged when it fits and otherwise cut at the right with an ellipsis. The
// font must be the one the caller draws with, since the painter is not consulted. A width of zero
// or less is allowed: both uses of it are clamped.
QString WorkspacePainter::fittedText(const QFont& font, const QString& text, int width)
{
    // A label from a file may be as long as the file: no more of it is
    // measured than a character per pixel of the room.
    const QString shown = Vel_widgets::shownName(text, std::max(width, 1));
    // The text's advance decides: the eliding's own measure may find a
    // pixel more for a text that fits.
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(shown) <= width) {
        return shown;
    }
    return metrics.elidedText(shown, Qt::ElideRight, std::max(0, width));
}
