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
    _geometry.mode = 0;
    _active_marker = -1;
    _active_measure = -1;
    setFocus();
    Workspace_UI* ui = _workspace->get_ui();
    if (!ui->get_annotation_mode()) {
        ui->set_annotation_mode(true);
        emit ui->updateToolButtonState();
    }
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
    _geometry.mode = 0;
    _active_marker = -1;
    _active_measure = -1;
    onMeasuresRemove();
    _active_marker = _menu_marker;
    refreshPacketFilter(true);
    _active_marker = -1;
    // One step for all of them, the trigger and log markers staying: the
    // list and the time blocks are each walked once and tell of it once.
    _workspace->get_device()->get_annotations().get_markers().remove_markers_of_type(
        annotations::marker_ordinary);
    _workspace->set_modified(true);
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

    // Markers are drawn where floor(sample x scale + 0.5) + origin lies in
    // [1, width + 50): an order kept by the samples. The nearest other
    // markers on screen are a marker's neighbours in that order.
    _marker_places.update(list);
    const std::vector<MarkerPlaces::place>& places = _marker_places.by_sample();
    const double scale = _geometry.scale;
    const qint64 origin = _geometry.legend_width + _geometry.offset;
    auto x_of = [&](const MarkerPlaces::place& place) {
        return static_cast<qint64>(std::floor(static_cast<double>(place.record.sample) * scale + 0.5)) +
               origin;
    };
    const auto first = std::partition_point(places.begin(), places.end(),
                                            [&](const MarkerPlaces::place& p) { return x_of(p) < 1; });
    const auto end = std::partition_point(
        first, places.end(), [&](const MarkerPlaces::place& p) { return x_of(p) < width() + 50; });
    struct shown
    {
        const MarkerPlaces::place* place;
        bool room;
    };
    std::vector<shown> on_screen;
    on_screen.reserve(static_cast<std::size_t>(end - first));
    for (auto it = first; it != end; ++it) {
        const qint64 x = x_of(*it);
        const bool crowded_left = it != places.begin() && x - x_of(*std::prev(it)) <= 49;
        const bool crowded_right = std::next(it) != places.end() && x_of(*std::next(it)) - x <= 49;
        on_screen.push_back({&*it, !crowded_left && !crowded_right});
    }
    // In list order: a later marker lies over an earlier one and takes the hover.
    std::sort(on_screen.begin(), on_screen.end(),
              [](const shown& a, const shown& b) { return a.place->index < b.place->index; });
    const bool stamps = !_plain_drawing && MarkerStamps::usable(painter);
    if (stamps) {
        _label_glyphs.start(painter, _font_12, QSize(20, 20));
    }
    // Each label's glyphs, looked up once.
    std::vector<const LabelGlyphs::shaped*> labels;
    if (stamps) {
        labels.reserve(on_screen.size());
        for (const shown& each : on_screen) {
            labels.push_back(&_label_glyphs.find(MarkerPlaces::label(*each.place)));
        }
    }
    std::vector<int> line_top(on_screen.size(), 50);
    if (!_plain_drawing) {
        std::vector<std::pair<int, const MarkerPlaces::place*>> lines;
        lines.reserve(on_screen.size());
        for (const shown& each : on_screen) {
            lines.emplace_back(static_cast<int>(x_of(*each.place)), each.place);
        }
        line_top = markerLineTops(lines, labels, painter);
    }
    _marker_times = markers_waveforms_set().time_mk;
    bool time_written = false;
    for (std::size_t k = 0; k < on_screen.size(); ++k) {
        const shown& each = on_screen[k];
        time_written = paintMarker(*each.place, x_of(*each.place), each.room, line_top[k],
                                   stamps ? labels[k] : nullptr, painter);
    }
    if (stamps && !on_screen.empty()) {
        // The painter as the markers drawn anew leave it.
        painter.setBrush(Qt::NoBrush);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setFont(time_written ? _font_10a : _font_12);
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

std::vector<int>
WorkspacePainter::markerLineTops(const std::vector<std::pair<int, const MarkerPlaces::place*>>& lines,
                                 const std::vector<const LabelGlyphs::shaped*>& labels, QPainter& painter)
{
    std::vector<int> tops(lines.size(), 50);
    // A line drawn again later in its column is left out: every marker's
    // line has the same dashes in the same pixels, and an opaque pen covers
    // them whole. (Nothing else a marker draws is covered whole by the
    // markers after it: the edges of its circle and of its label's glyphs
    // blend with what lies under them.)
    for (const QPen* pen : {&_marker_pen, &_marker_hover_pen, &_trigger_pen, &_trigger_hover_pen}) {
        if (pen->color().alpha() != 255) {
            return tops;
        }
    }
    std::vector<bool> column_taken(static_cast<std::size_t>(std::max(width() + 50, 1)), false);
    std::vector<MarkerStamps::line> shown;
    for (std::size_t k = lines.size(); k-- > 0;) {
        const auto column = static_cast<std::size_t>(lines[k].first);
        if (column_taken[column]) {
            tops[k] = -1;
        } else {
            column_taken[column] = true;
            shown.push_back(
                {lines[k].first, markerPen(lines[k].second->record, pointerOnMarker(lines[k].first))});
        }
    }
    // Above the circles only the lines draw, each in a column of its own:
    // with many of them, those parts are put down at once. A label reaching
    // up there (a tall glyph of a name from a file) keeps every line whole.
    constexpr int many_lines = 64;
    const int b = height() - _rows.bottom_height;
    const int split = b - 10 - 6;
    if (labels.empty() || shown.size() < many_lines || split <= 50) {
        return tops;
    }
    for (const LabelGlyphs::shaped* label : labels) {
        const std::optional<int> ink = _label_glyphs.ink_top(*label);
        if (!ink || b - 10 + *ink < split) {
            return tops;
        }
    }
    std::reverse(shown.begin(), shown.end());
    if (_marker_stamps.line_tops(painter, shown, 50, split, b, width())) {
        for (int& top : tops) {
            top = top == -1 ? -1 : split;
        }
    }
    return tops;
}

bool WorkspacePainter::paintMarker(const MarkerPlaces::place& place, qint64 x, bool room, int line_top,
                                   const LabelGlyphs::shaped* label, QPainter& painter)
{
    const annotations::marker& record = place.record;
    const int xi = static_cast<int>(x);
    const int b = height() - _rows.bottom_height;
    const QRect circle(xi - 10, b - 10, 20, 20);
    const bool hovered = pointerOnMarker(xi);
    const QPen& pen = markerPen(record, hovered);
    // Formatted only for the hint or the text under the circle: most
    // markers of a crowded view show neither.
    auto time_text = [this, &record] { return markerTimeText(record.sample); };
    if (hovered) {
        _cursor_hint.clear();
        // The hint is markup; a marker's name comes from the file as it is.
        _cursor_hint.text = QStringLiteral("M") + QString::fromStdString(record.name).toHtmlEscaped() +
                            QLatin1Char(' ') + time_text().toHtmlEscaped();
        if (record.id != _active_marker && _hover_zone != hover_arrow_left &&
            _hover_zone != hover_arrow_right) {
            _hover_marker = record.id;
            _geometry.hover_marker_sample = record.sample;
        }
        room = true;
    }
    if (line_top == 50) {
        painter.setPen(pen);
        painter.drawLine(xi, 50, xi, b);
    } else if (line_top > 50) {
        _marker_stamps.line_bottom(painter, pen, xi, 50, line_top, b);
    }
    _counters.marker_lines += line_top >= 50 ? 1 : 0;
    if (label != nullptr) {
        _marker_stamps.circle(painter, pen.color(), circle);
        painter.setPen(_bg_color);
        _label_glyphs.draw(painter, circle, MarkerPlaces::label(place), *label);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(pen.brush());
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.drawEllipse(circle);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(_bg_color);
        painter.setFont(_font_12);
        painter.drawText(circle, Qt::AlignCenter, MarkerPlaces::label(place));
    }
    _counters.draw_calls += 2;

    const bool time_shown = _marker_times || _hover_marker == record.id || _active_marker == record.id;
    if (!time_shown || !room) {
        return false;
    }
    painter.setPen(_accent_color);
    painter.setFont(_font_10a);
    painter.drawText(QRect(QPoint(xi - 50, b + 10), QPoint(xi + 49, b + 19)), Qt::AlignCenter, time_text());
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
