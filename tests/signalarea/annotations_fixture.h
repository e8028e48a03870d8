#pragma once

// The painter fixture with a view whose modifiers the test sets, and helpers
// for markers and time blocks of the bound workspace.

#include "common/wait_until.h"
#include "features/annotations/manager.h"
#include "painter_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>

namespace painter_test {

class AnnotationsView : public WorkspacePainter
{
public:
    using WorkspacePainter::WorkspacePainter;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;

protected:
    Qt::KeyboardModifiers keyboardModifiers() const override { return modifiers; }
};

// Writes the picture into $SIGNALAREA_PNG_DIR when set, for a look at it.
inline void save_annotations_picture(const QImage& image, const char* name)
{
    const QString folder = qEnvironmentVariable("SIGNALAREA_PNG_DIR");
    if (!folder.isEmpty()) {
        image.save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
    }
}

class AnnotationsFixture : public PainterFixture
{
protected:
    void SetUp() override
    {
        PainterFixture::SetUp();
        make_view();
    }

    void make_view()
    {
        view.reset();
        auto* created = new AnnotationsView(nullptr);
        annotated = created;
        view.reset(created);
        view->resize(view_width, view_height);
        view->show();
    }

    // Capture of `samples` samples, a square wave of period 100 on every channel
    // (high from 50 to 100 of each period), 1 pixel per sample, offset 10.
    void square_capture(std::int64_t samples = 1000, double scale = 1.0)
    {
        start_all_low();
        for (std::uint64_t channel = 0; channel < channels(); ++channel) {
            std::vector<std::pair<std::uint64_t, int>> edges;
            for (std::int64_t s = 50; s < samples; s += 50) {
                edges.emplace_back(static_cast<std::uint64_t>(s), (s / 50) % 2 == 1 ? 1 : 0);
            }
            add(channel, edges);
        }
        end_all(samples);
        bind(10, scale);
    }

    annotations::manager& notes() { return workspace->get_device()->get_annotations(); }
    annotations::markers& markers() { return notes().get_markers(); }
    annotations::tb_manager& blocks() { return notes().get_timeblocks(); }

    qint64 marker_at(qint64 sample)
    {
        const qint64 id = markers().add_marker(annotations::marker_ordinary);
        markers().move_marker(id, sample, annotations::markers::no_channel, 1.0, false, false,
                              annotations::markers::no_bound, annotations::markers::no_bound);
        return id;
    }

    // Middle of a channel's trace after the last paint.
    int row_middle(std::uint64_t channel)
    {
        return (view->channel_top(channel) + view->channel_bottom(channel)) / 2;
    }

    // Points at a sample's column on a channel's row, and paints.
    void point_at_sample(qint64 sample, std::uint64_t channel)
    {
        render();
        point_at(static_cast<int>(view->sample_to_x(sample)), row_middle(channel));
        render();
    }

    bool computed(qint64 block_id)
    {
        return test_wait::until([&] {
            return blocks().get_timeblock(block_id)->get_state() == annotations::timeblock::state_computed;
        });
    }

    static QString clipboard() { return QApplication::clipboard()->text(); }

    AnnotationsView* annotated = nullptr;
};

} // namespace painter_test
