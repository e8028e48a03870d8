// Status screen of a busy workspace, the live-acquisition band and the
// pointer shape chosen after every paint.

#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include "highlevel/workspace/overlay_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_status.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QPainter>

namespace {

// Paints what the view shows about a running or stopped capture, along with the corner zoom
// buttons, and picks the pointer shape. The status screen and live band read progress from the
// workspace, while the stopped note appears only if a stopped run left no samples. Hovering is
// settled during painting: paintViewButtons writes _hover_zone, and updateCursorShape reads it
// afterwards, so the buttons must be painted first. The icons are prepared by renderIcons before
// they can be drawn.
QFont status_font(int pixel_size)
{
    QFont font(QStringLiteral("Segoe UI"));
    // The size must be set in pixels: paintTextBox sizes its box from pixelSize(), which Qt
    // reports as -1 for a font set in points.
    font.setPixelSize(pixel_size);
    return font;
}

} // namespace

// Needs a workspace, as does statusProgress; neither checks for one, unlike externalClock, so the
// painting methods that use them must be called with a workspace set.
unsigned WorkspacePainter::statusCode() const
{
    return _workspace->get_status()->status_code();
}

int WorkspacePainter::statusProgress() const
{
    return _workspace->get_status()->get_progress();
}

bool WorkspacePainter::externalClock() const
{
    return _workspace && _workspace->get_device()->get_external_clock_mode();
}

void WorkspacePainter::paintStatusScreen(QPainter& painter, unsigned /*status*/)
{
    const int progress = statusProgress();
    const QString message = _workspace->get_status()->get_status_message();
    // The layout follows the painter's viewport rather than the widget's size. For 800 by 600 the
    // centre is (399, 299), the figure's box spans y 199 to 399, and the message is centred
    // between there and the bottom.
    const QRect viewport = painter.viewport();
    const int cx = (viewport.left() + viewport.right()) / 2;
    const int cy = (viewport.top() + viewport.bottom()) / 2;
    // On the palette's ground, which the printer-friendly colours make light
    // in either theme.
    painter.setPen(textOnGround(_bg_color));
    painter.setFont(status_font(72));
    // A finished figure reads 99 until the status moves on.
    painter.drawText(QRect(QPoint(cx - 100, cy - 100), QPoint(cx + 100, cy + 100)), Qt::AlignCenter,
                     QString::number(progress >= 100 ? 99 : progress));
    painter.setFont(status_font(18));
    painter.drawText(QRect(QPoint(0, cy + 100),
                           QPoint(viewport.right() - viewport.left(), viewport.bottom() - viewport.top())),
                     Qt::AlignCenter, message);
}

// An empty string means there is nothing to report, and paintStoppedNote relies on that to draw
// nothing. Samples kept from a stopped run suppress the note, since there is then something to
// show.
QString WorkspacePainter::stopped_note() const
{
    if (!_workspace)
        return QString();
    Workspace_device* device = _workspace->get_device();
    if (!device->last_run_stopped() || device->get_trs_manager().get_available_samples() > 0)
        return QString();
    return tr("Capture stopped: nothing was kept");
}

void WorkspacePainter::paintStoppedNote(QPainter& painter)
{
    const QString note = stopped_note();
    if (note.isEmpty())
        return;
    // The area left for the rows: right of the legend, below the 50-pixel ruler band and above the
    // bottom strip.
    const QRect rows(QPoint(_geometry.legend_width, 50), QPoint(width(), height() - _rows.bottom_height));
    paintTextBox(painter, rows.center(), status_font(18), note, textOnGround(_bg_color));
}

// Draws one line of text in a framed box filled with the background colour, so that what lies
// beneath does not show through the letters. A text 200 pixels wide in an 18-pixel font gets a box
// of 209 by 27. The font and pen stay changed for the caller; the brush is cleared.
void WorkspacePainter::paintTextBox(QPainter& painter, const QPoint& centre, const QFont& font,
                                    const QString& text, const QColor& ink)
{
    painter.setFont(font);
    QRect box(0, 0, painter.fontMetrics().horizontalAdvance(text) + 9, font.pixelSize() + 9);
    box.moveCenter(centre);
    painter.setPen(ink);
    painter.setBrush(_bg_color);
    painter.drawRect(box);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.setBrush(Qt::NoBrush);
}

void WorkspacePainter::paintLiveBand(QPainter& painter)
{
    const int progress = statusProgress();
    QColor band = Vel_widgets::Vel_color::getColor(2);
    band.setAlpha(100);
    // Multiplying before the integer division keeps the precision: 800 pixels at 50 percent give
    // 399, the last column covered. At 0 percent the result is -1 and no band is drawn.
    const int right = width() * progress / 100 - 1;
    if (right < 0) {
        return;
    }
    painter.fillRect(QRect(QPoint(0, height() - 30), QPoint(right, height() - 1)), band);
}

// The accent colour is fixed into the icons here, so this must run again after _accent_color
// changes or the buttons keep the old one. One set is built from translucent shades, the other
// from the solid accent colour.
void WorkspacePainter::renderIcons()
{
    auto with_alpha = [this](int alpha) {
        QColor out = _accent_color;
        out.setAlpha(alpha);
        return out;
    };
    auto icon = [&](int id) {
        return Vel_widgets::Vel_icon_lib::getIcon(static_cast<Vel_widgets::Vel_icon_id>(id), with_alpha(120),
                                                  with_alpha(40), with_alpha(100), _accent_color);
    };
    _icon_plus = icon(54);
    _icon_expand = icon(34);
    _icon_search = icon(62);
    _icon_minus = icon(48);
    _icon_sort = icon(68);
    _icon_hidden = icon(56);
    auto plain = [this](int id) {
        return Vel_widgets::Vel_icon_lib::getIcon(static_cast<Vel_widgets::Vel_icon_id>(id), _accent_color,
                                                  _accent_color, _accent_color, _accent_color);
    };
    _icon_hide = plain(49);
    _icon_vac_plus = plain(54);
    _icon_vac_expand = plain(34);
    _icon_vac_minus = plain(48);
}

// Each offset is the distance from the right edge of the view to the left side of a 16-pixel
// square. Steps of 20 leave gaps of 4 pixels, and the last square ends 2 pixels before the edge.
void WorkspacePainter::paintViewButtons(QPainter& painter)
{
    struct view_button
    {
        int right_offset;
        int code;
        const QIcon* icon;
    };
    const view_button buttons[] = {{78, hover_zoom_in, &_icon_plus},
                                   {58, hover_fit, &_icon_expand},
                                   {38, hover_fit_region, &_icon_search},
                                   {18, hover_zoom_out, &_icon_minus}};
    painter.setPen(Qt::NoPen);
    QColor hover_fill = _accent_color;
    hover_fill.setAlpha(120);
    for (const view_button& button : buttons) {
        const QRect square(width() - button.right_offset, height() - 21, 16, 16);
        const bool hovered = square.contains(_mouse_x, _mouse_y);
        if (hovered) {
            // Replaces any zone found earlier in the paint, so a button wins over what lies under
            // it.
            _hover_zone = button.code;
            painter.fillRect(square, hover_fill);
        }
        button.icon->paint(&painter, square.adjusted(2, 2, -2, -2), Qt::AlignCenter,
                           hovered ? QIcon::Selected : QIcon::Normal);
    }
}

void WorkspacePainter::updateCursorShape()
{
    // Starting from the present shape means that a zone or mode not handled below leaves the
    // pointer as it is.
    Qt::CursorShape shape = cursor().shape();
    const int mode = _geometry.mode;
    switch (mode) {
    case 0:
        // A thumb held on a navigation bar or scroll bar; a marker, a measure
        // or one of the bars under the pointer.
        if (_nav_drag != 0) {
            // The order sets the priority: a held thumb comes before hovered markers, measures and
            // bars, and these before the zone under the pointer.
            shape = Qt::ClosedHandCursor;
        } else if (_hover_marker != -1 || _hover_measure != -1 || _nav_hover != 0 || _analog_hover != 0) {
            shape = Qt::PointingHandCursor;
        } else if (_hover_zone == 0 || _hover_zone == 17 || _hover_zone == 18) {
            shape = Qt::ArrowCursor;
        } else if (_hover_zone == hover_channel_row) {
            const bool drawing =
                _workspace && _workspace->get_device() &&
                _workspace->get_device()->get_trs_editor().is_enabled() &&
                _workspace->get_device()->get_trs_editor().get_tool() == Overlay_manager::tool_edit;
            shape = drawing ? Qt::CrossCursor : Qt::ArrowCursor;
        } else if (_hover_zone == 32 || _hover_zone == 35) {
            // Exactly one of channel and bus must be set; with both or neither the pointer stays
            // an arrow.
            const bool one = (_hover_channel != no_id) != (_hover_bus != no_id);
            shape = !one ? Qt::ArrowCursor : (_hover_zone == 32 ? Qt::OpenHandCursor : Qt::IBeamCursor);
        } else if ((_hover_zone >= 33 && _hover_zone <= 34) || _hover_zone == 36 ||
                   (_hover_zone >= 38 && _hover_zone <= 47) || (_hover_zone >= 65 && _hover_zone <= 68)) {
            shape = Qt::PointingHandCursor;
        } else if (_hover_zone == 48) {
            shape = Qt::SizeVerCursor;
        } else if (_hover_zone == 256) {
            shape = Qt::SizeHorCursor;
        }
        break;
    case 1:
        shape = Qt::ClosedHandCursor;
        break;
    case 2:
        shape = Qt::SizeVerCursor;
        break;
    case 3:
    case 5:
        shape = Qt::OpenHandCursor;
        break;
    case 4:
        shape = Qt::SplitHCursor;
        break;
    case 6:
        shape = Qt::SizeAllCursor;
        break;
    case 14:
        shape = Qt::SizeHorCursor;
        break;
    default:
        // These include the rectangle selections started by onScreenShotSelect (7) and
        // onFitToRegion (9).
        if (mode >= 7 && mode <= 13) {
            shape = Qt::CrossCursor;
        }
        break;
    }
    // Setting the cursor only on a change spares Qt a cursor update after paints that leave the
    // shape alone.
    if (shape != cursor().shape()) {
        setCursor(shape);
    }
}
