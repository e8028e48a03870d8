// What a waveform view's marker labels cost when the markers change under
// it: the first frame of a view bound to a workspace of many markers with
// costly names, then the frame after each of what a capture and a user do
// to the list: the capture's trigger marker placed ("trigger_ms"), a marker
// added ("add_ms") and that marker removed ("remove_ms"). Each is the
// median over the iterations; each iteration binds a new view (nothing kept
// from earlier paints); "cold_first_frame_ms" is the first iteration's, the
// process's first paint of these names when the case runs alone. A paint
// makes labels within a share of work and leaves the rest to the next ones:
// "label_frames" is how many frames make labels after the first one, and
// "all_labels_ms" the first frame and those together. Goals: a first frame of 250 ms at 1130 px and of
// 500 ms at 3840 px; the frame after an event, 30 ms at 1130 px.
// "peak_MB" is the most one of those frames raised the process's peak
// resident memory above what it held before the frame (goal for the name of
// a hundred million letters: 50 MB); "label_kB" what the view holds for the
// labels after the last frame, "closed_label_kB" once the workspace goes.
//
// Argument, the workspace (the markers spread evenly over a capture of a
// million samples, the whole capture in view): 0, 330 markers of 1,000
// letters of the first plane drawn at random (1 MB in a file); 1, one
// marker of 100,000,000 Latin letters; 2, a view 3,840 px wide, 1,230
// markers of 200 random letters; 3, 12,000 px wide, 3,900 markers of 200
// random letters; then names a person writes, 330 markers each: 4, 20
// ideographs; 5, 30 characters of words in several scripts; 6, 30
// characters of Latin words.

#include "bench/common/frame_timing.h"
#include "bench/common/painted_workspace.h"
#include "bench/common/process_memory.h"
#include "bench/signalarea/marker_names.h"
#include "features/annotations/manager.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace label_events {

using marker_names::name_kind;
using marker_names::names;

constexpr std::int64_t samples = 1000000;
constexpr int legend_width = 130;

struct workspace_case
{
    const char* what;
    int view_width;
    names markers;
    int iterations;
};

constexpr workspace_case cases[] = {
    {"330 x 1,000 random letters", 1130, {330, 1000, name_kind::letters}, 5},
    {"1 x 100,000,000 Latin letters", 1130, {1, 100000000, name_kind::sentence}, 5},
    {"3840 px, 1,230 x 200 random letters", 3840, {1230, 200, name_kind::letters}, 3},
    {"12000 px, 3,900 x 200 random letters", 12000, {3900, 200, name_kind::letters}, 2},
    {"330 x 20 ideographs", 1130, {330, 20, name_kind::ideographs}, 5},
    {"330 x 30 mixed scripts", 1130, {330, 30, name_kind::mixed}, 5},
    {"330 x 30 Latin words", 1130, {330, 30, name_kind::sentence}, 5},
};

// The process's peak resident memory set back to what it holds now, which
// is returned (MB); the allocator gives back what it holds free first.
double reset_peak_mb()
{
    malloc_trim(0);
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly)) {
        reset.write("5");
    }
    return process_status_kb("VmRSS:") / 1024.0;
}

double peak_mb()
{
    return process_status_kb("VmHWM:") / 1024.0;
}

struct events_view : painted_workspace
{
    explicit events_view(const workspace_case& kind)
        : painted_workspace(kind.view_width, painted_workspace::view_height)
    {
        square_wave(samples);
        std::vector<annotations::marker> records;
        for (std::int64_t i = 0; i < kind.markers.markers; ++i) {
            annotations::marker record;
            record.id = i + 1;
            record.sample =
                kind.markers.markers == 1 ? samples / 2 : (i * samples) / kind.markers.markers + 7;
            record.name = marker_names::long_name(i, kind.markers);
            records.push_back(std::move(record));
        }
        list().replace_all(std::move(records), -1, -1);
        workspace->get_ui()->set_annotation_mode(true);
        WaveformsSet set = workspace->get_ui()->get_waveforms_set();
        set.view_scale = (kind.view_width - legend_width) / static_cast<double>(samples);
        set.view_value_1 = 10;
        set.mk_visible = true;
        workspace->get_ui()->set_waveforms_set(set);
    }

    annotations::markers& list() { return workspace->get_device()->get_annotations().get_markers(); }

    // A frame, its duration in ms; `peak` keeps the most it raised the
    // process's peak memory.
    double timed_frame(double& peak)
    {
        const double before = reset_peak_mb();
        const auto start = std::chrono::steady_clock::now();
        frame();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        peak = std::max(peak, peak_mb() - before);
        return ms;
    }
};

void BM_MarkerLabelEvents(benchmark::State& state)
{
    const workspace_case& kind = cases[state.range(0)];
    state.SetLabel(kind.what);
    AppSettings* const settings_before = AppSettings::global();
    {
        events_view b(kind);
        std::vector<double> first, all_labels, trigger, add, remove;
        double peak = 0;
        int label_frames = 0;
        for (auto _ : state) {
            b.new_view();
            first.push_back(b.timed_frame(peak));
            // The frames after it that make the labels it left for them.
            double until_all = first.back();
            for (int frames = 0; frames < 1000; ++frames) {
                const double ms = b.timed_frame(peak);
                if (b.view->last_frame_counters().marker_labels_made == 0) {
                    break;
                }
                until_all += ms;
                label_frames = std::max(label_frames, frames + 1);
            }
            all_labels.push_back(until_all);
            // A capture's trigger marker, near the middle, in another place
            // each time.
            b.list().place_trigger_marker(samples / 2 + 1000 * static_cast<std::int64_t>(first.size()));
            trigger.push_back(b.timed_frame(peak));
            // A user's marker, placed as the view places one, then removed.
            const qint64 added = b.list().add_marker(annotations::marker_ordinary);
            b.list().move_marker(added, samples / 3, annotations::markers::no_channel, 1.0, false, true,
                                 annotations::markers::no_bound, annotations::markers::no_bound);
            add.push_back(b.timed_frame(peak));
            b.list().remove_marker(added);
            remove.push_back(b.timed_frame(peak));
            state.PauseTiming();
            b.list().remove_markers_of_type(annotations::marker_trigger);
            state.ResumeTiming();
        }
        state.counters["first_frame_ms"] = median_of(first);
        state.counters["cold_first_frame_ms"] = first.empty() ? 0 : first.front();
        state.counters["all_labels_ms"] = median_of(all_labels);
        state.counters["label_frames"] = label_frames;
        state.counters["trigger_ms"] = median_of(trigger);
        state.counters["add_ms"] = median_of(add);
        state.counters["remove_ms"] = median_of(remove);
        state.counters["peak_MB"] = peak;
        state.counters["label_kB"] = static_cast<double>(b.view->marker_label_bytes()) / 1024.0;
        b.view->workspaceChanged(b.workspace.get(), nullptr);
        state.counters["closed_label_kB"] = static_cast<double>(b.view->marker_label_bytes()) / 1024.0;
        b.view.reset();
    }
    AppSettings::setGlobal(settings_before);
}

[[maybe_unused]] const bool registered = [] {
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        benchmark::RegisterBenchmark("BM_MarkerLabelEvents", BM_MarkerLabelEvents)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(cases[k].iterations)
            ->Arg(static_cast<std::int64_t>(k));
    }
    return true;
}();

} // namespace label_events
