/*
 * Paints the bars that show and steer the visible part of the capture, and turns a drag into a new
 * offset during the paint itself. A paint with the mouse over a bar and no drag running stores in
 * _nav_grab where the thumb would be held; the paints of a following drag read it to move
 * _geometry.offset or _geometry.v_offset. The minimap picture is kept in _minimap between paints,
 * built when first needed and again after rows are hidden. Thumb and marker ticks map samples to
 * the bar by the same proportion, so they line up.
 */
#include "highlevel/mainwindow/signalarea/workspace_painter.h"

// The navigation bar standing for the whole capture (or its minimap, a
// picture of every channel's activity), its marker ticks, the vertical
// scroll bar of the rows, and the "Hide other channels" slot.

#include "features/annotations/manager.h"
#include "features/trs/manager.h"
#include "global/app_settings.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_colors.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_status.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Mixes one part accent with three parts background, then makes the result translucent. An accent
// red of 200 over a background red of 40 gives (200 + 120) / 4 = 80.
QColor navigation_bar_color(const QColor& accent, const QColor& bg)
{
    return QColor((accent.red() + 3 * bg.red()) / 4, (accent.green() + 3 * bg.green()) / 4,
                  (accent.blue() + 3 * bg.blue()) / 4, 100);
}

} // namespace

QColor WorkspacePainter::navigationBarColor() const
{
    return navigation_bar_color(_accent_color, _bg_color);
}

void WorkspacePainter::paintNavigation(QPainter& painter)
{
    // Cleared first because the painting below may return before it places a thumb, and the
    // rectangle of an earlier paint would then remain.
    _nav_thumb = QRect();
    _vertical_thumb = QRect();
    const AppSettings* settings = AppSettings::global();
    if (settings && settings->getZelvaroSet().enable_minimap) {
        paintMinimap(painter);
    } else {
        paintNavigationBar(painter);
    }
    paintVerticalScrollBar(painter);
}

void WorkspacePainter::paintNavigationBar(QPainter& painter)
{
    const QRectF bar(10, height() - 20, width() - 90, 15);
    if (bar.contains(_mouse_x, _mouse_y)) {
        _nav_hover = nav_over_bar;
    }
    painter.setPen(Qt::NoPen);
    painter.fillRect(bar, navigationBarColor());
    navigationThumb(painter, bar, false);
    paintBarMarkers(painter, bar);
}

void WorkspacePainter::paintMinimap(QPainter& painter)
{
    const QRectF bar(10, height() - _rows.legend_rows, width() - 90, _rows.legend_rows);
    if (bar.contains(_mouse_x, _mouse_y)) {
        _nav_hover = nav_over_bar;
    }
    // When buildMinimap() declines, _minimap stays null, the bar is left out and the next paint
    // tries again. A drag has no effect until then, as navigationThumb() is not reached.
    if (!_minimap) {
        buildMinimap();
    }
    if (!_minimap) {
        return;
    }
    painter.drawPixmap(bar, *_minimap, QRectF(_minimap->rect()));
    navigationThumb(painter, bar, true);
    paintBarMarkers(painter, bar);
}

// A running drag changes the offset first, then the visible range and the thumb are derived from
// it. The offset is the x of sample 0 counted from the legend's right edge: 10 is the resting
// place at the left, and it turns negative as the view moves into the capture.
void WorkspacePainter::navigationThumb(QPainter& painter, const QRectF& bar, bool minimap)
{
    const int w = width();
    const int lw = _geometry.legend_width;
    const qint64 n = _available;
    const double s = static_cast<double>(n) * _geometry.scale;
    const auto whole = static_cast<qint64>(s);
    if (_nav_drag == nav_drag_bar) {
        const int m = _mouse_x;
        qint64& offset = _geometry.offset;
        if (m <= 10) {
            offset = 10;
        } else if (m >= 10 + bar.width()) {
            offset = w - lw - 100 - whole;
        } else if (bar.width() > 0) {
            // The grab is a distance in view pixels: the sample under the mouse on the bar is
            // placed that far into the view, or at its middle when nothing was grabbed. With a
            // view and a bar of 1000 pixels, s = 10,000, m = 510 and a grab of -1, the offset
            // becomes 500 - 5000 = -4500.
            const qint64 grab = _nav_grab != -1 ? _nav_grab : (w - lw) / 2;
            offset = grab - static_cast<qint64>((m - 10) * s / bar.width());
            // Within bounds; a capture that fits stays at the left edge.
            const qint64 lowest = static_cast<qint64>(w - lw - 90) - whole;
            offset = std::max(std::min<qint64>(offset, 10), lowest);
            // A capture narrower than the view can make lowest greater than 10, and the max above
            // would then push it to the right; this puts it back.
            if (whole < w - lw - 20) {
                offset = 10;
            }
        }
        // The visible range follows the thumb within this paint.
        const double shifted = static_cast<double>(offset);
        // An offset of -4500 at scale 0.01 in a view of 1000 pixels gives samples 450,000 to
        // 550,000.
        _first_sample = static_cast<qint64>(-shifted / _geometry.scale);
        _last_sample = static_cast<qint64>((w - lw - shifted) / _geometry.scale);
    }
    // Nothing is drawn when the capture lies wholly outside the view; n <= 0 must leave here too,
    // since n divides below.
    if (lw + _geometry.offset > w || _first_sample > n || n <= 0) {
        return;
    }
    const double bw = bar.width();
    // Samples 450,000 to 550,000 of 1,000,000 on a bar 1000 wide become 460 to 560, counting from
    // the bar's left edge at 10.
    int left = _first_sample < 0 ? 10 : static_cast<int>(static_cast<double>(_first_sample) * bw / n + 10);
    const int right = _last_sample > n ? static_cast<int>(bw + 10)
                                       : static_cast<int>(static_cast<double>(_last_sample) * bw / n + 10);
    const int tw = right - left;
    left = std::max(left, 10);
    const QColor thumb(_accent_color.red(), _accent_color.green(), _accent_color.blue(), 120);
    // No grab is taken during a drag, as that would replace the point first held.
    const bool hovering = _nav_hover == nav_over_bar && _nav_drag == 0;
    const int y = static_cast<int>(bar.y());
    if (tw > 4) {
        const QRect drawn(QPoint(left, y), QPoint(left + tw - 1, y + static_cast<int>(bar.height()) - 1));
        painter.fillRect(drawn, thumb);
        _nav_thumb = drawn;
        if (hovering) {
            _nav_grab = -1;
            if (drawn.contains(_mouse_x, _mouse_y)) {
                // Scales the mouse's place in the thumb to view pixels, the unit the drag code
                // uses: 25 pixels into a thumb of 100 with a view of 1000 is 250.
                _nav_grab = static_cast<qint64>(w - lw) * (_mouse_x - left) / tw;
            }
        }
    } else {
        // A thumb of four pixels or less is replaced by an ellipse. It offers no point to hold, so
        // the grab stays at -1 and a drag centres the view on the mouse.
        const int ry = minimap ? static_cast<int>(_rows.legend_rows * 0.5) : 5;
        const QPoint centre(left, static_cast<int>(bar.y() + (minimap ? _rows.legend_rows * 0.5 : 7.5)));
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(thumb);
        painter.drawEllipse(centre, 3, ry);
        painter.setBrush(Qt::NoBrush);
        painter.setRenderHint(QPainter::Antialiasing, false);
        _nav_thumb = QRect(centre.x() - 3, centre.y() - ry, 7, 2 * ry + 1);
        if (hovering) {
            _nav_grab = -1;
        }
    }
}

void WorkspacePainter::paintBarMarkers(QPainter& painter, const QRectF& bar)
{
    const qint64 n = _available;
    if (!_workspace || n < 1) {
        return;
    }
    const annotations::markers& markers = _workspace->get_device()->get_annotations().get_markers();
    _marker_places.update(markers);
    const std::vector<MarkerPlaces::place>& places = _marker_places.by_sample();
    if (places.empty()) {
        return;
    }
    _trace_pen.setCapStyle(Qt::FlatCap);
    _trace_pen.setJoinStyle(Qt::RoundJoin);
    _trace_pen.setWidth(2);
    _trace_pen.setStyle(Qt::SolidLine);
    _trace_pen.setColor(_workspace->get_colors()->get_theme_color_c());
    QPen trigger = _trace_pen;
    trigger.setColor(Qt::red);
    const int y1 = static_cast<int>(bar.y() + 2);
    const int y2 = static_cast<int>(bar.y() + bar.height() - 2);
    auto x_of = [&](const MarkerPlaces::place& place) {
        return static_cast<int>(static_cast<double>(place.record.sample) * bar.width() / n + bar.x());
    };

    // Every marker is a tick at its column, in list order, the trigger's in
    // red with a bar on top. Ticks of one column are the same pixels, and
    // ticks of the same colour may be drawn in any order: only the order
    // of a trigger's tick and the ticks that touch it matters. So the
    // markers are walked by column (x keeps the samples' order): one tick
    // per column away from the triggers, each marker in list order near one.
    constexpr int touching = 8;
    std::vector<int> trigger_columns;
    for (const std::size_t position : _marker_places.triggers()) {
        trigger_columns.push_back(x_of(places[position]));
    }
    // A trigger's top bar reaches three columns to each side plus the pen's width, so ticks more
    // than 8 columns away cannot overlap it and their order is free.
    auto near_trigger = [&](int x) {
        return std::any_of(trigger_columns.begin(), trigger_columns.end(),
                           [x](int column) { return std::abs(column - x) <= touching; });
    };
    std::vector<int> columns;
    std::vector<const MarkerPlaces::place*> near;
    for (auto it = places.begin(); it != places.end();) {
        const int x = x_of(*it);
        // Finds the first marker past this column by binary search, which needs places sorted so
        // that x never falls.
        const auto next = std::partition_point(
            it, places.end(), [&](const MarkerPlaces::place& place) { return x_of(place) <= x; });
        if (near_trigger(x)) {
            for (auto each = it; each != next; ++each) {
                // These point into places, so _marker_places must not be updated again before the
                // last loop is done.
                near.push_back(&*each);
            }
        } else {
            columns.push_back(x);
        }
        it = next;
    }
    // A vertical line two pixels wide with flat caps covers the columns
    // x - 1 and x from y1 to y2: filled as that rectangle, which is the
    // same pixels for a fraction of a stroke's cost.
    const int top = std::min(y1, y2);
    const int length = std::abs(y2 - y1);
    for (const int x : columns) {
        painter.fillRect(QRect(x - 1, top, 2, length), _trace_pen.color());
    }
    std::sort(near.begin(), near.end(),
              [](const MarkerPlaces::place* a, const MarkerPlaces::place* b) { return a->index < b->index; });
    // An ordinary tick drawn again later in its column, with no trigger
    // tick between, is left out.
    std::vector<bool> covered(near.size(), false);
    std::vector<int> later_columns;
    // Walks backwards so that later ticks are known first. For a tick at 40, a trigger at 42 and
    // two more ticks at 40, the last tick is kept, the one before it is covered, the trigger
    // clears the memory, and the first tick is kept too.
    for (std::size_t k = near.size(); k-- > 0;) {
        const MarkerPlaces::place& place = *near[k];
        const int x = x_of(place);
        if (place.record.type == annotations::marker_trigger) {
            later_columns.clear();
        } else if (std::find(later_columns.begin(), later_columns.end(), x) != later_columns.end()) {
            covered[k] = true;
        } else {
            later_columns.push_back(x);
        }
    }
    for (std::size_t k = 0; k < near.size(); ++k) {
        if (covered[k]) {
            continue;
        }
        const int x = x_of(*near[k]);
        if (near[k]->record.type == annotations::marker_trigger) {
            painter.setPen(trigger);
            painter.drawLine(x - 3, y1, x + 3, y1);
            painter.drawLine(x, y1, x, y2);
        } else {
            painter.setPen(_trace_pen);
            painter.drawLine(x, y1, x, y2);
        }
    }
}

// Maps content pixels onto the bar. A drag updates v_offset before the thumb is placed, so the
// thumb follows the mouse within the same paint.
void WorkspacePainter::paintVerticalScrollBar(QPainter& painter)
{
    const int rows_height = _rows.rows_height;
    const int content_height = _rows.content_height;
    // Past this point content_height can divide, and the upper bound of the clamp below is not
    // negative.
    if (rows_height > content_height || content_height <= 0) {
        return;
    }
    const int w = width();
    const int h = height();
    painter.fillRect(QRect(QPoint(w - 20, 0), QPoint(w - 1, h - 31)), _bg_color);
    const QRectF bar(w - 20, 10, 15, h - 40);
    if (bar.contains(_mouse_x, _mouse_y)) {
        _nav_hover = nav_over_vertical;
    }
    painter.setPen(Qt::NoPen);
    painter.fillRect(bar, navigationBarColor());
    qint64& v_offset = _geometry.v_offset;
    const int n = _mouse_y;
    if (_nav_drag == nav_drag_vertical) {
        if (n <= 10) {
            v_offset = 0;
        } else if (n >= 10 + bar.height()) {
            v_offset = content_height - rows_height;
        } else {
            // With content of 1000, rows of 400, a bar of 400 and a grab of 100, a mouse at 190
            // gives 180 * 1000 / 400 - 100 = 350. Without a grab, rows_height is taken off
            // instead, which brings the thumb's lower end to the mouse.
            const qint64 grab = _nav_grab != -1 ? _nav_grab : rows_height;
            v_offset = std::clamp<qint64>(
                static_cast<qint64>((n - 10) * static_cast<double>(content_height) / bar.height()) - grab, 0,
                content_height - rows_height);
        }
    }
    const int top = static_cast<int>(static_cast<double>(v_offset) * bar.height() / content_height + 10);
    const int th = static_cast<int>(rows_height * bar.height() / content_height);
    const int x = static_cast<int>(bar.x());
    _vertical_thumb = QRect(QPoint(x, top), QPoint(x + 14, top + th - 1));
    painter.fillRect(_vertical_thumb, QColor(_accent_color.red(), _accent_color.green(), _accent_color.blue(), 120));
    if (_nav_hover == nav_over_vertical && _nav_drag == 0) {
        // On the thumb the held point is stored in content pixels: 40 pixels into a thumb of 160
        // with rows of 400 is 100. Above the thumb, 0 brings its top to the mouse; below it, -1
        // selects the rows_height fallback of the drag.
        _nav_grab = -1;
        if (n >= top && n < top + th && th > 0) {
            _nav_grab = static_cast<qint64>(n - top) * rows_height / th;
        } else if (n < top) {
            _nav_grab = 0;
        }
    }
}

// Draws the changes of each visible channel over the whole capture into one pixel row. An early
// return after the reset leaves _minimap null, which paintMinimap() checks. Channels beyond the
// number of legend rows are left out.
void WorkspacePainter::buildMinimap()
{
    if (!_workspace) {
        return;
    }
    _minimap.reset();
    _minimap_answers = 0;
    const qint64 n = _workspace->get_device()->get_trs_manager().get_available_samples();
    const int picture_width = static_cast<int>(width() - 90);
    // Without samples there is no scale for the picture (width / 0).
    if (n <= 0 || picture_width <= 0) {
        return;
    }
    const unsigned status = statusCode();
    if (status != Workspace_Status::offline && status != Workspace_Status::ready &&
        status != Workspace_Status::demo) {
        return;
    }
    Workspace_UI* ui = _workspace->get_ui();
    const QList<Element> hidden = ui->get_hidden_elements();
    QList<quint64> channels;
    for (const Element& element : ui->get_elements()) {
        if (element.is_visible() && !hidden.contains(element) && element.is_channel()) {
            channels.append(element.get_id());
        }
    }
    // The picture is as high as the bar: one pixel row per legend row.
    const int rows = std::max(1, _rows.legend_rows);
    // Drawn on an image with an alpha channel: the bar colour is translucent.
    QImage picture(picture_width, rows, QImage::Format_ARGB32_Premultiplied);
    // The theme's colours as they are now: the picture may be built before
    // the first paint of a binding.
    Workspace_colors* colors = _workspace->get_colors();
    picture.fill(navigation_bar_color(colors->get_theme_color_b(), colors->get_theme_color_a()));
    QPainter painter(&picture);
    // Pixels per sample: a picture 1000 wide for 1,000,000 samples gives 0.001, so a span from
    // 200,000 to 300,000 runs from pixel 200 to 300.
    const float k = static_cast<float>(picture_width) / static_cast<float>(n);
    auto px = [k](qint64 sample) { return static_cast<int>(static_cast<float>(sample) * k); };
    for (int y = 0; y < channels.size() && y < rows; ++y) {
        const quint64 channel = channels.at(y);
        if (channel >= _minimap_iterators.size()) {
            continue;
        }
        painter.setPen(colors->get_channel_color(static_cast<trs::ich>(channel)));
        trs::iterator& cursor = _minimap_iterators[channel];
        cursor.reset(0, static_cast<double>(k), n);
        const trs::tr first = cursor.previous();
        ++_minimap_answers;
        qint64 s = static_cast<qint64>(first.sample);
        std::uint8_t level = first.level;
        while (cursor.has_next() && s <= n) {
            const trs::tr t = cursor.next();
            ++_minimap_answers;
            const auto sample = static_cast<qint64>(t.sample);
            // A span whose level is above 1 becomes a line once its end is known; a change to
            // level 0 or 1 becomes a single point. The last change the iterator returns gets no
            // point, nor does one at sample 0.
            if (level > 1 && sample != s) {
                painter.drawLine(px(s), y, px(sample), y);
            }
            if (t.level < 2 && cursor.has_next() && sample != 0 && s != n) {
                painter.drawPoint(px(sample), y);
            }
            s = sample;
            level = t.level;
        }
    }
    painter.end();
    _minimap = std::make_unique<QPixmap>(QPixmap::fromImage(picture));
}

void WorkspacePainter::onHideOther()
{
    if (!_workspace) {
        return;
    }
    Workspace_UI* ui = _workspace->get_ui();
    const QList<Element> elements = ui->get_elements();
    // The element the menu was opened on stays; every other one is hidden.
    auto kept = [this](const Element& element) {
        if (_menu_channel == no_id && _menu_bus != no_id) {
            return element.is_bus() && element.get_id() == _menu_bus;
        }
        if (_menu_channel != no_id && _menu_bus == no_id) {
            return element.is_channel() && element.get_id() == _menu_channel;
        }
        return _menu_vac != no_id && element.is_vac() && element.get_id() == _menu_vac;
    };
    // Without an id to keep, kept() would be false for every element and all rows would be hidden,
    // so then nothing is.
    const bool any = (_menu_channel == no_id) != (_menu_bus == no_id) || _menu_vac != no_id;
    _workspace->change_display([&] {
        for (auto it = elements.crbegin(); any && it != elements.crend(); ++it) {
            if (!kept(*it)) {
                Element element = *it;
                ui->set_element_visible(element, false);
            }
        }
    });
    // The picture's rows are the visible channels, so it is out of date now and has to be rebuilt
    // before the repaint.
    buildMinimap();
    refresh();
}
