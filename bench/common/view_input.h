#pragma once

// What a user's pointer does to a waveform view in the painting benchmarks:
// a move over it, which repaints it, and a notch of the wheel with Ctrl
// held, which zooms it in steps, one per frame, as the refresh timer paints.

#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

inline void move_pointer(WorkspacePainter& view, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
}

// One notch of the wheel at `at` with Ctrl held: in for a positive count.
inline void ctrl_wheel(WorkspacePainter& view, QPoint at, int notches)
{
    const QPointF position(at);
    QWheelEvent wheel(position, position, QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &wheel);
}

// Times a Ctrl+wheel zoom in from the whole capture per iteration: the notch
// and every frame of its animation, drawn by `frame`. The view is fitted to
// the whole capture before each (untimed), without binding it again, which
// would make it a new view. Sets "zoom_ms" (median of the whole zoom),
// "longest_frame_ms" (the median of each zoom's longest frame) and "frames"
// (of the last zoom).
template <typename Frame>
void time_wheel_zooms(benchmark::State& state, WorkspacePainter& view, QPoint at, Frame frame)
{
    using clock = std::chrono::steady_clock;
    auto ms = [](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::vector<double> zooms;
    std::vector<double> longest;
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        view.onFitToScreen();
        frame();
        state.ResumeTiming();
        const auto start = clock::now();
        ctrl_wheel(view, at, 1);
        double worst = 0;
        frames = 0;
        do {
            const auto before = clock::now();
            frame();
            worst = std::max(worst, ms(clock::now() - before));
            ++frames;
        } while (view.geometry().animating() && frames < 1000);
        zooms.push_back(ms(clock::now() - start));
        longest.push_back(worst);
    }
    if (zooms.empty()) {
        return;
    }
    std::sort(zooms.begin(), zooms.end());
    std::sort(longest.begin(), longest.end());
    state.counters["zoom_ms"] = zooms[zooms.size() / 2];
    state.counters["longest_frame_ms"] = longest[longest.size() / 2];
    state.counters["frames"] = frames;
}
