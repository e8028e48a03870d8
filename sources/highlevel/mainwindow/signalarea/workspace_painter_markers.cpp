// Marker pass and marker slots: vertical lines pinned to samples, the marker
// that follows the pointer (snapping to nearby edges), the go-to shortcuts,
// the clipboard text and the follow-up on the packet view's range filter.

#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include "features/annotations/manager.h"
#include "features/trs/manager.h"
#include "global/app_settings.h"
#include "global/textformat/textformat.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_colors.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "highlevel/workspace/workspace_views.h"
#include "vel_widgets/controls/vel_outside_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <vector>

namespace {

constexpr int max_markers = 99;

// Characters a paint may lay out or measure for labels it makes, per column
// of the view: a view's worth of names a person writes in one paint, a few
// paints for names that cost more.
constexpr std::size_t label_work_per_column = 16;

WaveformsSet markers_waveforms_set()
{
    AppSettings* settings = AppSettings::global();
    return settings ? settings->getWaveformsSet() : WaveformsSet();
}

} // namespace

bool WorkspacePainter::snapOverride(Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return held == Qt::ControlModifier || held == Qt::AltModifier;
}

bool WorkspacePainter::snapOverride() const
{
    return snapOverride(keyboardModifiers());
}

Qt::KeyboardModifiers WorkspacePainter::keyboardModifiers() const
{
    return QGuiApplication::queryKeyboardModifiers();
}

void WorkspacePainter::setMenuTarget(qint64 marker, qint64 measure, quint64 channel, quint64 bus)
{
    _menu_marker = marker;
    _menu_measure = measure;
    _menu_channel = channel;
    _menu_bus = bus;
}

QString WorkspacePainter::markerTimeText(qint64 sample) const
{
    if (externalClock()) {
        return TextFormat::formatSamples(sample, -1);
    }
    const double period = _workspace->get_device()->get_trs_manager().get_sampling_period();
    return TextFormat::formatValue(static_cast<double>(sample) * period, -1);
}

void WorkspacePainter::onMarkerAdd()
{
    if (!_workspace || _workspace->get_device()->get_trs_manager().get_available_samples() < 1) {
        return;
    }
    // A placement in progress stays where it stands.
    keepFollowed();
    _geometry.mode = 0;
    setFocus();
    showAnnotations();
    annotations::markers& list = _workspace->get_device()->get_annotations().get_markers();
    if (list.count() < max_markers) {
        AppSettings* settings = AppSettings::global();
        if (settings && !settings->getWaveformsSet().mk_visible) {
            WaveformsSet set = settings->getWaveformsSet();
            set.mk_visible = true;
            settings->setWaveformsSet(set);
        }
        updateGeometryInputs();
        _geometry.mode = mode_new_marker;
        _active_marker = list.add_marker(annotations::marker_ordinary);
        list.move_marker(_active_marker, _cursor_sample, annotations::markers::no_channel, _geometry.scale,
                         false, false, visibleLow(), visibleHigh());
    }
    refresh();
}

void WorkspacePainter::onMarkerMove()
{
    if (!_workspace || _menu_marker == -1) {
        return;
    }
    try {
        const annotations::marker record =
            _workspace->get_device()->get_annotations().get_markers().get_marker(_menu_marker);
        // The trigger and log markers stay where the capture and the log put them.
        if (record.type != annotations::marker_ordinary) {
            return;
        }
        keepFollowed();
        _geometry.mode = mode_move_marker;
        _active_marker_origin = record.sample;
        _active_marker = _menu_marker;
    } catch (const std::exception& error) {
        qWarning() << "marker not moved:" << error.what();
    }
}

void WorkspacePainter::onMarkerRemove()
{
    if (!_workspace || _menu_marker == -1) {
        return;
    }
    const qint64 active = _active_marker;
    _active_marker = _menu_marker;
    refreshPacketFilter(false);
    _active_marker = active;
    // The store removes the time blocks bounded by the marker with it.
    _workspace->get_device()->get_annotations().get_markers().remove_marker(_menu_marker);
    _active_marker = -1;
    _active_measure = -1;
    _geometry.mode = 0;
    _workspace->set_modified(true);
    refresh();
}

void WorkspacePainter::onMarkersRemove()
{
    if (!_workspace) {
        return;
    }
    // What follows the pointer goes back first: only what was there
    // before counts as removed.
    onCancel();
    onMeasuresRemove();
    _active_marker = _menu_marker;
    refreshPacketFilter(true);
    _active_marker = -1;
    // One step for all of them, the trigger and log markers staying: the
    // list and the time blocks are each walked once and tell of it once.
    annotations::markers& list = _workspace->get_device()->get_annotations().get_markers();
    const std::size_t before = list.count();
    list.remove_markers_of_type(annotations::marker_ordinary);
    // Only a removal needs saving (the time blocks went above).
    if (list.count() != before) {
        _workspace->set_modified(true);
    }
    refresh();
}

void WorkspacePainter::onMarkerClipboard()
{
    if (!_workspace || _menu_marker == -1) {
        return;
    }
    try {
        const annotations::marker record =
            _workspace->get_device()->get_annotations().get_markers().get_marker(_menu_marker);
        const QString text =
            QString::fromStdString(record.name) + QLatin1Char(' ') + markerTimeText(record.sample);
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    } catch (const std::exception& error) {
        qWarning() << "marker not copied:" << error.what();
    }
}

void WorkspacePainter::onCancel()
{
    if (_workspace) {
        annotations::manager& notes = _workspace->get_device()->get_annotations();
        try {
            switch (_geometry.mode) {
            case mode_new_marker:
                notes.get_markers().remove_marker(_active_marker);
                break;
            case mode_move_marker:
                notes.get_markers().move_marker(
                    _active_marker, _active_marker_origin, annotations::markers::no_channel, 1.0, true, true,
                    annotations::markers::no_bound, annotations::markers::no_bound);
                break;
            case mode_place_measure:
                cancelPlacement();
                break;
            case mode_move_measure:
                if (_active_measure != -1) {
                    notes.get_timeblocks().move_timeblock(_active_measure, _move_origin_sample,
                                                          _move_origin_channel,
                                                          static_cast<float>(_geometry.scale), false);
                }
                break;
            default:
                break;
            }
        } catch (const std::exception& error) {
            qWarning() << "cancel:" << error.what();
        }
    }
    _active_marker = -1;
    _active_measure = -1;
    _placed_measure = -1;
    _geometry.mode = 0;
    refresh();
}

void WorkspacePainter::onShortCutTrig()
{
    if (_workspace) {
        centerOnTriggerMarker();
    }
    update();
}

void WorkspacePainter::goToMarker(qint64 id)
{
    if (!_workspace) {
        return;
    }
    annotations::markers& list = _workspace->get_device()->get_annotations().get_markers();
    for (std::size_t i = 0; i < list.count(); ++i) {
        try {
            const annotations::marker record = list.at(static_cast<std::uint32_t>(i));
            if (record.id == id && record.type == annotations::marker_ordinary) {
                updateGeometryInputs();
                _geometry.centre_on(record.sample);
                return;
            }
        } catch (const std::exception&) {
            return;
        }
    }
}

void WorkspacePainter::followPointer(qint64 id)
{
    // The marker stays where the pointer left the view.
    if (!_pointer_inside) {
        return;
    }
    annotations::markers& list = _workspace->get_device()->get_annotations().get_markers();
    qint64 s = _cursor_sample;
    if (_cursor_sample_f < 0) {
        s = 0;
    } else if (_cursor_sample_f >= static_cast<double>(_available)) {
        s = _available;
    }
    const bool snap = !snapOverride();
    const qint64 lo = visibleLow();
    const qint64 hi = visibleHigh();
    const double scale = _geometry.scale;
    if (_hover_element.is_channel() && _hover_element.get_id() != no_id) {
        list.move_marker(id, s, _hover_element.get_id(), scale, snap, true, lo, hi);
    } else if (_hover_element.is_vac() && _hover_element.get_id() != no_id) {
        list.move_marker_vac(id, s, static_cast<qint64>(_hover_element.get_id()), scale, snap, true, lo, hi);
    } else if (_hover_element.get_id() == no_id || _hover_bus_channel == no_id) {
        list.move_marker(id, s, annotations::markers::no_channel, scale, false, true, lo, hi);
    }
}

void WorkspacePainter::paintMarkers(QPainter& painter)
{
    _geometry.hover_marker_sample = -1;
    annotations::markers& list = _workspace->get_device()->get_annotations().get_markers();
    if (_available < 1 || list.count() == 0 || !markers_waveforms_set().mk_visible ||
        !_workspace->get_ui()->get_annotation_mode()) {
        return;
    }
    _element_color = _workspace->get_colors()->get_theme_color_c();
    auto dashed = [](const QColor& colour) {
        QPen pen(QBrush(colour), 1, Qt::DashLine);
        return pen;
    };
    _marker_pen = dashed(mixColors(_element_color, _bg_color, 2, 1, 255));
    _marker_hover_pen = dashed(_element_color);
    _trigger_pen = dashed(mixColors(QColor(Qt::red), _bg_color, 2, 1, 255));
    _trigger_hover_pen = dashed(QColor(Qt::red));
    if (_active_marker != -1) {
        // A marker removed meanwhile (the capture side replaced the trigger
        // marker) follows nothing, as a marker no longer in the list.
        try {
            followPointer(_active_marker);
        } catch (const std::exception& error) {
            qWarning() << "marker" << _active_marker << "not moved:" << error.what();
        }
    }

    _marker_places.update(list);
    std::vector<shown_marker> shown = _plain_drawing ? everyMarkerShown() : uncoveredMarkers();
    // In list order: a later marker lies over an earlier one and takes the hover.
    std::sort(shown.begin(), shown.end(),
              [](const shown_marker& a, const shown_marker& b) { return a.place->index < b.place->index; });
    const bool stamps = !_plain_drawing && MarkerStamps::usable(painter);
    // Each label's glyphs, looked up once; kept under the marker's name
    // stamp, so that a marker added, removed or replaced (a capture's
    // trigger marker) makes no other label again. The labels not made yet
    // are made as far as the paint's share of work goes, and the rest by the
    // next paints, which this one asks for.
    std::vector<const LabelGlyphs::shaped*> labels(shown.size(), nullptr);
    bool labels_waiting = false;
    if (!_plain_drawing) {
        _label_glyphs.start(painter, _font_12, QSize(20, 20),
                            static_cast<std::size_t>(std::max(width(), 1)) * label_work_per_column);
        const std::uint64_t made_before = _label_glyphs.made();
        for (std::size_t k = 0; k < shown.size(); ++k) {
            if (shown[k].label) {
                labels[k] = markerLabel(shown[k].place->record, list, labels_waiting);
            }
        }
        _counters.marker_labels_made += static_cast<qint64>(_label_glyphs.made() - made_before);
    }
    const int line_top = stamps ? markerLineSplit(shown, labels, painter) : 50;
    _marker_times = markers_waveforms_set().time_mk;
    // The marker under the pointer is the last in list order there, but the
    // one following the pointer; a marker a shown one covers may be it.
    const MarkerPlaces::place* hovered = nullptr;
    // Of several markers under the pointer (close together) only the last
    // writes its time there: their times would lie over each other.
    std::size_t time_under_pointer = shown.size();
    for (std::size_t k = 0; k < shown.size(); ++k) {
        if (!pointerOnMarker(shown[k].x)) {
            continue;
        }
        time_under_pointer = k;
        const MarkerPlaces::place* under = shown[k].hover;
        if (under != nullptr && (hovered == nullptr || under->index > hovered->index)) {
            hovered = under;
        }
    }
    if (hovered != nullptr && _hover_zone != hover_arrow_left && _hover_zone != hover_arrow_right) {
        _hover_marker = hovered->record.id;
        _geometry.hover_marker_sample = hovered->record.sample;
    }
    bool time_written = false;
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const bool hover_time = _plain_drawing || k == time_under_pointer;
        time_written = paintMarker(shown[k], line_top, labels[k], stamps, hover_time, painter);
    }
    if (!_plain_drawing && !shown.empty()) {
        // The painter as the markers drawn plainly leave it.
        painter.setBrush(Qt::NoBrush);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setFont(time_written ? _font_10a : _font_12);
    }
    if (labels_waiting) {
        update();
    }
}

qint64 WorkspacePainter::markerColumn(const MarkerPlaces::place& place) const
{
    return _geometry.sample_to_x(place.record.sample);
}

std::pair<std::vector<MarkerPlaces::place>::const_iterator, std::vector<MarkerPlaces::place>::const_iterator>
WorkspacePainter::markersOnScreen() const
{
    // Markers are drawn where their column lies in [1, width + 50): an
    // order kept by the samples.
    const std::vector<MarkerPlaces::place>& places = _marker_places.by_sample();
    const auto first = std::partition_point(
        places.begin(), places.end(), [&](const MarkerPlaces::place& p) { return markerColumn(p) < 1; });
    const auto end = std::partition_point(
        first, places.end(), [&](const MarkerPlaces::place& p) { return markerColumn(p) < width() + 50; });
    return {first, end};
}

std::vector<WorkspacePainter::shown_marker> WorkspacePainter::everyMarkerShown() const
{
    const std::vector<MarkerPlaces::place>& places = _marker_places.by_sample();
    const auto [first, end] = markersOnScreen();
    std::vector<shown_marker> shown;
    shown.reserve(static_cast<std::size_t>(end - first));
    for (auto it = first; it != end; ++it) {
        // The nearest other markers are a marker's neighbours by sample.
        const qint64 x = markerColumn(*it);
        const bool crowded_left = it != places.begin() && x - markerColumn(*std::prev(it)) <= 49;
        const bool crowded_right = std::next(it) != places.end() && markerColumn(*std::next(it)) - x <= 49;
        const MarkerPlaces::place* hover = it->record.id != _active_marker ? &*it : nullptr;
        shown.push_back({&*it, static_cast<int>(x), !crowded_left && !crowded_right, true, hover});
    }
    return shown;
}

std::vector<WorkspacePainter::shown_marker> WorkspacePainter::uncoveredMarkers() const
{
    const std::vector<MarkerPlaces::place>& places = _marker_places.by_sample();
    const auto [first, end] = markersOnScreen();
    // Of the markers of one column only the last in list order shows: its
    // line has the same dashes in the same pixels as theirs, its circle lies
    // on theirs and its label over their labels.
    std::vector<shown_marker> columns;
    qint64 x = first != end ? markerColumn(*first) : 0;
    auto later = [](const MarkerPlaces::place* a, const MarkerPlaces::place* b) {
        return a == nullptr || (b != nullptr && b->index > a->index);
    };
    for (auto it = first; it != end;) {
        const MarkerPlaces::place* top = &*it;
        // The last but the marker following the pointer, which takes no hover.
        const MarkerPlaces::place* hover = it->record.id != _active_marker ? &*it : nullptr;
        auto next = std::next(it);
        qint64 next_x = 0;
        for (; next != end; ++next) {
            next_x = markerColumn(*next);
            if (next_x != x) {
                break;
            }
            if (later(top, &*next)) {
                top = &*next;
            }
            if (next->record.id != _active_marker && later(hover, &*next)) {
                hover = &*next;
            }
        }
        if (next == end && next != places.end()) {
            next_x = markerColumn(*next);
        }
        // Its time has room when no other marker lies within 49 pixels.
        const bool alone = std::next(it) == next;
        const bool room = alone && (it == places.begin() || x - markerColumn(*std::prev(it)) > 49) &&
                          (next == places.end() || next_x - x > 49);
        columns.push_back({top, static_cast<int>(x), room, true, hover});
        it = next;
        x = next_x;
    }
    // A circle drawn later this close covers the label beneath it, all but
    // a sliver at the edge of its circle: such a label is left out.
    constexpr int covering_columns = 2;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        for (std::size_t j = k > covering_columns ? k - covering_columns : 0;
             j < columns.size() && j <= k + covering_columns; ++j) {
            if (j != k && std::abs(columns[j].x - columns[k].x) <= covering_columns &&
                columns[j].place->index > columns[k].place->index) {
                columns[k].label = false;
                break;
            }
        }
    }
    return columns;
}

const LabelGlyphs::shaped* WorkspacePainter::markerLabel(const annotations::marker& record,
                                                         const annotations::markers& list, bool& waiting)
{
    if (const LabelGlyphs::shaped* kept = _label_glyphs.kept(record.name_stamp)) {
        return kept;
    }
    if (!_label_glyphs.may_make()) {
        waiting = true;
        return nullptr;
    }
    try {
        return &_label_glyphs.keep(record.name_stamp, MarkerPlaces::label(list, record));
    } catch (const std::exception&) {
        // Removed meanwhile by the capture side: no label until the list is
        // taken again.
        return nullptr;
    }
}

bool WorkspacePainter::pointerOnMarker(int x) const
{
    const int b = height() - _rows.bottom_height;
    const QPoint mouse(_mouse_x, _mouse_y);
    return _mouse_x > _geometry.legend_width &&
           (QRect(QPoint(x - 5, 50), QPoint(x + 4, b - 1)).contains(mouse) ||
            QRect(x - 10, b - 10, 20, 20).contains(mouse));
}

const QPen& WorkspacePainter::markerPen(const annotations::marker& record, bool hovered) const
{
    if (record.type == annotations::marker_trigger) {
        return hovered ? _trigger_hover_pen : _trigger_pen;
    }
    return hovered ? _marker_hover_pen : _marker_pen;
}

int WorkspacePainter::markerLineSplit(const std::vector<shown_marker>& shown,
                                      const std::vector<const LabelGlyphs::shaped*>& labels,
                                      QPainter& painter)
{
    // Above the circles only the lines draw, each shown marker in a column
    // of its own: with many of them, those parts are put down at once. A
    // label reaching up there (a tall glyph of a name from a file) keeps
    // every line whole.
    constexpr int many_lines = 64;
    const int b = height() - _rows.bottom_height;
    const int split = b - 10 - 6;
    if (shown.size() < many_lines || split <= 50) {
        return 50;
    }
    for (const QPen* pen : {&_marker_pen, &_marker_hover_pen, &_trigger_pen, &_trigger_hover_pen}) {
        if (pen->color().alpha() != 255) {
            return 50;
        }
    }
    for (std::size_t k = 0; k < shown.size(); ++k) {
        if (!shown[k].label) {
            continue;
        }
        if (labels[k] == nullptr) {
            // Nothing drawn there this paint.
            continue;
        }
        const std::optional<int> ink = _label_glyphs.ink_top(*labels[k]);
        if (!ink || b - 10 + *ink < split) {
            return 50;
        }
    }
    std::vector<MarkerStamps::line> lines;
    lines.reserve(shown.size());
    for (const shown_marker& each : shown) {
        lines.push_back({each.x, markerPen(each.place->record, pointerOnMarker(each.x))});
    }
    return _marker_stamps.line_tops(painter, lines, 50, split, b, width()) ? split : 50;
}

bool WorkspacePainter::paintMarker(const shown_marker& shown, int line_top, const LabelGlyphs::shaped* label,
                                   bool stamps, bool hover_time, QPainter& painter)
{
    const annotations::marker& record = shown.place->record;
    const int xi = shown.x;
    const int b = height() - _rows.bottom_height;
    const QRect circle(xi - 10, b - 10, 20, 20);
    const bool hovered = pointerOnMarker(xi);
    const QPen& pen = markerPen(record, hovered);
    bool room = shown.room;
    // Formatted only for the hint or the text under the circle: most
    // markers of a crowded view show neither.
    auto time_text = [this, &record] { return markerTimeText(record.sample); };
    // The name only of the markers drawn anew, or for the hint, read as far
    // as it shows: it may be long.
    annotations::markers& list = _workspace->get_device()->get_annotations().get_markers();
    if (hovered) {
        _cursor_hint.clear();
        // A marker's name comes from the file as it is: only what the status
        // line can show of it is read, and it reorders nothing around it.
        QString shown_name;
        try {
            shown_name = list.read_name(
                record.id, [](const std::string& whole) { return Vel_widgets::isolatedName(whole); });
        } catch (const std::exception&) {
            // Removed meanwhile by the capture side: no name.
        }
        const QString time_end = QLatin1Char(' ') + time_text();
        _cursor_hint.text = QStringLiteral("M") + shown_name + time_end;
        _cursor_hint.text_kept_end = time_end.size();
        room = room || hover_time;
    }
    // Its time shows under the pointer as the marker the pointer is on.
    const bool pointed = hovered && record.id != _active_marker && _hover_zone != hover_arrow_left &&
                         _hover_zone != hover_arrow_right;
    if (line_top == 50) {
        painter.setPen(pen);
        painter.drawLine(xi, 50, xi, b);
    } else {
        _marker_stamps.line_bottom(painter, pen, xi, 50, line_top, b);
    }
    ++_counters.marker_lines;
    if (stamps) {
        _marker_stamps.circle(painter, pen.color(), circle);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(pen.brush());
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.drawEllipse(circle);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(Qt::NoBrush);
    }
    ++_counters.marker_circles;
    painter.setPen(_bg_color);
    if (label != nullptr) {
        _label_glyphs.draw(painter, circle, *label, stamps);
        ++_counters.marker_labels;
    } else if (_plain_drawing) {
        QString text;
        try {
            text = MarkerPlaces::label(list, record);
        } catch (const std::exception&) {
            // Removed meanwhile by the capture side: no label.
        }
        painter.setFont(_font_12);
        painter.drawText(circle, Qt::AlignCenter, text);
        ++_counters.marker_labels;
    }
    _counters.draw_calls += 2;

    const bool time_shown = _marker_times || pointed || _active_marker == record.id;
    if (!time_shown || !room) {
        return false;
    }
    painter.setPen(_accent_color);
    painter.setFont(_font_10a);
    painter.drawText(QRect(QPoint(xi - 50, b + 10), QPoint(xi + 49, b + 19)), Qt::AlignCenter, time_text());
    ++_counters.marker_times;
    return true;
}

void WorkspacePainter::refreshPacketFilter(bool all)
{
    if (!_workspace) {
        return;
    }
    Workspace_Views* views = _workspace->get_views();
    annotations::manager& notes = _workspace->get_device()->get_annotations();
    trs::manager& transitions = _workspace->get_device()->get_trs_manager();
    PacketViewSet settings = views->get_packet_settings();
    QString copy = settings.text;
    qint64 block_start = -1;
    qint64 block_end = -1;
    if (_active_measure != -1) {
        try {
            const auto block = notes.get_timeblocks().get_timeblock(_active_measure);
            std::tie(block_start, block_end) = block->get_marker_ids();
        } catch (const std::exception&) {
            // No such block any more: no marker of it to look for.
        }
    }
    const double period = transitions.get_sampling_period();
    auto number = [](double value) { return QString::number(value, 'g', 6); };
    if (copy.contains(QStringLiteral("start"))) {
        copy.replace(QStringLiteral("start"), QStringLiteral("0"));
    }
    if (copy.contains(QStringLiteral("end"))) {
        copy.replace(QStringLiteral("end"),
                     number(static_cast<double>(transitions.get_available_samples()) * period));
    }
    annotations::markers& list = notes.get_markers();
    if (copy.contains(QLatin1Char('T'))) {
        const qint64 trigger = list.get_trigger_marker_id();
        if (trigger != -1) {
            try {
                copy.replace(QLatin1Char('T'),
                             number(static_cast<double>(list.get_marker(trigger).sample) * period));
            } catch (const std::exception&) {
                // Replaced meanwhile by the capture side: left as it is.
            }
        }
    }
    static const QRegularExpression marker_ref(QStringLiteral("[M][0-9]{1,}"));
    bool changed = false;
    int from = 0;
    for (;;) {
        const QRegularExpressionMatch match = marker_ref.match(copy, from);
        if (!match.hasMatch()) {
            break;
        }
        const qint64 id = match.captured(0).mid(1).toLongLong();
        int next = match.capturedStart(0) + match.capturedLength(0);
        try {
            const annotations::marker record = list.get_marker(id);
            if (id == _active_marker || id == block_start || id == block_end || all) {
                changed = true;
            }
            const QString time = number(static_cast<double>(record.sample) * period);
            copy.replace(match.capturedStart(0), match.capturedLength(0), time);
            next = match.capturedStart(0) + time.length();
        } catch (const std::exception&) {
            // No marker of that id: the reference stays as it is.
        }
        from = next;
    }
    const TextFormat::ValueRange range = TextFormat::parseRange(copy);
    if (static_cast<qint64>(range.high) != -1 && changed) {
        settings.text += QLatin1Char(' ');
        views->set_packet_settings(settings);
    }
}
