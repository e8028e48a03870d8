// "Remove all markers" of the waveform view on a workspace holding n
// markers: the trigger and log markers, and user markers in pairs, all but
// one pair bound by a time block, and one more block between the trigger and
// the log marker. 40,002 markers (20,000 blocks) is the most a workspace
// holds (goal: under 100 ms). The time is that of the slot on the GUI thread,
// from the press to its return; the view paints afterwards.

#include "common/no_secrets.h"
#include "features/annotations/manager.h"
#include "global/app_settings.h"
#include "highlevel/mainwindow/signalarea/workspace_painter.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

// Fills the annotations with `markers` markers (at least the trigger and
// the log marker) as described above.
void fill(annotations::manager& notes, std::int64_t markers)
{
    annotations::markers& list = notes.get_markers();
    annotations::tb_manager& blocks = notes.get_timeblocks();
    const qint64 trigger = list.place_trigger_marker(10);
    const qint64 log = list.place_log_marker(20);
    blocks.add_timeblock(trigger, log, 0);
    const std::int64_t pairs = (markers - 2) / 2;
    for (std::int64_t i = 0; i < pairs; ++i) {
        const qint64 first = list.add_marker(annotations::marker_ordinary);
        const qint64 second = list.add_marker(annotations::marker_ordinary);
        list.move_marker(second, 1000 + i, annotations::markers::no_channel, 1.0, false, false,
                         annotations::markers::no_bound, annotations::markers::no_bound);
        if (i + 1 < pairs)
            blocks.add_timeblock(first, second, static_cast<std::uint64_t>(i % 4));
    }
}

void BM_RemoveAllMarkers(benchmark::State& state)
{
    QTemporaryDir folder;
    AppSettings settings(folder.path(), std::make_shared<NoSecrets>());
    AppSettings::setGlobal(&settings);
    {
        Workspace workspace(QStringLiteral("6403124A0001"), nullptr);
        trs::manager& transitions = workspace.get_device()->get_trs_manager();
        for (std::uint64_t channel = 0; channel < transitions.channels_count(); ++channel)
            transitions.get_channel_store(channel).transitions->set_end(1000000, 0);
        WorkspacePainter view(nullptr);
        view.resize(2000, 1000);
        view.workspaceChanged(nullptr, &workspace);
        annotations::manager& notes = workspace.get_device()->get_annotations();
        for (auto _ : state) {
            fill(notes, state.range(0));
            const auto start = std::chrono::steady_clock::now();
            view.onMarkersRemove();
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (notes.get_markers().count() != 2 || notes.get_timeblocks().count() != 0)
                state.SkipWithError("not every user marker or block was removed");
            notes.get_markers().remove_marker(annotations::markers::all_markers);
        }
        view.workspaceChanged(&workspace, nullptr);
    }
    AppSettings::setGlobal(nullptr);
    state.counters["markers"] = static_cast<double>(state.range(0));
}

} // namespace

BENCHMARK(BM_RemoveAllMarkers)
    ->Arg(1002)
    ->Arg(10002)
    ->Arg(annotations::manager::max_markers)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
