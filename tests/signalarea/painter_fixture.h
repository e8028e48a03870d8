/*
 * Sets up one waveform view for each test and lets the test drive it like a user. SetUp builds
 * settings in a temporary folder, then a workspace, then the view, which stays unbound until
 * bind() hands it the workspace. Tests write transitions into the channel stores, bind an offset
 * and scale, render, move the pointer and render again to compare pixels or read the view's state.
 */
#pragma once

// A waveform view bound to an offline workspace (a VT7G serial number with
// no device plugged) whose transitions the test writes, rendered offscreen
// into an image.

#include "common/no_secrets.h"
#include "features/trs/manager.h"
#include "features/trs/store.h"
#include "global/app_settings.h"
#include "highlevel/mainwindow/signalarea/workspace_painter.h"
#include "highlevel/workspace/overlay_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_colors.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace painter_test {

class PainterFixture : public ::testing::Test
{
protected:
    static constexpr int view_width = 1130; // 130-pixel legend, 1000-pixel trace area
    static constexpr int view_height = 700;

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The settings become global before the workspace and the view are constructed; the
        // earlier pointer is kept for TearDown.
        settings = std::make_unique<AppSettings>(folder.path(), std::make_shared<NoSecrets>());
        previous = AppSettings::global();
        AppSettings::setGlobal(settings.get());
        workspace = std::make_unique<Workspace>(QStringLiteral("6405732A0001"), nullptr);
        // The first argument is the sample period in seconds: 4e-8 gives 25 MHz.
        transitions().reset(4e-8, trs::manager::all_channels);
        view = std::make_unique<WorkspacePainter>(nullptr);
        view->resize(view_width, view_height);
        view->show();
    }

    // The view goes first because bind() gave it a raw pointer to the workspace. The global
    // pointer is put back before the fixture's members, the settings among them, are destroyed.
    void TearDown() override
    {
        view.reset();
        workspace.reset();
        AppSettings::setGlobal(previous);
    }

    trs::manager& transitions() { return workspace->get_device()->get_trs_manager(); }
    std::uint64_t channels() { return transitions().channels_count(); }

    // Appends transitions {sample, level} to a channel.
    void add(std::uint64_t channel, const std::vector<std::pair<std::uint64_t, int>>& list)
    {
        trs::channel_store_t store = transitions().get_channel_store(channel);
        std::lock_guard<std::mutex> lock(*store.mutex);
        for (const auto& [sample, level] : list) {
            store.transitions->add(sample, level);
        }
    }

    // Every channel low from sample 0; the test adds its transitions after.
    void start_all_low()
    {
        for (std::uint64_t channel = 0; channel < channels(); ++channel) {
            add(channel, {{0, 0}});
        }
    }

    // Every channel's data ends at `samples`.
    void end_all(std::int64_t samples)
    {
        for (std::uint64_t channel = 0; channel < channels(); ++channel) {
            trs::channel_store_t store = transitions().get_channel_store(channel);
            std::lock_guard<std::mutex> lock(*store.mutex);
            // Passing the current end level back moves the end without adding an edge.
            store.transitions->set_end(samples, store.transitions->get_end_state().level);
        }
    }

    // Unlike end_all(), the caller also chooses the level at the end.
    void end_channel(std::uint64_t channel, std::int64_t samples, int level)
    {
        trs::channel_store_t store = transitions().get_channel_store(channel);
        std::lock_guard<std::mutex> lock(*store.mutex);
        store.transitions->set_end(samples, static_cast<std::uint8_t>(level));
    }

    // Binds the view with this saved offset and scale.
    void bind(qint64 offset, double scale)
    {
        // The set is a copy, so it must be written back before the view is bound. The offset is in
        // pixels from the left of the trace area: -990 at scale 1.0 shows samples 990 to 1990.
        WaveformsSet set = workspace->get_ui()->get_waveforms_set();
        set.view_value_1 = offset;
        set.view_scale = scale;
        workspace->get_ui()->set_waveforms_set(set);
        view->workspaceChanged(nullptr, workspace.get());
    }

    QImage render()
    {
        QImage image(view->size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels; the fill keeps two renders comparable where nothing
        // is painted.
        image.fill(Qt::black);
        view->render(&image);
        return image;
    }

    void point_at(int x, int y)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers before returning, so the event can live on the stack and the next
        // render() follows the move.
        QCoreApplication::sendEvent(view.get(), &move);
    }

    QColor channel_color(std::uint64_t channel)
    {
        return workspace->get_colors()->get_channel_color(channel);
    }
    QColor background() { return workspace->get_colors()->get_theme_color_a(); }

    static bool near(QColor a, QColor b, int tolerance = 40)
    {
        // The differences of the three channels are summed and alpha is ignored: 3 + 3 + 6 = 12
        // fails a tolerance of 10.
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue()) <=
               tolerance;
    }

    // Declared first and so destroyed last, after the settings that were given its path.
    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings;
    AppSettings* previous = nullptr;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<WorkspacePainter> view;
};

} // namespace painter_test
