#pragma once

// A workspace with settings of its own, painted by a waveform view of its
// own into an image: what the painting benchmarks time, frame by frame.

#include "common/no_secrets.h"
#include "features/trs/manager.h"
#include "features/trs/store.h"
#include "global/app_settings.h"
#include "highlevel/mainwindow/signalarea/workspace_painter.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct painted_workspace
{
    // The view the painting benchmarks measure: a window's waveform area,
    // its traces 1000 px wide right of the legend.
    static constexpr int view_width = 1130;
    static constexpr int view_height = 700;
    static constexpr double trace_width = 1000.0;

    // An emptied capture of a 36-channel device at 25 MHz; no view yet.
    explicit painted_workspace(int width = view_width, int height = view_height)
        : image(width, height, QImage::Format_ARGB32_Premultiplied)
    {
        settings = std::make_unique<AppSettings>(folder.path(), std::make_shared<NoSecrets>());
        AppSettings::setGlobal(settings.get());
        workspace = std::make_unique<Workspace>(QStringLiteral("6405732A0001"), nullptr);
        workspace->get_device()->get_trs_manager().reset(4e-8, trs::manager::all_channels);
    }

    // A square wave of period 1000 on every channel over `samples` samples.
    void square_wave(std::int64_t samples)
    {
        trs::manager& transitions = workspace->get_device()->get_trs_manager();
        std::vector<trs::transition> wave;
        for (std::int64_t s = 0; s < samples; s += 500) {
            wave.push_back({static_cast<std::uint64_t>(s), static_cast<std::uint8_t>((s / 500) % 2)});
        }
        for (std::uint64_t channel = 0; channel < transitions.channels_count(); ++channel) {
            trs::channel_store_t store = transitions.get_channel_store(channel);
            std::lock_guard<std::mutex> lock(*store.mutex);
            store.transitions->add_batch(wave.data(), wave.size());
            store.transitions->set_end(samples, store.transitions->get_end_state().level);
        }
    }

    // A new view of the workspace, of the image's size, with nothing kept
    // from earlier paints.
    void new_view()
    {
        if (view) {
            view->workspaceChanged(workspace.get(), nullptr);
        }
        view = std::make_unique<WorkspacePainter>(nullptr);
        view->resize(image.size());
        view->show();
        view->workspaceChanged(nullptr, workspace.get());
    }

    // The view at this scale, `first_sample` at the left of the trace area.
    void show(double scale, qint64 first_sample)
    {
        WaveformsSet set = workspace->get_ui()->get_waveforms_set();
        set.view_scale = scale;
        set.view_value_1 = 10 - static_cast<qint64>(static_cast<double>(first_sample) * scale);
        workspace->get_ui()->set_waveforms_set(set);
        view->workspaceChanged(workspace.get(), nullptr);
        view->workspaceChanged(nullptr, workspace.get());
    }

    void frame()
    {
        view->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }

    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<WorkspacePainter> view;
    QImage image;
};
