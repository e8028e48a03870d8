#pragma once

// The signal area of the main window: the time ruler, one row per visible
// element of the bound workspace with its logic trace, and the status
// screen while the workspace is busy. The geometry (offset, scale, zoom and
// navigation) lives in ViewGeometry; each paint pass has a source file of
// its own (workspace_painter_<pass>.cpp).

#include "features/annotations/marker.h"
#include "features/scripting/core/dec_item.h"
#include "features/trs/iterator.h"
#include "features/views_storage/decitems/iterator.h"
#include "global/app_settings_records.h"
#include "global/workspace_settings/workspace_layout_set.h"
#include "highlevel/mainwindow/signalarea/label_glyphs.h"
#include "highlevel/mainwindow/signalarea/marker_places.h"
#include "highlevel/mainwindow/signalarea/marker_stamps.h"
#include "highlevel/mainwindow/signalarea/row_layout.h"
#include "highlevel/mainwindow/signalarea/view_geometry.h"
#include "highlevel/workspace/element.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QIcon>
#include <QLinearGradient>
#include <QList>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace annotations {
struct marker;
class markers;
} // namespace annotations

struct channel_header;
class QAction;
class QMenu;
class QPainter;
class Workspace;
class WelcomePage;

namespace Vel_widgets {
class Vel_spinitem;
class Vel_lineedit;
class Vel_inplace_edit;
class Vel_bubble_manager;
} // namespace Vel_widgets

class WorkspacePainter : public QWidget
{
    Q_OBJECT

public:
    // Hint texts of the pointer position, sent after every paint. The
    // pulse texts are the view's own rich text; `text`, which holds what a
    // file brings (a marker's name), is plain text.
    struct cursor_txt
    {
        bool high_first = true;
        QString t_high;
        QString t_low;
        QString frequency;
        QString duty;
        QString text;
        // How many characters at the end of `text` show whatever its width
        // (a marker's time after its name).
        int text_kept_end = 0;
        void clear() { *this = cursor_txt(); }
    };

    // The view's hover codes written by the passes.
    static constexpr int hover_channel_row = 16;
    static constexpr int hover_arrow_left = 17;
    static constexpr int hover_arrow_right = 18;
    static constexpr int hover_overlay_handle = 256;
    static constexpr int hover_zoom_in = 41;
    static constexpr int hover_fit = 42;
    static constexpr int hover_zoom_out = 43;
    static constexpr int hover_fit_region = 44;
    static constexpr quint64 no_id = 65535;
    // Hover codes of the legend (cell, hidden-element tile, hide button,
    // label, reset-order and hidden-elements buttons).
    static constexpr int hover_legend_cell = 32;
    static constexpr int hover_hidden_tile = 34;
    static constexpr int hover_legend_hide = 33;
    static constexpr int hover_legend_label = 35;
    static constexpr int hover_reset_order = 39;
    static constexpr int hover_hidden_button = 40;
    // Interaction modes of the markers and time blocks.
    static constexpr int mode_new_marker = 3;
    static constexpr int mode_move_marker = 4;
    static constexpr int mode_place_measure = 5;
    static constexpr int mode_move_measure = 6;

    explicit WorkspacePainter(QWidget* parent);
    ~WorkspacePainter() override;

    qint64 x_to_sample(qint64 x) const { return _geometry.x_to_sample(x); }
    double x_to_sample_f(qint64 x) const { return _geometry.x_to_sample_f(x); }
    qint64 sample_to_x(qint64 sample) const { return _geometry.sample_to_x(sample); }

    // Read by the tests and by the neighbouring widgets.
    const ViewGeometry& geometry() const { return _geometry; }
    const RowLayout& rows() const { return _rows; }
    int legend_width() const { return _geometry.legend_width; }
    quint64 hover_channel() const { return _hover_channel; }
    int hover_zone() const { return _hover_zone; }
    // Sample of the ruler tick under the pointer after the last paint; -1 none.
    qint64 edit_snap() const { return _edit_snap; }
    // Highlighted decoded items fading in, and those of the previous
    // selection fading out.
    const QList<light_packet_t>& light_packets() const { return _light_packets; }
    const QList<light_packet_t>& leaving_light_packets() const { return _light_packets2; }
    bool is_fading() const { return _light_packet_timer.isActive(); }
    // The decoded item under the pointer after the last paint.
    const std::optional<script::dec_item>& hover_dec_item() const { return _hover_dec_item_data; }
    bool is_unlocked() const { return _unlocked; }
    int mode() const { return _geometry.mode; }
    QString tooltip_text() const { return _tooltip; }
    // What the view says over the trace area instead of waveforms: that a
    // stopped run kept nothing. Empty otherwise.
    QString stopped_note() const;
    const cursor_txt& cursor_hint() const { return _cursor_hint; }
    qint64 cursor_sample() const { return _cursor_sample; }
    qint64 hover_marker() const { return _hover_marker; }
    qint64 hover_measure() const { return _hover_measure; }
    qint64 active_marker() const { return _active_marker; }
    qint64 active_measure() const { return _active_measure; }
    qint64 placed_measure() const { return _placed_measure; }
    int place_step() const { return _place_step; }
    qint64 measure_grab() const { return _measure_grab; }
    const MeasurePresetList& measure_kinds() const { return _measure_kinds; }
    bool hidden_list_open() const { return _hidden_list_open; }
    // The bubble listing `hidden` hidden elements, and tile i in it.
    static QSize hiddenListSize(int hidden);
    static QRect hiddenTileRect(int i) { return QRect(39 + 30 * (i % 10), 12 + 30 * (i / 10), 20, 20); }
    void setHiddenListOpen(bool open)
    {
        _hidden_list_open = open;
        refresh();
    }
    // What the context menu was opened on (set by the menu before its
    // entries call the slots below).
    void setMenuTarget(qint64 marker, qint64 measure, quint64 channel, quint64 bus = no_id);
    // A left press while a marker or a time block follows the pointer
    // (modes 3 to 6): drops it, or takes the next placement step.
    void annotationPress();
    // True when the keyboard modifiers are exactly Ctrl or exactly Alt: a
    // following marker does not snap then.
    static bool snapOverride(Qt::KeyboardModifiers modifiers);
    bool snapOverride() const;
    const Element& drop_element() const { return _drop_element; }
    WelcomePage* welcome_page() const { return _welcome; }
    Vel_widgets::Vel_lineedit* rename_editor() const;
    bool server_connected() const { return _server_connected; }
    // The overlay transition whose grab handle is under the pointer:
    // channel (no_id none) and index (all bits set none).
    quint64 edit_slot() const { return _edit_slot; }
    quint32 edit_transition() const { return _edit_transition; }
    // Top and bottom line of a visible channel's trace after the last paint;
    // -1 when it has no row.
    int channel_top(quint64 channel) const;
    int channel_bottom(quint64 channel) const;

    // What the last frame asked of the stores and drew: transitions and
    // decoded items answered, and drawing calls of the traces and strips.
    struct frame_counters
    {
        qint64 iterator_answers = 0;
        qint64 draw_calls = 0;
        // Time blocks whose statistics table was read from the store.
        qint64 timeblock_tables = 0;
        // Marker lines, circles, labels and times drawn.
        qint64 marker_lines = 0;
        qint64 marker_circles = 0;
        qint64 marker_labels = 0;
        // Labels made for the paint (not kept from an earlier one).
        qint64 marker_labels_made = 0;
        qint64 marker_times = 0;
    };
    const frame_counters& last_frame_counters() const { return _counters; }
    // How many times the marker and navigation passes took the marker list
    // (once per change of the markers).
    std::uint64_t marker_list_takes() const { return _marker_places.takes(); }
    // Bytes the view holds for the markers' labels.
    std::size_t marker_label_bytes() const { return _label_glyphs.bytes(); }
    // Plain drawing: every marker and statistics table drawn anew with the
    // painter's own calls, none left out as covered by later ones. The
    // view's picture is the same either way, but in the circles of markers
    // a later one covers nearly whole (the tests compare the two).
    void setPlainDrawing(bool plain) { _plain_drawing = plain; }

    // Label of minor ruler tick k for step index idx: "+" a tenth-step count
    // and the unit (" ns" .. " s", or " Sa" .. " PSa" in state mode).
    static QString minorTickLabel(bool state_mode, int idx, qint64 k, double step);

    // Pointer and keyboard interaction (workspace_painter_input.cpp,
    // workspace_painter_menus.cpp).
    int nav_drag() const { return _nav_drag; }
    int analog_drag() const { return _analog_drag; }
    qint64 vac_scroll_id() const { return _vac_scroll_id; }
    const Element& press_element() const { return _press_element; }
    // The context menu of the last right press while it is open.
    QMenu* context_menu() const;
    // The element a context menu acts on when it is a virtual analog channel.
    void setMenuVac(quint64 vac) { _menu_vac = vac; }
    // Context menus of the trace area and of the legend column, built for the
    // menu ids (_menu_channel, _menu_bus, _menu_vac, _menu_marker,
    // _menu_measure) and shown at `global` without blocking.
    QMenu* showTraceMenu(const QPoint& global);
    QMenu* showLegendMenu(const QPoint& global);

    // Colour blend shared by the passes.
    static QColor mixColors(const QColor& c1, const QColor& c2, int w1, int w2, int alpha);
    static QColor withAlpha(QColor colour, int alpha)
    {
        colour.setAlpha(alpha);
        return colour;
    }
    // The colour of a message written straight on the view's ground (a
    // colour of the palette in use, printer-friendly or not): the theme's
    // text colour where it stands out from that ground at least as much as
    // from the theme's own background, else the grey that does, darker on a
    // light ground and lighter on a dark one.
    static QColor textOnGround(const QColor& ground);
    // The decoded-data views' filter of a time span in seconds:
    // "[ t1 ; t2 ]", each time with 9 decimals.
    static QString timeSpanFilter(double first, double last);

    // ---- Analog rows, navigation bar, minimap, vertical scroll bar and
    // region veils (workspace_painter_analog*.cpp, _navigation.cpp, _veils.cpp).
    // Hover codes of an analog legend cell: size grip and the zoom handles.
    static constexpr int hover_vac_size_grip = 48;
    static constexpr int hover_vac_zoom_in = 45;
    static constexpr int hover_vac_zoom_reset = 46;
    static constexpr int hover_vac_zoom_out = 47;
    // _analog_hover over an analog scroll bar: above, on and below the thumb.
    static constexpr int analog_above_thumb = 8;
    static constexpr int analog_on_thumb = 16;
    static constexpr int analog_below_thumb = 32;
    // _nav_hover: the navigation bar (or minimap), the vertical scroll bar.
    static constexpr int nav_over_bar = 2;
    static constexpr int nav_over_vertical = 16;
    // _nav_drag: the navigation thumb, the vertical thumb.
    static constexpr int nav_drag_bar = 1;
    static constexpr int nav_drag_vertical = 2;
    // _analog_drag while an analog scroll thumb is dragged.
    static constexpr int analog_drag_thumb = 2;
    // The colour of the region veils.
    static QColor veilColor() { return QColor(102, 102, 102, 127); }

    int nav_hover() const { return _nav_hover; }
    qint64 nav_grab() const { return _nav_grab; }
    int analog_hover() const { return _analog_hover; }
    quint64 hover_vac() const { return _hover_vac; }
    qint64 vac_scroll_dy() const { return _vac_scroll_dy; }
    quint64 vac_resize_id() const { return _vac_resize_id; }
    int vac_resize_size() const { return _vac_resize_size; }
    // The value readout box of the last paint (time 0 and position 0: none).
    struct readout
    {
        double time = 0;
        double value = 0;
        int x = 0;
        int y = 0;
        QColor color;
        QString unit;
    };
    const readout& analog_readout() const { return _readout; }
    // The minimap picture; null while none is built.
    const QPixmap* minimap() const { return _minimap.get(); }
    // Transitions the last minimap build asked of the iterators.
    qint64 minimap_answers() const { return _minimap_answers; }
    // Thumbs of the navigation bar and the vertical scroll bar as the last
    // paint drew them (empty when not drawn; an ellipse thumb's bounds).
    QRect nav_thumb() const { return _nav_thumb; }
    QRect vertical_thumb() const { return _vertical_thumb; }
    QRect vac_thumb() const { return _vac_thumb; }
    // The header line of a channel's legend cell for the families whose
    // header is one centred text (RM3x, RM5x, PA2, PE6); none for the others.
    channel_header centredHeader(quint64 channel) const;
    // The pointer handlers' side of these passes: the drag states, the
    // analog channel a scroll acts on, the channel a legend menu was opened
    // on, the analog channel being resized, and where a region selection began.
    void setNavDrag(int drag) { _nav_drag = drag; }
    void setAnalogDrag(int drag, qint64 vac)
    {
        _analog_drag = drag;
        _vac_scroll_id = vac;
    }
    void setVacScrollId(qint64 vac) { _vac_scroll_id = vac; }
    void setVacResize(quint64 vac) { _vac_resize_id = vac; }
    void setRegionStart(int x, int y)
    {
        _region_start_x = x;
        _region_start_y = y;
    }

signals:
    void addWorkspace();
    void cursorTime(QString txt);
    void cursorHint(WorkspacePainter::cursor_txt txt);
    // A stroke or a transition move of the signal overlay was written.
    void overlaysUpdated();
    // A double click on a decoded item: its time span as a filter text.
    void decItemClicked(QString filter);

public slots:
    void workspaceChanged(Workspace* from, Workspace* to);
    void refresh();
    void refreshTimeout();
    void refreshForced();
    void setLocked(bool locked) { _unlocked = !locked; }
    void lock() { _unlocked = false; }
    void unlock() { _unlocked = true; }
    // While an export runs: the spinner instead of the waveforms.
    void setLockedForExport(bool locked);
    // While a save, open or duplicate runs: the spinner as during an export,
    // over the welcome page too, and no input reaches the view.
    void setFileBusy(bool busy);

    void onMoveLeft();
    void onMoveRight();
    void onMoveUp();
    void onMoveDown();
    void onMoveToBegin(qlonglong sample);
    void onMoveToEnd(qlonglong sample);
    void onShortCutBegin();
    void onShortCutEnd();
    void onCenterAt(qlonglong sample);
    void onZoomIn();
    void onZoomOut();
    void onFitToScreen();
    void onNeedFitToScreen(qulonglong nb_samples);
    void onFitBetween(qlonglong sample1, qlonglong sample2);
    void onSelectItemsView(QList<light_packet_t> packets);
    void refreshTimeoutLightPacket();
    void onServeurConnection(bool en);
    void onDecItemRefresh(qulonglong id);
    void onShowInHV() {}
    void onVacAdded();
    void onCenterPos();
    void onFitToRegion();
    void vacZoomIn(qulonglong id);
    void vacZoomOut(qulonglong id);
    void vacZoomReset(qulonglong id);

    // Analog traces (workspace_painter_analog.cpp).
    void onVacSetLogScale();
    void onVacSetDecimalScale();
    void onVacChangeColor();
    void onVacSizeChanged(QAction* action);
    void onVacMoveUp();
    void onVacMoveDown();

    // Navigation bar and minimap (workspace_painter_navigation.cpp).
    void onHideOther();
    void buildMinimap();

    // Markers (workspace_painter_markers.cpp).
    void onMarkerAdd();
    void onMarkerMove();
    void onMarkerRemove();
    void onMarkersRemove();
    void onMarkerClipboard();
    void onCancel();
    void onShortCutTrig();
    void onShortCutMark0() { goToMarker(0); }
    void onShortCutMark1() { goToMarker(1); }
    void onShortCutMark2() { goToMarker(2); }
    void onShortCutMark3() { goToMarker(3); }
    void onShortCutMark4() { goToMarker(4); }
    void onShortCutMark5() { goToMarker(5); }
    void onShortCutMark6() { goToMarker(6); }
    void onShortCutMark7() { goToMarker(7); }
    void onShortCutMark8() { goToMarker(8); }
    void onShortCutMark9() { goToMarker(9); }

    // Links to the decoded-data views (workspace_painter_links.cpp): switch
    // the splitter to the packet or raw view and emit decItemClicked with
    // the visible time span or the span after or before _menu_marker.
    void onShowInPV();
    void onShowInRV();
    void onShowInPV_aftermarker();
    void onShowInPV_beforemarker();
    void onShowInRV_aftermarker();
    void onShowInRV_beforemarker();
    // Shows or hides the markers and time blocks of the bound workspace.
    void onAnnotationShowHide();

    // Screenshots (workspace_painter_screenshot.cpp): the whole view, or a
    // rectangle chosen by two clicks (modes 7 and 8).
    void onScreenShot();
    void onScreenShotSelect();

    // Time blocks (workspace_painter_timeblocks.cpp).
    void onMeasureAdd();
    void onMeasureAddCustom();
    void onMeasureEdit();
    void onMeasureMove();
    void onMeasureDuplicate();
    void onMeasureRemove();
    void onMeasuresRemove();
    void onMeasureShow() { showMeasures(true); }
    void onMeasureHide() { showMeasures(false); }
    void onMeasureClipboard();

    // Buses (workspace_painter_bus.cpp). The workspace keeps no bus records:
    // adding opens the bus dialog, removing drops the chosen bus's row, and
    // editing, the display format and the sub-channels do nothing.
    void onBusAdd();
    void onBusEdit() {}
    void onBusRemove();
    void onBusFormatChanged(QAction* /*action*/) {}
    void onBusShowsb(bool /*showsb*/) {}

public:
    // The trigger marker in the middle of the trace area; the span from the
    // trigger marker to the end of the capture across it.
    void centerOnTriggerMarker();
    void fitTriggerToEnd();
    // Opens the label editor on an element's label (a press on the label).
    void editLabel(const Element& element);
    // Closes the label editor, keeping what was typed (Return); the view
    // takes back the keys the editor had.
    void closeLabelEditor();
    // Closes the label editor and puts back the label it opened on (Escape).
    void cancelLabelEdit();
    // Restyles the context menus, tool tips, spinner, label editor and
    // welcome page after a theme change.
    void themeChanged();
    // The element grabbed in the legend, whose row follows the pointer;
    // a default element releases it.
    void setPressedElement(const Element& element, int grab_dy);
    // The interaction mode the input handlers set (13 drawing an overlay
    // stroke, 14 moving an overlay transition).
    void setMode(int mode);

private slots:
    void onSignalChanged(bool t_sample_change);
    void onButtonAddClicked() { emit addWorkspace(); }
    void onRename(QString name);

protected:
    // The workspace status code and progress figure the passes show.
    virtual unsigned statusCode() const;
    virtual int statusProgress() const;
    // The device samples on an external clock (state mode).
    virtual bool externalClock() const;
    // The modifiers held now; the markers' snapping reads them.
    virtual Qt::KeyboardModifiers keyboardModifiers() const;

    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // The pointer came over the view at that place.
    void pointerEntered(const QPointF& at);
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Grabs the rectangle between two corners (the larger corner's column
    // and row excluded) and offers to save it or copy it to the clipboard
    // (F12 and the second corner of a region call it).
    virtual void screenshot(const QPoint& a, const QPoint& b);
    // The file name the user picks in the save dialog; empty when cancelled.
    virtual QString screenshotFileName(const QString& start_path, const QString& filter);
    void resizeEvent(QResizeEvent* event) override;

private:
    // workspace_painter.cpp
    void resetInteraction();
    void resetHover();
    void updateGeometryInputs();
    void rebuildRulerSteps();
    void paintSignalArea(QPainter& painter, unsigned status);

    // workspace_painter_background.cpp
    void paintBackground(QPainter& painter);
    void layoutRows();

    // workspace_painter_ruler.cpp
    int rulerStepIndex() const;
    void paintTimeRuler(QPainter& painter);

    // workspace_painter_elements.cpp
    void paintElementsData(QPainter& painter);
    bool placeElementRow(const Element& element);
    void paintElementData(const Element& element, QPainter& painter);
    void paintChannelData(const Element& element, quint64 channel, QPainter& painter, quint64 bus);
    void paintTrace(quint64 channel, QPainter& painter, quint64 bus);

    // workspace_painter_pulse.cpp
    // The pulse under the pointer, read from the channel's transitions at
    // full resolution (not from the merged runs the trace is drawn from):
    // the segment holding the pointer's sample, which a transition ends
    // before the data's end, and the complete segment that follows it, or
    // else the one before it. Starts of -1: none.
    struct pulse_span
    {
        qint64 start = -1;
        qint64 end = -1;
        std::uint8_t level = 0;
        qint64 next_start = -1;
        qint64 next_end = -1;
        qint64 previous_start = -1;
        qint64 previous_end = -1;
    };
    pulse_span pulseAt(quint64 channel, qint64 sample);
    // Fills the cursor hint with the pulse: the time of its level first, the
    // other level's time (the following segment, else the preceding one),
    // and the frequency and duty cycle of the period the two make.
    void describePulse(const pulse_span& pulse);
    // A span of samples as the read-out and the dimension lines show it.
    QString spanText(qint64 samples) const;
    void paintDimensionLines(QPainter& painter, int x1, int x2, const QString& text);
    // The status bar's text of the time at a sample (a sample count on an
    // external clock); empty before sample 0 or without a workspace.
    QString pointerTimeText(qint64 sample) const;

    // workspace_painter_marks.cpp
    void paintDeviceMemory(quint64 channel, quint64 bus, QPainter& painter);
    void paintEdgeArrows(quint64 channel, quint64 bus, QPainter& painter);

    // workspace_painter_overlay.cpp
    void paintOverlayEditor(const Element& element, quint64 channel, QPainter& painter);

    // workspace_painter_slots.cpp
    void applyGoToTrigger(WaveformsSet& set);
    qint64 triggerMarkerSample() const;
    void vacZoom(qulonglong id, int direction);

    // workspace_painter_links.cpp
    void showSpanIn(ws_splitter_page_t page);
    void showMarkerSpanIn(ws_splitter_page_t page, bool after);
    // workspace_painter_screenshot.cpp
    void saveScreenshot(const QPixmap& picture);

    // workspace_painter_markers.cpp
    void paintMarkers(QPainter& painter);
    // A marker a paint draws, at column x; `room`: no other marker lies
    // within 49 pixels, so its time may be written; `label`: its label is
    // drawn (not covered by a later marker's circle); `hover`: the marker of
    // its column that takes the hover when the pointer is on it (the last
    // but the one following the pointer), none when there is none.
    struct shown_marker
    {
        const MarkerPlaces::place* place = nullptr;
        int x = 0;
        bool room = false;
        bool label = true;
        const MarkerPlaces::place* hover = nullptr;
    };
    qint64 markerColumn(const MarkerPlaces::place& place) const;
    // The markers whose column lies in [1, width + 50), by sample.
    std::pair<std::vector<MarkerPlaces::place>::const_iterator,
              std::vector<MarkerPlaces::place>::const_iterator>
    markersOnScreen() const;
    // Every marker on screen, drawn plainly.
    std::vector<shown_marker> everyMarkerShown() const;
    // The markers on screen less what later ones cover: one per column, and
    // no label under a circle drawn later close by.
    std::vector<shown_marker> uncoveredMarkers() const;
    // The marker's label glyphs, kept or shaped now; none when the marker
    // went meanwhile, or when this paint may make no more labels (`waiting`
    // is then set).
    const LabelGlyphs::shaped* markerLabel(const annotations::marker& record,
                                           const annotations::markers& list, bool& waiting);
    // Its line is drawn from row `line_top` down. With stamps its circle is
    // put down from _marker_stamps; with label glyphs its label from
    // _label_glyphs; drawing plainly, its label is drawn anew. Under the
    // pointer it writes its time wherever it lies when `hover_time`. True
    // when it wrote its time.
    bool paintMarker(const shown_marker& shown, int line_top, const LabelGlyphs::shaped* label, bool stamps,
                     bool hover_time, QPainter& painter);
    // The pointer lies on the line or the circle of a marker at x.
    bool pointerOnMarker(int x) const;
    const QPen& markerPen(const annotations::marker& record, bool hovered) const;
    // With many markers shown (one per column), puts down at once the parts
    // of their lines above their circles and returns the row their lines go
    // on from; else 50, their lines drawn whole.
    int markerLineSplit(const std::vector<shown_marker>& shown,
                        const std::vector<const LabelGlyphs::shaped*>& labels, QPainter& painter);
    void followPointer(qint64 id);
    QString markerTimeText(qint64 sample) const;
    void goToMarker(qint64 id);
    void refreshPacketFilter(bool all);

    // workspace_painter_input.cpp
    void leftPress(QMouseEvent* event);
    void rightPress(QMouseEvent* event);
    void legendPress();
    void editorRelease(bool move_following);
    bool acceptsPresses() const;
    void dragScroll(QMouseEvent* event);

    // workspace_painter_menus.cpp
    QMenu* newContextMenu();
    void addSizeMenu(QMenu* menu);

    // workspace_painter_timeblocks.cpp
    // Whether the workspace takes one more time block with `new_markers`
    // markers of its own (what a save writes must open whole again);
    // otherwise the user is told why the block is not added.
    bool roomForTimeblock(std::size_t new_markers);
    void measurePlacementStep();
    void cancelPlacement();
    // Whether the marker or time block following the pointer (modes 3 to 6),
    // left where it stands, differs from what the workspace held before: a
    // new one, or one moved away from where it was picked up.
    bool followedAnnotationChanged() const;
    // The annotation following the pointer stays where it stands (dropped,
    // or left there by another action) and follows it no more: the
    // workspace needs saving when that changed it. The caller sets the mode.
    void keepFollowed();
    void showMeasures(bool shown);
    // Annotations hidden show again for a marker or measure being added.
    void showAnnotations();
    // The sample bounds of markers placed by the view: the visible samples.
    qint64 visibleLow() const { return x_to_sample(_geometry.legend_width); }
    qint64 visibleHigh() const { return x_to_sample(width()); }

    // workspace_painter_measures.cpp
    void paintElementsMeasures(QPainter& painter);
    void paintElementMeasures(const Element& element, QPainter& painter);
    void paintChannelMeasures(quint64 channel, QPainter& painter);
    // Moves the block being moved (to the pointer) or placed (to the
    // channel under the pointer); nothing for -1.
    void followMeasure(qint64 id);
    void paintTimeblockMeasures(quint64 index, QPainter& painter);
    // The left and right column of the statistics table of a block between
    // the samples lo and hi (lo <= hi), within the trace area.
    std::pair<int, int> tableColumns(qint64 lo, qint64 hi) const;

    // workspace_painter_legend.cpp
    void paintLegendArea(QPainter& painter);
    void paintElementsLegend(QPainter& painter);
    void paintElementLegend(const Element& element, QPainter& painter);
    void paintChannelLegend(const Element& element, quint64 channel, QPainter& painter, quint64 bus,
                            qint8 index);
    void paintChannelHeader(QPainter& painter, const QRect& cell, quint64 channel);
    void paintKtHeader(QPainter& painter, const QRect& cell, quint64 channel);
    void paintVt7gHeader(QPainter& painter, const QRect& cell, quint64 channel);
    void paintLegendCorner(QPainter& painter);
    // Parts of a legend cell that channel and analog rows share: the
    // coloured bar with the default name turned upright, the hide button
    // (true when the pointer is on it) and the label line of a wide legend.
    void paintLegendNameBar(QPainter& painter, const QRect& bar, const QString& name);
    bool paintLegendHideButton(QPainter& painter, int lw, int top, const QPoint& mouse);
    void paintLegendLabel(QPainter& painter, const QRect& label, bool hovered, bool renaming,
                          const QString& text);
    // The text whole when it fits the width in that font, else cut at its
    // end with an ellipsis; a text from outside costs what shows of it
    // (Vel_widgets::shownName).
    static QString fittedText(const QFont& font, const QString& text, int width);

    // workspace_painter_decoded.cpp
    void paintHighlightBars(quint64 channel, QPainter& painter);
    void positionDecodedReaders();
    void paintDecodedItems(quint64 channel, QPainter& painter);
    void paintDecodedItem(const script::dec_item& item, QPainter& painter);

    // workspace_painter_status.cpp
    void paintStatusScreen(QPainter& painter, unsigned status);
    void paintStoppedNote(QPainter& painter);
    // A line of text on a framed patch of the view's ground, centred on a
    // point: it reads alike over bands, grid lines and traces.
    void paintTextBox(QPainter& painter, const QPoint& centre, const QFont& font, const QString& text,
                      const QColor& ink);
    void paintLiveBand(QPainter& painter);
    void paintViewButtons(QPainter& painter);
    void renderIcons();
    void updateCursorShape();

    struct ruler_step
    {
        double step;
        double samples_per_px_full;
        double scale_600;
    };

    QPointer<Workspace> _workspace;
    QString _tooltip;
    QTimer _refresh_timer;
    QTimer _light_packet_timer;
    QList<light_packet_t> _light_packets;
    QList<light_packet_t> _light_packets2;
    bool _unlocked = true;
    bool _painting = false;
    bool _locked_for_export = false;
    std::vector<ruler_step> _ruler_steps;
    ViewGeometry _geometry;
    RowLayout _rows;
    int _hover_zone = 0;
    QColor _bg_color;
    QColor _accent_color;
    QColor _element_color;
    QPen _trace_pen;
    qint64 _first_sample = 0;
    double _first_sample_f = 0;
    qint64 _last_sample = 0;
    double _last_sample_f = 0;
    qint64 _available = 0;
    int _rows_count = 0;
    int _measure_rows = 0;
    int _vac_count = 0;
    int _vac_units = 0;
    QList<int> _row_index;
    QList<int> _row_halves;
    QList<int> _row_measures;
    QList<int> _row_units;
    int _row_top = -1;
    int _row_bottom = -1;
    int _row_middle = -1;
    // Where the pointer is over the view; pointer_nowhere while it is not
    // over it (no pass finds anything under it then).
    static constexpr int pointer_nowhere = -1;
    int _mouse_x = pointer_nowhere;
    int _mouse_y = pointer_nowhere;
    int _drag_grab_dy = 0;
    cursor_txt _cursor_hint;
    Element _press_element;
    Element _drop_element;
    Element _hover_element;
    quint64 _hover_channel = no_id;
    quint64 _hover_bus = no_id;
    quint64 _hover_bus_channel = no_id;
    quint64 _hover_vac = no_id;
    quint64 _first_drawn_channel = no_id;
    quint64 _first_drawn_bus = no_id;
    quint64 _first_drawn_vac = no_id;
    qint64 _hover_marker = -1;
    qint64 _hover_measure = -1;
    // The moved or placed time block followed the pointer in this paint.
    bool _measures_followed = false;
    Vel_widgets::Vel_spinitem* _spinner = nullptr;
    Vel_widgets::Vel_inplace_edit* _rename_edit = nullptr;
    WelcomePage* _welcome = nullptr;
    Vel_widgets::Vel_bubble_manager* _bubbles = nullptr;
    quint64 _rename_channel = no_id;
    quint64 _rename_bus = no_id;
    quint64 _rename_vac = no_id;
    // The label the editor opened on, put back by Escape.
    QString _rename_origin;
    bool _server_connected = false;
    qint64 _cursor_sample = 0;
    double _cursor_sample_f = 0;
    // The pointer rests over the view (from its first move to its leaving),
    // and the time last sent for it.
    bool _pointer_inside = false;
    QString _pointer_time;
    qint64 _active_marker = -1;
    qint64 _active_measure = -1;
    qint64 _menu_marker = -1;
    qint64 _active_marker_origin = 0;
    quint64 _menu_channel = no_id;
    quint64 _menu_bus = no_id;
    qint64 _menu_measure = -1;
    // Time-block placement and move.
    MeasurePresetList _measure_kinds;
    qint64 _placed_measure = -1;
    quint64 _placed_channel = no_id;
    qint64 _click_marker = -1;
    qint64 _placed_start = -1;
    qint64 _placed_end = -1;
    int _place_step = 0;
    // 64 bits: captures run past 2^31 samples.
    qint64 _measure_grab = 0;
    quint64 _move_origin_channel = no_id;
    qint64 _move_origin_sample = 0;
    // Markers the current placement created (Esc removes only these).
    bool _placed_start_created = false;
    bool _hidden_list_open = false;
    // Resting and hovered pens of ordinary and trigger markers.
    QPen _marker_pen;
    QPen _marker_hover_pen;
    QPen _trigger_pen;
    QPen _trigger_hover_pen;
    QFont _font_segoe_14;
    QFont _font_10b;
    QFont _font_10c;
    // Signal-overlay editor state.
    quint64 _edit_channel = no_id;
    qint64 _edit_start = 0;
    qint64 _edit_end = 0;
    bool _edit_level = false;
    quint64 _edit_slot = no_id;
    quint32 _edit_transition = 0xffffffffu;
    std::vector<trs::iterator> _iterators;
    std::vector<decitems::iterator> _dec_readers;
    std::optional<script::dec_item> _hover_dec_item_data;
    QLinearGradient _gradient;
    QFont _font_12d;
    // The view buttons "plus", "expand", "search" and "minus".
    QIcon _icon_plus;
    QIcon _icon_expand;
    QIcon _icon_search;
    QIcon _icon_minus;
    // The legend corner's reset-order and hidden-elements buttons, the legend
    // cell's hide button, and the analog legend's handles.
    QIcon _icon_sort;
    QIcon _icon_hidden;
    QIcon _icon_hide;
    QIcon _icon_vac_plus;
    QIcon _icon_vac_expand;
    QIcon _icon_vac_minus;
    // Trace line of each channel drawn by the last paint, for hit tests.
    std::vector<std::pair<int, int>> _channel_rows;
    QFont _font_12;
    QFont _font_10a;
    QFont _font_12b;
    QFont _font_12c;
    qint64 _edit_snap = -1;
    frame_counters _counters;
    MarkerPlaces _marker_places;
    MarkerStamps _marker_stamps;
    LabelGlyphs _label_glyphs;
    // The time_mk flag of the waveform settings, read once per marker pass.
    bool _marker_times = false;
    // Every marker and statistics table is drawn anew, none left out.
    bool _plain_drawing = false;
    // Pointer and keyboard interaction. The hover codes of the navigation
    // bars (2 navigation bar, 16 vertical bar) and of the analog handles
    // (8 scroll up, 16 offset thumb, 32 scroll down) are written by the
    // passes; the drags are set by a press and cleared by the release.
    int _nav_hover = 0;
    int _nav_drag = 0;
    int _analog_hover = 0;
    int _analog_drag = 0;
    // Analog channel whose vertical scroll a slot or a thumb drag acts on
    // (-1 none), and the grab distance from the thumb's centre.
    qint64 _vac_scroll_id = -1;
    qint64 _vac_scroll_dy = 0;
    // Analog channel whose display size is dragged, and its provisional size.
    quint64 _vac_resize_id = no_id;
    int _vac_resize_size = -1;
    quint64 _menu_vac = no_id;
    int _press_x = 0;
    int _press_y = 0;
    // The pointer's place at its last move over the view (kept while it is
    // elsewhere: the second corner of a region stays there).
    int _drag_x = 0;
    int _drag_y = 0;
    // First corner of a screenshot or fit region.
    int _region_start_x = 0;
    int _region_start_y = 0;
    QPointer<QMenu> _context_menu;
    // The key of the keystroke acted on, until its release: its shortcut
    // override and its key press both reach the view.
    int _key_done = 0;
    // ---- Analog rows (workspace_painter_analog*.cpp).
    void paintAnalogData(const Element& element, quint64 id, QPainter& painter);
    void paintAnalogLegend(const Element& element, quint64 id, QPainter& painter);
    void paintAnalogScrollBar(const Element& element, quint64 id, QPainter& painter);
    void paintAnalogReadout(QPainter& painter);
    // The analog channel's range: max - min, or the decades between them on
    // the logarithmic scale; false when it has none to scroll (log, min <= 0).
    bool vacRange(quint64 id, double& range) const;
    // Display size in rows of an analog channel; the size being dragged for
    // the channel whose size grip is held.
    int vacDisplaySize(quint64 id) const;
    void vacMove(double direction);
    void vacSetScale(bool log_scale);

    // ---- Navigation bar, minimap, vertical scroll bar
    // (workspace_painter_navigation.cpp) and veils (workspace_painter_veils.cpp).
    void paintNavigation(QPainter& painter);
    void paintNavigationBar(QPainter& painter);
    void paintMinimap(QPainter& painter);
    void paintBarMarkers(QPainter& painter, const QRectF& bar);
    void paintVerticalScrollBar(QPainter& painter);
    // The drag of the navigation thumb and the thumb itself, on bar B of
    // this height; `minimap` draws a thin-thumb ellipse the bar's height.
    void navigationThumb(QPainter& painter, const QRectF& bar, bool minimap);
    QColor navigationBarColor() const;
    void paintFitRegionVeil(QPainter& painter);
    void paintScreenshotVeil(QPainter& painter);

    // Hover and drag state of these passes beside the members of the
    // pointer handling above.
    qint64 _nav_grab = -1;
    readout _readout;
    std::unique_ptr<QPixmap> _minimap;
    std::vector<trs::iterator> _minimap_iterators;
    qint64 _minimap_answers = 0;
    QRect _nav_thumb;
    QRect _vertical_thumb;
    QRect _vac_thumb;
    QPen _analog_thin_pen;
};

Q_DECLARE_METATYPE(WorkspacePainter::cursor_txt)
