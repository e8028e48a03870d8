/*
 * Shows one workspace's waveforms, or the welcome page when there is none, and turns navigation
 * requests into calls on ViewGeometry. Each request first refreshes the geometry's inputs;
 * animated ones start the refresh timer through a hook, and its ticks repaint until the geometry
 * reports no animation. A paint clears the hover state, draws the passes in a fixed order, later
 * ones over earlier ones, and then sends out the cursor hint, pointer time and tooltip. The view's
 * offsets and scale are written back to the workspace while painting, so that workspaceChanged()
 * can restore them.
 */
#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include "features/trs/manager.h"
#include "global/app_settings.h"
#include "highlevel/mainwindow/signalarea/welcome_page.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_status.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/bubbles/vel_bubble_manager.h"
#include "vel_widgets/controls/vel_inplace_edit.h"
#include "vel_widgets/controls/vel_spinitem.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_focus_frame.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolTip>

#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

namespace {

QFont painter_font(const char* family, int pixel_size)
{
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixel_size);
    return font;
}

// Statuses in which the waveforms are drawn; the others show the status screen.
bool draws_waveforms(unsigned status)
{
    switch (status) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 14:
        return true;
    default:
        return false;
    }
}

} // namespace

WorkspacePainter::WorkspacePainter(QWidget* parent)
    : QWidget(parent), _geometry(ViewGeometry::hooks{[this] {
                                                         // The geometry may outlive a workspace's stay in the
                                                         // view, so the pointer is tested at each call.
                                                         if (_workspace) {
                                                             _workspace->set_modified(true);
                                                         }
                                                     },
                                                     [this] {
                                                         // Starting a running QTimer begins its interval
                                                         // again, so frequent requests would put off the next
                                                         // tick. The empty clock hook after this one leaves
                                                         // the geometry on its own monotonic clock.
                                                         if (!_refresh_timer.isActive()) {
                                                             _refresh_timer.start();
                                                         }
                                                     },
                                                     {}})
{
    // Lets the type travel through queued connections.
    qRegisterMetaType<WorkspacePainter::cursor_txt>();
    _font_12 = painter_font("Trebuchet MS", 12);
    _font_10a = painter_font("Trebuchet MS", 10);
    _font_12b = painter_font("Trebuchet MS", 12);
    _font_12c = painter_font("Trebuchet MS", 12);
    _font_12d = painter_font("Trebuchet MS", 12);
    _font_segoe_14 = painter_font("Segoe UI", 14);
    _font_10b = painter_font("Trebuchet MS", 10);
    _font_10b.setBold(true);
    _font_10c = painter_font("Trebuchet MS", 10);
    setAccessibleName(QStringLiteral("WorkspacePainter"));
    // Without tracking, moves arrive only while a button is held, and hovering would show nothing.
    setMouseTracking(true);
    // Tab reaches the view once it shows a workspace.
    setFocusPolicy(Qt::ClickFocus);
    // An animation of eight steps at 25 ms takes about 200 ms.
    _refresh_timer.setInterval(25);
    connect(&_refresh_timer, &QTimer::timeout, this, &WorkspacePainter::refreshTimeout);
    _light_packet_timer.setInterval(10);
    connect(&_light_packet_timer, &QTimer::timeout, this, &WorkspacePainter::refreshTimeoutLightPacket);
    _spinner = new Vel_widgets::Vel_spinitem(this, true, false);
    _spinner->start();
    _spinner->hide();
    _rename_edit = new Vel_widgets::Vel_inplace_edit(this);
    _rename_edit->hide();
    _welcome = new WelcomePage(this);
    connect(_rename_edit, &QLineEdit::textChanged, this, &WorkspacePainter::onRename);
    connect(_rename_edit, &QLineEdit::returnPressed, this, &WorkspacePainter::closeLabelEditor);
    connect(_rename_edit, &Vel_widgets::Vel_inplace_edit::cancelled, this,
            &WorkspacePainter::cancelLabelEdit);
    connect(_welcome, &WelcomePage::buttonAddClicked, this, &WorkspacePainter::onButtonAddClicked);
    // Must follow the creation of the rename editor, which it hides.
    resetInteraction();
    _bubbles = Vel_widgets::Vel_bubble_manager::instance();
    // Bubbles fade while the pointer is over the signals, so that the
    // signals under them can be seen.
    _bubbles->addFadingArea(this);
    themeChanged();
}

WorkspacePainter::~WorkspacePainter() = default;

QColor WorkspacePainter::mixColors(const QColor& c1, const QColor& c2, int w1, int w2, int alpha)
{
    // Weights 3 and 1 mix reds of 200 and 100 to 700 / 4 = 175. When both weights are 0 the
    // divisor 1 avoids a division by zero and the result is black. The alpha is taken as given,
    // not mixed.
    const int sum = w1 + w2 > 0 ? w1 + w2 : 1;
    return QColor((c1.red() * w1 + c2.red() * w2) / sum, (c1.green() * w1 + c2.green() * w2) / sum,
                  (c1.blue() * w1 + c2.blue() * w2) / sum, alpha);
}

// Returns the theme's text colour if it stands out from this ground at least as much as from the
// theme's background, else a gray that keeps that distance as far as 0 to 255 allows. With text
// 230 on background 30 the distance is 200: ground 100 is too close to the text and gets 255,
// ground 180 gets 0.
QColor WorkspacePainter::textOnGround(const QColor& ground)
{
    const QColor text = Vel_widgets::Vel_color::getColor(Vel_widgets::Vel_color::Role::Text);
    const int text_gray = qGray(text.rgb());
    const int contrast = std::abs(
        text_gray - qGray(Vel_widgets::Vel_color::getColor(Vel_widgets::Vel_color::Role::Background).rgb()));
    const int ground_gray = qGray(ground.rgb());
    if (std::abs(text_gray - ground_gray) >= contrast) {
        return text;
    }
    const int level =
        ground_gray > 127 ? std::max(0, ground_gray - contrast) : std::min(255, ground_gray + contrast);
    return QColor(level, level, level);
}

int WorkspacePainter::channel_top(quint64 channel) const
{
    // The rows are set to -1 at the start of each paint, so -1 means either an unknown channel or
    // one without a row recorded in that paint.
    return channel < _channel_rows.size() ? _channel_rows[channel].first : -1;
}

int WorkspacePainter::channel_bottom(quint64 channel) const
{
    return channel < _channel_rows.size() ? _channel_rows[channel].second : -1;
}

// Runs at the start of every paint, so what the pointer is over is found anew each time and
// nothing of an earlier frame stays behind.
void WorkspacePainter::resetHover()
{
    _tooltip.clear();
    _cursor_hint.clear();
    _hover_zone = 0;
    _nav_hover = 0;
    _analog_hover = 0;
    _hover_element = Element();
    _hover_channel = _hover_bus = _hover_vac = _hover_bus_channel = no_id;
    _first_drawn_channel = _first_drawn_bus = _first_drawn_vac = no_id;
    _hover_marker = _hover_measure = -1;
    _nav_hover = _analog_hover = 0;
}

void WorkspacePainter::resetInteraction()
{
    resetHover();
    _rename_edit->hide();
    // Also ends the freeze that modes 7 and 8 put on moves, zooms and fits.
    _geometry.mode = 0;
    _geometry.reset_animations();
    _nav_drag = _analog_drag = 0;
    _vac_scroll_id = -1;
    _menu_vac = _vac_resize_id = no_id;
    _press_element = Element();
    _drop_element = Element();
    _active_marker = _active_measure = -1;
    _menu_marker = _menu_measure = -1;
    _menu_channel = _menu_bus = no_id;
    _placed_measure = -1;
    _place_step = 0;
    _hidden_list_open = false;
    _light_packets.clear();
    _light_packets2.clear();
}

// Call this before any request to the geometry: samples grow during a capture, and Alt is read
// from the keyboard's present state, not from the last event. Row sizes are those of the last
// layout.
void WorkspacePainter::updateGeometryInputs()
{
    _geometry.bound = _workspace != nullptr;
    _geometry.width = width();
    _geometry.mouse_x = _mouse_x;
    _geometry.alt = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
    _geometry.samples = _workspace ? _workspace->get_device()->get_trs_manager().get_available_samples() : 0;
    _geometry.content_height = _rows.content_height;
    _geometry.rows_height = _rows.rows_height;
    _geometry.row_pitch = _rows.row_pitch;
}

void WorkspacePainter::workspaceChanged(Workspace* /*from*/, Workspace* to)
{
    // A marker or block following the pointer stays in its workspace where
    // it stands.
    keepFollowed();
    // The iterators, readers and marker places belong to the old workspace's data, so they go
    // together with its connections.
    if (_workspace && _workspace != to) {
        disconnect(_workspace, nullptr, this, nullptr);
        disconnect(_workspace->get_ui(), nullptr, this, nullptr);
        disconnect(_workspace->get_device(), nullptr, this, nullptr);
        _iterators.clear();
        _dec_readers.clear();
        _minimap.reset();
        _minimap_iterators.clear();
        _marker_places.clear();
        // Nothing of the workspace's markers stays with the view.
        _label_glyphs.clear();
    }
    // Taken before the pointer is replaced. Being called again with the same workspace must not
    // connect a second time, or each signal would run its slot twice.
    const bool changed = _workspace != to;
    _workspace = to;
    // A workspace without a device or a UI is treated like none at all.
    if (to && to->get_device() && to->get_ui()) {
        _welcome->hide();
        to->get_ui()->update_elements();
        if (changed) {
            connect(to, qOverload<bool>(&Workspace::signalChanged), this, &WorkspacePainter::onSignalChanged);
            connect(to, &Workspace::signalFitBetween, this, &WorkspacePainter::onFitBetween);
            connect(to, &Workspace::signalCenterAt, this, &WorkspacePainter::onCenterAt);
            connect(to, &Workspace::needFitToScreen, this, &WorkspacePainter::onNeedFitToScreen);
            connect(to->get_ui(), &Workspace_UI::decDataModelChanged, this, &WorkspacePainter::refreshForced);
            connect(to->get_ui(), &Workspace_UI::highlightDecoderItems, this,
                    &WorkspacePainter::onSelectItemsView);
            connect(to->get_ui(), &Workspace_UI::vac_added, this, &WorkspacePainter::onVacAdded);
            // A time block's figures replace "Calculating ..." when its
            // computation ends; the device sends this on the GUI thread.
            connect(to->get_device(), &Workspace_device::annotationChanged, this, &WorkspacePainter::refresh);
        }
        const WaveformsSet set = to->get_ui()->get_waveforms_set();
        if (AppSettings* settings = AppSettings::global()) {
            settings->setWaveformsSet(set);
        }
        _geometry.v_offset = set.view_value_2;
        // x_to_sample() divides by the scale, so a saved value that is zero, negative, infinite or
        // not a number becomes 1.
        _geometry.scale = set.view_scale > 0 && std::isfinite(set.view_scale) ? set.view_scale : 1.0;
        // restore_offset() judges the bounds by scale, width and samples, so all three are set
        // first.
        updateGeometryInputs();
        _geometry.restore_offset(set.view_value_1);
        trs::manager& transitions = to->get_device()->get_trs_manager();
        _iterators = transitions.get_iterators();
        _minimap_iterators = transitions.get_iterators();
        layoutRows();
        buildMinimap();
    } else {
        _workspace = nullptr;
        _welcome->resize(size());
        // A new picture is picked only when the page comes up, so a repeated call without a
        // workspace leaves the shown one alone.
        if (_welcome->isHidden()) {
            _welcome->generateNewPage();
        }
        _welcome->show();
        emit cursorTime(QString());
    }
    // Set before rebuildRulerSteps(), which does nothing while the view is locked.
    _unlocked = _workspace != nullptr;
    // Without a workspace the welcome page covers the view: Tab goes to its
    // button, not to a view that would show its focus under it.
    setFocusPolicy(_workspace != nullptr ? Qt::StrongFocus : Qt::ClickFocus);
    // Needed a second time: layoutRows() has changed the row sizes since, and without a workspace
    // the geometry must learn that it is unbound.
    updateGeometryInputs();
    resetInteraction();
    rebuildRulerSteps();
    update();
}

void WorkspacePainter::refresh()
{
    // While the timer runs its next tick repaints anyway. refreshForced() repaints without this
    // test.
    if (_unlocked && !_refresh_timer.isActive()) {
        update();
    }
}

void WorkspacePainter::refreshTimeout()
{
    if (!_unlocked) {
        return;
    }
    // The timer stops once the animation is over, but this tick still repaints.
    if (!_geometry.animating()) {
        _refresh_timer.stop();
    }
    update();
}

void WorkspacePainter::refreshForced()
{
    update();
}

void WorkspacePainter::onSignalChanged(bool t_sample_change)
{
    // New data while a capture runs: repaint, and let the rubber band keep
    // the end of the capture in bounds. A new sample period changes the ruler.
    if (t_sample_change) {
        rebuildRulerSteps();
        buildMinimap();
    }
    if (_workspace) {
        updateGeometryInputs();
        // A move or zoom under way is left to finish, since the rubber band would replace its
        // target. If the view is in bounds already, the call ends without starting the timer and
        // refresh() below does the repaint.
        if (_geometry.move_anim == ViewGeometry::move_none &&
            _geometry.zoom_anim == ViewGeometry::zoom_stop) {
            _geometry.move(ViewGeometry::move_rubber_band, 120);
        }
    }
    refresh();
}

void WorkspacePainter::onMoveLeft()
{
    updateGeometryInputs();
    // 120 stands for one whole page.
    _geometry.move(ViewGeometry::move_page_earlier, 120);
}

void WorkspacePainter::onMoveRight()
{
    updateGeometryInputs();
    _geometry.move(ViewGeometry::move_page_later, 120);
}

void WorkspacePainter::onMoveUp()
{
    updateGeometryInputs();
    // Row moves ignore the amount and go by one row pitch, within the content.
    _geometry.move(ViewGeometry::move_row_up, 120);
}

void WorkspacePainter::onMoveDown()
{
    updateGeometryInputs();
    _geometry.move(ViewGeometry::move_row_down, 120);
}

void WorkspacePainter::onMoveToBegin(qlonglong sample)
{
    updateGeometryInputs();
    _geometry.move_to_begin(sample);
}

void WorkspacePainter::onMoveToEnd(qlonglong sample)
{
    updateGeometryInputs();
    _geometry.move_to_end(sample);
}

void WorkspacePainter::onShortCutBegin()
{
    onMoveToBegin(0);
}

void WorkspacePainter::onShortCutEnd()
{
    updateGeometryInputs();
    // The inputs are refreshed first because the sample count is read from them here.
    _geometry.move_to_end(_geometry.samples);
}

void WorkspacePainter::onCenterAt(qlonglong sample)
{
    updateGeometryInputs();
    _geometry.centre_on(sample);
}

void WorkspacePainter::onZoomIn()
{
    updateGeometryInputs();
    // No pointer is involved, so the zoom is anchored at the middle of the trace area: x 530 for a
    // width of 930 and a legend of 130.
    _geometry.zoom(ViewGeometry::zoom_in, _geometry.legend_width + _geometry.trace_width() / 2, 120);
}

void WorkspacePainter::onZoomOut()
{
    updateGeometryInputs();
    _geometry.zoom(ViewGeometry::zoom_out, _geometry.legend_width + _geometry.trace_width() / 2, 120);
}

void WorkspacePainter::onFitToScreen()
{
    updateGeometryInputs();
    // Fits set scale and offset at once, without an animation, so the repaint has to be asked for
    // here.
    if (_geometry.fit_to_screen()) {
        refresh();
    }
}

void WorkspacePainter::onNeedFitToScreen(qulonglong nb_samples)
{
    updateGeometryInputs();
    // Fits to the count that came with the signal, not to the samples the store holds now.
    if (_geometry.need_fit_to_screen(nb_samples)) {
        refresh();
    }
}

void WorkspacePainter::onFitBetween(qlonglong sample1, qlonglong sample2)
{
    updateGeometryInputs();
    if (_geometry.fit_between(sample1, sample2)) {
        refresh();
    }
}

void WorkspacePainter::resizeEvent(QResizeEvent* event)
{
    // Set before the ruler steps and the repaint. Below 655 pixels the narrow legend leaves more
    // room for the traces.
    _geometry.legend_width = event->size().width() < 655 ? 41 : 130;
    _geometry.width = event->size().width();
    rebuildRulerSteps();
    if (_unlocked) {
        refresh();
    }
    _welcome->resize(size());
    _spinner->setInnerRadius(75);
    _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
}

void WorkspacePainter::rebuildRulerSteps()
{
    // The steps are divided by the width, so a view without one keeps its old steps.
    if (!_workspace || !_unlocked || width() < 1) {
        return;
    }
    _ruler_steps.clear();
    const bool external_clock = _workspace->get_device()->get_external_clock_mode();
    const double period =
        external_clock ? 1.0 : _workspace->get_device()->get_trs_manager().get_sampling_period();
    for (int i = 0; i < 20; ++i) {
        // Twenty decades, from 1 ns upward, or from 1 sample upward when an external clock gives
        // no time base.
        const double step = external_clock ? std::pow(10.0, i) : std::pow(10.0, i) * 1e-9;
        // The scale, in pixels per sample, at which this step is 600 pixels wide. With a period of
        // 10 ns a step of 1 us holds 100 samples, so the scale is 6. The entry's middle value is
        // then 100 samples over the width: 0.1 for 1000 pixels.
        const double scale_600 = period * 600 / step;
        _ruler_steps.push_back(ruler_step{step, 600 / (width() * scale_600), scale_600});
    }
}

void WorkspacePainter::paintEvent(QPaintEvent* event)
{
    resetHover();
    _counters = frame_counters();
    // Forgets the last paint's rows, so that a channel no longer drawn answers -1 in channel_top()
    // and channel_bottom().
    _channel_rows.assign(_iterators.size(), {-1, -1});
    QPainter painter(this);
    if (!_workspace || !_unlocked) {
        _spinner->setVisible(_locked_for_export);
        painter.fillRect(event->rect(), QColor(255, 255, 255));
    } else {
        _spinner->hide();
        _painting = true;
        paintBackground(painter);
        const unsigned status = statusCode();
        // While an export locks the view, only the background and the spinner are shown.
        if (_locked_for_export) {
            _spinner->show();
        } else if (draws_waveforms(status)) {
            paintSignalArea(painter, status);
        } else {
            _spinner->show();
            paintStatusScreen(painter, status);
        }
        _painting = false;
    }
    Vel_widgets::paintKeyboardFocus(painter, *this);
    // Painting ends before the signals below run slots of other objects.
    painter.end();
    updateCursorShape();
    // Sent after every paint, even when empty, which clears a hint that no longer applies.
    emit cursorHint(_cursor_hint);
    // A zoom, a fit or a scroll moves the samples under a resting pointer:
    // its time follows the view, not only the pointer's moves.
    if (_pointer_inside && _workspace && _unlocked) {
        const QString time = pointerTimeText(x_to_sample(_mouse_x));
        if (time != _pointer_time) {
            _pointer_time = time;
            emit cursorTime(time);
        }
    }
    if (toolTip() != _tooltip) {
        setToolTip(_tooltip);
        // An empty text hides a tooltip that is still on screen.
        if (_tooltip.isEmpty()) {
            QToolTip::showText(QPoint(0, 0), QString());
        }
    }
}

void WorkspacePainter::paintSignalArea(QPainter& painter, unsigned status)
{
    Workspace_UI* ui = _workspace->get_ui();
    // The workspace records the view as it was before this paint's steps.
    WaveformsSet set = ui->get_waveforms_set();
    // These are the values workspaceChanged() reads back, so a workspace returns with the view it
    // had.
    set.view_value_1 = _geometry.offset;
    set.view_value_2 = _geometry.v_offset;
    set.view_scale = _geometry.scale;
    set.view_value_3 = _geometry.trace_width();
    // After a capture the view goes to the trigger once.
    applyGoToTrigger(set);
    ui->set_waveforms_set(set);

    const int w = width();
    const int h = height();
    painter.setClipRect(QRect(0, 0, w, h));
    paintTimeRuler(painter);
    // Keeps the rows off the legend, the top 50 pixels and the band at the bottom.
    painter.setClipRect(QRect(QPoint(_geometry.legend_width, 50), QPoint(w, h - _rows.bottom_height)));
    paintElementsData(painter);
    paintStoppedNote(painter);
    // A store call failing in one pass (the capture side replaced the trigger
    // marker, a block went away) costs that pass's item, never the program.
    auto guarded = [](const char* what, auto&& pass) {
        // Each pass has its own try, so a failure in one still lets the later ones draw.
        try {
            pass();
        } catch (const std::exception& error) {
            qWarning() << what << "not drawn:" << error.what();
        }
    };
    // Markers may draw over the whole widget; the clip is narrowed again after them.
    painter.setClipRect(QRect(0, 0, w, h));
    guarded("markers", [&] { paintMarkers(painter); });
    painter.setClipRect(QRect(QPoint(_geometry.legend_width, 50), QPoint(w, h - _rows.bottom_height)));
    guarded("statistics", [&] { paintElementsMeasures(painter); });
    guarded("legend", [&] { paintLegendArea(painter); });
    // The band of a live capture lies under the read-out, the navigation
    // bar and the view buttons.
    if (status == 14) {
        painter.setClipRect(QRect(0, 0, w, h));
        paintLiveBand(painter);
    }
    // The passes from here on may draw anywhere in the widget.
    painter.setClipping(false);
    guarded("analog readout", [&] { paintAnalogReadout(painter); });
    guarded("navigation", [&] { paintNavigation(painter); });
    // Order matters: the veils come after the waveforms and the navigation, and the view buttons
    // last, so no veil covers them.
    paintFitRegionVeil(painter);
    paintScreenshotVeil(painter);
    paintViewButtons(painter);
}
