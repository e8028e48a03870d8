#pragma once

// A view of markers and time blocks drawn twice, plainly (every item drawn
// anew, as the view's passes describe it) and with the shortcuts a crowded
// view takes, and the two pictures compared: the same pixels, but in the
// circles of markers that a later one covers nearly whole, which the
// shortcuts leave out; the same item under the pointer.

#include "annotations_fixture.h"

#include "vel_widgets/theme/vel_color.h"

#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace painter_test {

// Where two pictures differ outside `left_out`: how many pixels, and the
// first of them; empty when nowhere.
inline std::string difference(const QImage& a, const QImage& b, const QRegion& left_out = QRegion())
{
    if (a.size() != b.size() || a.format() != b.format()) {
        return "pictures of another size or format";
    }
    int count = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y) && !left_out.contains(QPoint(x, y))) {
                if (count++ == 0) {
                    first = QPoint(x, y);
                }
            }
        }
    }
    if (count == 0) {
        return {};
    }
    std::ostringstream text;
    text << count << " pixels differ, the first at (" << first.x() << ", " << first.y() << "): " << std::hex
         << a.pixel(first) << " drawn plainly, " << b.pixel(first) << " with the shortcuts";
    return text.str();
}

class CrowdedView : public AnnotationsFixture
{
protected:
    void TearDown() override
    {
        Vel_widgets::Vel_color::instance()->setTheme(theme_before);
        AnnotationsFixture::TearDown();
    }

    void show_annotations(std::initializer_list<trs::ich> channels)
    {
        workspace->get_ui()->set_annotation_mode(true);
        for (const trs::ich channel : channels) {
            workspace->get_ui()->set_expand_channel(channel, true);
        }
    }

    // The device's watcher restarts every block when it reports the capture
    // as new data, whenever it gets to it: a restart between the two paints
    // compared would change the scene under them. The watchers are stopped
    // first, then every block computes once more, and the scene stays.
    void freeze_computed_scene()
    {
        workspace->get_device()->shut_down();
        blocks().restart_all();
        wait_until_computed();
    }

    void wait_until_computed()
    {
        ASSERT_TRUE(test_wait::until([&] {
            for (std::size_t i = 0; i < blocks().count(); ++i) {
                if (blocks().at(i)->get_state() != annotations::timeblock::state_computed) {
                    return false;
                }
            }
            return true;
        }));
    }

    void set_theme(bool dark)
    {
        Vel_widgets::Vel_color::instance()->setTheme(dark ? Vel_widgets::Vel_color::dark_theme
                                                          : Vel_widgets::Vel_color::light_theme);
        ZelvaroSet look = settings->getZelvaroSet();
        look.enable_printer_friendly_colors = !dark;
        settings->setZelvaroSet(look);
    }

    void set_marker_times(bool shown)
    {
        WaveformsSet set = settings->getWaveformsSet();
        set.time_mk = shown;
        settings->setWaveformsSet(set);
    }

    QImage render_as(QImage::Format format)
    {
        QImage image(view->size(), format);
        image.fill(Qt::black);
        view->render(&image);
        return image;
    }

    void point(QPoint at)
    {
        pointer = at;
        point_at(at.x(), at.y());
    }

    // Where the shortcuts leave out what the plain drawing draws, as
    // `transform` puts it: the circles of the markers another marker lies
    // within two columns of (under a circle drawn later that close a label
    // is left out, and of one column one marker is drawn), and the times of
    // the markers under the pointer together with another (only the last
    // writes its time there).
    QRegion covered_circles(const QTransform& transform = QTransform())
    {
        const int b = view_height - view->rows().bottom_height;
        std::vector<qint64> columns;
        for (const annotations::marker& record : markers().get_markers()) {
            columns.push_back(view->sample_to_x(record.sample));
        }
        std::sort(columns.begin(), columns.end());
        // A scaled circle's antialiased edge reaches a pixel further.
        auto mapped = [&transform](const QRect& area) {
            return transform.mapRect(area).adjusted(-2, -2, 2, 2);
        };
        QRegion covered;
        std::vector<qint64> under_pointer;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const int x = static_cast<int>(columns[i]);
            const bool close = (i > 0 && columns[i] - columns[i - 1] <= 2) ||
                               (i + 1 < columns.size() && columns[i + 1] - columns[i] <= 2);
            if (close) {
                covered += mapped(QRect(x - 10, b - 10, 20, 20));
            }
            if (pointer.x() > view->legend_width() &&
                (QRect(QPoint(x - 5, 50), QPoint(x + 4, b - 1)).contains(pointer) ||
                 QRect(x - 10, b - 10, 20, 20).contains(pointer))) {
                under_pointer.push_back(x);
            }
        }
        if (under_pointer.size() > 1) {
            for (const qint64 x : under_pointer) {
                covered += mapped(QRect(QPoint(static_cast<int>(x) - 50, b + 10),
                                        QPoint(static_cast<int>(x) + 49, b + 19)));
            }
        }
        return covered;
    }

    // What a paint leaves besides the picture.
    struct outcome
    {
        QImage image;
        qint64 hover_marker;
        qint64 hover_measure;
        QString hint;
    };

    outcome paint(QImage::Format format, bool plain)
    {
        view->setPlainDrawing(plain);
        outcome made{render_as(format), view->hover_marker(), view->hover_measure(),
                     view->cursor_hint().text};
        view->setPlainDrawing(false);
        return made;
    }

    // Paints plainly and with the shortcuts: the same pixels but in the
    // covered circles, the same item under the pointer.
    void expect_same_picture(QImage::Format format, const std::string& what)
    {
        SCOPED_TRACE(what);
        const outcome plain = paint(format, true);
        const outcome quick = paint(format, false);
        EXPECT_EQ(difference(plain.image, quick.image, covered_circles()), "");
        EXPECT_EQ(quick.hover_marker, plain.hover_marker);
        EXPECT_EQ(quick.hover_measure, plain.hover_measure);
        EXPECT_EQ(quick.hint, plain.hint);
    }

    // The same, with the pointer at each place, marker times hidden and
    // shown, in both themes.
    void expect_same_pictures(const char* zoom, const std::vector<QPoint>& pointers)
    {
        for (const QPoint& at : pointers) {
            point(at);
            for (const bool times : {false, true}) {
                set_marker_times(times);
                for (const bool dark : {false, true}) {
                    set_theme(dark);
                    std::ostringstream what;
                    what << zoom << ", pointer at (" << at.x() << ", " << at.y() << ")"
                         << (times ? ", marker times" : "") << (dark ? ", dark" : ", light");
                    expect_same_picture(QImage::Format_ARGB32, what.str());
                }
            }
        }
    }

    const int theme_before = Vel_widgets::Vel_color::instance()->getTheme();
    // Where point() put the pointer last; none before.
    QPoint pointer{-1, -1};
};

} // namespace painter_test
