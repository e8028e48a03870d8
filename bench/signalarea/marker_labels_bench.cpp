// Files of markers with long names, written by the workspace's own writer,
// opened and painted by a waveform view (1130 x 700 pixels, offscreen) with
// the whole capture in view.
//
// BM_LongNamesOpen: the open of the file and the first frame of a view bound
// to it, timed together per iteration; "first_frame_ms" is the frame alone
// (goal: 250 ms for eight markers of a million characters); "label_kB" is
// what the view holds for the markers' labels after that frame, "closed_label_kB"
// what it holds once the workspace is closed (0), and "rss_open_MB" /
// "rss_closed_MB" the process's resident memory above what it held before the
// open, with the workspace open and painted, and after it was closed.
// BM_LongNamesFrame: later frames (goal: 16 ms). BM_LongNamesPointerMove: the
// pointer moved over a marker near the middle (its circle and its line in
// turn) and the repaint it asks for, with the marker's hover (goal: 16 ms).
// BM_LongNamesWheelZoom: a Ctrl+wheel zoom into the middle of the capture,
// every frame of its animation (goal: 16 ms a frame). Each reports
// "label_kB_max", the most the labels held after any of its frames.
//
// Argument, the file: 0, 40,000 ordinary markers whose names are 1,000
// characters long (about 41 MB): the most ordinary markers a file brings,
// each name far wider than the view. 1, 8 markers whose names are 8,000,000
// characters long, Latin, Greek, Cyrillic, CJK and emoji mixed (about 150
// MB): the longest names a file carries. Then 8 markers of each kind of name
// made to be costly: 2, 1,000,000 zero-width spaces (U+200B); 3, "a" and
// 100,000 combining acute accents; 4, 100,000 pairs of right-to-left
// override and pop (U+202E U+202C); 5, 1,000,000 ideographs drawn at random;
// 6, 1,000,000 letters of the first plane drawn at random; 7, 8 markers
// named by 1,000,000 characters of the mixed scripts of 1.
//
// BM_OneMarkerFileInWindow: a file of one marker (about 0.5 MB) opened through
// the main window's open, as a user opens it: "open_ms" until the tab shows
// it, "first_frame_ms" the waveform view's first frame with it (goal: 50 ms),
// "frame_ms" later frames, "zoom_frame_ms" the longest frame of a Ctrl+wheel
// zoom, "hover_ms" the pointer moved onto the marker, the view's frame and
// what the window draws for it, "hover_frame_ms" that frame alone (goals:
// 16 ms), "label_kB_max" and
// "closed_label_kB" as above. Argument: 0, the marker named by 50,000 pairs
// of U+202E U+202C; 1, by "a" and 100,000 combining acute accents.
// BM_LongNamesHoverText: the pointer on the line of a marker, then of the
// next one, each frame followed by the status line the view's hint fills,
// laid out and painted (goal: 16 ms); "hint_chars" is what the line holds.

#include "bench/common/frame_timing.h"
#include "bench/common/painted_workspace.h"
#include "bench/common/process_memory.h"
#include "bench/common/view_input.h"
#include "bench/signalarea/marker_names.h"
#include "features/annotations/manager.h"
#include "highlevel/mainwindow/mainwindow.h"
#include "highlevel/mainwindow/statusbar/statusbar_item_cursorinfo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLayout>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t capture_samples = 1000000;

using marker_names::long_name;
using marker_names::name_kind;
using marker_names::names;

constexpr names files[] = {
    {40000, 1000, name_kind::sentence},         {8, 8000000, name_kind::mixed},
    {8, 1000000, name_kind::zero_width_spaces}, {8, 100000, name_kind::accents},
    {8, 100000, name_kind::bidi_pairs},         {8, 1000000, name_kind::ideographs},
    {8, 1000000, name_kind::letters},          {8, 1000000, name_kind::mixed},
};

constexpr names one_marker_files[] = {{1, 50000, name_kind::bidi_pairs}, {1, 100000, name_kind::accents}};

// The workspace of `b` with `kind`'s markers over a square wave, written to
// `file`; the workspace goes.
bool write_marker_file(painted_workspace& b, const names& kind, const QString& file)
{
    b.square_wave(capture_samples);
    std::vector<annotations::marker> records;
    for (std::int64_t i = 0; i < kind.markers; ++i) {
        annotations::marker record;
        record.id = i + 1;
        // One marker in the middle of the capture.
        record.sample = kind.markers == 1 ? capture_samples / 2 : (i * capture_samples) / kind.markers + 7;
        record.name = long_name(i, kind);
        records.push_back(std::move(record));
    }
    Workspace& workspace = *b.workspace;
    workspace.get_device()->get_annotations().get_markers().replace_all(std::move(records), -1, -1);
    workspace.get_ui()->set_annotation_mode(true);
    WaveformsSet set = workspace.get_ui()->get_waveforms_set();
    set.view_scale = painted_workspace::trace_width / static_cast<double>(capture_samples);
    set.view_value_1 = 10;
    set.mk_visible = true;
    workspace.get_ui()->set_waveforms_set(set);
    const bool written = workspace.saveFile(file);
    b.workspace.reset();
    return written;
}

double resident_mb()
{
    return process_status_kb("VmRSS:") / 1024.0;
}

double label_kb(const WorkspacePainter& view)
{
    return static_cast<double>(view.marker_label_bytes()) / 1024.0;
}

// The most the labels held after any frame since the last reset.
struct label_peak
{
    void note(const WorkspacePainter& view) { kb = std::max(kb, label_kb(view)); }
    double kb = 0;
};

struct long_names_view : painted_workspace
{
    explicit long_names_view(const names& kind) : painted_workspace()
    {
        file = folder.path() + QStringLiteral("/long-marker-names.orbel");
        if (!write_marker_file(*this, kind, file)) {
            file.clear();
        }
        view = std::make_unique<WorkspacePainter>(nullptr);
        view->resize(image.size());
        view->show();
    }

    // Opens the file into a new workspace and binds the view to it.
    bool open()
    {
        auto opened = std::make_unique<Workspace>(nullptr);
        if (!opened->loadFile(file)) {
            return false;
        }
        workspace = std::move(opened);
        view->workspaceChanged(nullptr, workspace.get());
        return true;
    }

    void close()
    {
        view->workspaceChanged(workspace.get(), nullptr);
        workspace.reset();
        malloc_trim(0);
    }

    void noted_frame()
    {
        frame();
        peak.note(*view);
    }

    // The column of the marker nearest the middle of the view.
    int middle_marker_x() const
    {
        int nearest = view->width() / 2;
        qint64 distance = -1;
        for (const annotations::marker& record :
             workspace->get_device()->get_annotations().get_markers().get_positions()) {
            const qint64 x = view->sample_to_x(record.sample);
            if (distance == -1 || std::abs(x - view->width() / 2) < distance) {
                distance = std::abs(x - view->width() / 2);
                nearest = static_cast<int>(x);
            }
        }
        return nearest;
    }

    QString file;
    label_peak peak;
};

std::unique_ptr<long_names_view> made[std::size(files)];

long_names_view& bench(std::int64_t file)
{
    auto& view = made[file];
    if (!view)
        view = std::make_unique<long_names_view>(files[file]);
    return *view;
}

void BM_LongNamesOpen(benchmark::State& state)
{
    long_names_view& b = bench(state.range(0));
    if (b.file.isEmpty()) {
        state.SkipWithError("the file was not written");
        return;
    }
    b.close();
    double label_kb_open = 0;
    double closed_kb = 0;
    double open_mb = 0;
    double closed_mb = 0;
    std::vector<double> first_frames;
    const double before_mb = resident_mb();
    // Before each timed open (untimed): the figures of the one before it,
    // then its close.
    auto close_and_measure = [&] {
        label_kb_open = label_kb(*b.view);
        open_mb = resident_mb() - before_mb;
        b.close();
        closed_kb = label_kb(*b.view);
        closed_mb = resident_mb() - before_mb;
    };
    const bool timed = time_frames(
        state,
        [&] {
            if (b.workspace) {
                close_and_measure();
            }
        },
        [&] {
            if (!b.open()) {
                state.SkipWithError("the file did not open");
                return;
            }
            QElapsedTimer clock;
            clock.start();
            b.frame();
            first_frames.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        });
    if (b.workspace) {
        close_and_measure();
    }
    if (timed && !first_frames.empty()) {
        state.counters["first_frame_ms"] = median_of(first_frames);
        state.counters["label_kB"] = label_kb_open;
        state.counters["closed_label_kB"] = closed_kb;
        state.counters["rss_open_MB"] = open_mb;
        state.counters["rss_closed_MB"] = closed_mb;
        state.counters["file_MB"] = static_cast<double>(QFileInfo(b.file).size()) / 1e6;
    }
}

// Later frames with the workspace open and painted once.
long_names_view& opened(benchmark::State& state)
{
    long_names_view& b = bench(state.range(0));
    if (!b.workspace && (b.file.isEmpty() || !b.open())) {
        state.SkipWithError("the file did not open");
    }
    b.show(painted_workspace::trace_width / static_cast<double>(capture_samples), 0);
    b.frame();
    b.peak = label_peak();
    return b;
}

void BM_LongNamesFrame(benchmark::State& state)
{
    long_names_view& b = opened(state);
    if (time_frames(
            state, [] {}, [&] { b.noted_frame(); })) {
        state.counters["label_kB_max"] = b.peak.kb;
    }
}

void BM_LongNamesPointerMove(benchmark::State& state)
{
    long_names_view& b = opened(state);
    const int circles = painted_workspace::view_height - b.view->rows().bottom_height;
    // On the marker's circle, then a pixel beside on its line.
    const int x = b.middle_marker_x();
    bool on_circle = true;
    qint64 hovered = -1;
    if (time_frames(
            state, [] {},
            [&] {
                move_pointer(*b.view, on_circle ? QPoint(x, circles) : QPoint(x + 1, 300));
                b.noted_frame();
                hovered = b.view->hover_marker();
                on_circle = !on_circle;
            })) {
        state.counters["label_kB_max"] = b.peak.kb;
        if (hovered == -1) {
            state.SkipWithError("no marker under the pointer");
        }
    }
}

void BM_LongNamesWheelZoom(benchmark::State& state)
{
    long_names_view& b = opened(state);
    time_wheel_zooms(state, *b.view, QPoint(630, 300), [&] { b.noted_frame(); });
    state.counters["label_kB_max"] = b.peak.kb;
}

// ---- one marker's file opened through the main window ------------------

// Times each paint of one widget: the paint is carried out from the filter,
// so that its end is seen.
class paint_clock : public QObject
{
public:
    explicit paint_clock(QWidget& widget) : widget_(widget) { widget_.installEventFilter(this); }
    ~paint_clock() override { widget_.removeEventFilter(this); }

    // Each paint's duration in ms, in order, of the paints while `counted`.
    std::vector<double> paints;
    std::function<bool()> counted = [] { return true; };

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object != &widget_ || event->type() != QEvent::Paint || inside_) {
            return false;
        }
        inside_ = true;
        QElapsedTimer clock;
        clock.start();
        const bool counts = counted();
        static_cast<QObject&>(widget_).event(event);
        if (counts) {
            paints.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
        inside_ = false;
        return true;
    }

private:
    QWidget& widget_;
    bool inside_ = false;
};

// Serves the event loop until `done` holds (at most 60 s).
template <typename Done>
bool serve_until(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void BM_OneMarkerFileInWindow(benchmark::State& state)
{
    AppSettings* const settings_before = AppSettings::global();
    painted_workspace b;
    const QString file = b.folder.path() + QStringLiteral("/one-marker.orbel");
    if (!write_marker_file(b, one_marker_files[state.range(0)], file)) {
        state.SkipWithError("the file was not written");
        return;
    }
    // A user who answered the first-run question and turned the online
    // checks off.
    ZelvaroSet general = b.settings->getZelvaroSet();
    general.enable_update_app = false;
    general.enable_update_dec = false;
    general.enable_demo_workspace = false;
    b.settings->setZelvaroSet(general);
    b.settings->setDarkThemeAlreadyShown(true);
    {
        MainWindow window;
        window.resize(1400, 900);
        window.show();
        WorkspacePainter& view = window.waveformView();
        paint_clock clock(view);
        // Paints with the workspace shown.
        clock.counted = [&window] { return window.tabBar().tabCount() == 1; };
        label_peak peak;
        std::vector<double> opens, first_frames, frames, zoom_frames, hovers, hover_frames;
        double closed_kb = 0;
        for (auto _ : state) {
            clock.paints.clear();
            QElapsedTimer open_clock;
            open_clock.start();
            if (!window.onOpen(file) ||
                !serve_until([&] { return !window.tabBar().isFileBusy() && window.tabBar().tabCount() == 1; })) {
                state.SkipWithError("the file did not open");
                break;
            }
            opens.push_back(static_cast<double>(open_clock.nsecsElapsed()) / 1e6);
            // Its first frame, drawn once the window is served.
            if (!serve_until([&] { return !clock.paints.empty(); })) {
                state.SkipWithError("the view did not paint");
                break;
            }
            first_frames.push_back(clock.paints.front());
            peak.note(view);
            for (int k = 0; k < 10; ++k) {
                clock.paints.clear();
                view.repaint();
                frames.push_back(clock.paints.back());
                peak.note(view);
            }
            // A Ctrl+wheel zoom on the marker, every frame of it.
            const int middle = view.width() / 2;
            view.onFitToScreen();
            view.repaint();
            clock.paints.clear();
            ctrl_wheel(view, QPoint(middle, 300), 1);
            for (int k = 0; k < 1000 && (k == 0 || view.geometry().animating()); ++k) {
                view.repaint();
                peak.note(view);
            }
            zoom_frames.push_back(*std::max_element(clock.paints.begin(), clock.paints.end()));
            // The pointer onto the marker's line: the view's frame and what
            // the window draws for it.
            view.onFitToScreen();
            view.repaint();
            Workspace* shown = window.tabBar().getCurrentWorkspace();
            const qint64 sample = shown->get_device()->get_annotations().get_markers().get_positions().front().sample;
            const int x = static_cast<int>(view.sample_to_x(sample));
            for (int k = 0; k < 10; ++k) {
                QElapsedTimer hover_clock;
                hover_clock.start();
                move_pointer(view, QPoint(x + k % 2, 300));
                clock.paints.clear();
                view.repaint();
                hover_frames.push_back(clock.paints.back());
                QCoreApplication::processEvents();
                hovers.push_back(static_cast<double>(hover_clock.nsecsElapsed()) / 1e6);
                peak.note(view);
            }
            if (view.hover_marker() == -1) {
                state.SkipWithError("the marker is not under the pointer");
                break;
            }
            window.tabBar().closeTabWithoutQuestion(0);
            serve_until([&] { return window.tabBar().closingCount() == 0; });
            closed_kb = label_kb(view);
        }
        state.counters["open_ms"] = median_of(opens);
        state.counters["first_frame_ms"] = median_of(first_frames);
        state.counters["frame_ms"] = median_of(frames);
        state.counters["zoom_frame_ms"] = median_of(zoom_frames);
        state.counters["hover_ms"] = median_of(hovers);
        state.counters["hover_frame_ms"] = median_of(hover_frames);
        state.counters["label_kB_max"] = peak.kb;
        state.counters["closed_label_kB"] = closed_kb;
        state.counters["file_kB"] = static_cast<double>(QFileInfo(file).size()) / 1024.0;
        while (window.tabBar().tabCount() > 0) {
            window.tabBar().closeTabWithoutQuestion(0);
        }
        serve_until([&] { return window.tabBar().closingCount() == 0; });
    }
    AppSettings::setGlobal(settings_before);
}

void BM_LongNamesHoverText(benchmark::State& state)
{
    long_names_view& b = opened(state);
    // A third of a status bar as wide as the view.
    StatusBar_item_cursorinfo line(nullptr);
    line.resize(painted_workspace::view_width / 3, 40);
    line.show();
    QObject::connect(b.view.get(), &WorkspacePainter::cursorHint, &line, &StatusBar_item_cursorinfo::setHint);
    const names& kind = files[state.range(0)];
    // The columns of the first two markers' lines.
    const int columns[] = {
        static_cast<int>(b.view->sample_to_x(7)),
        static_cast<int>(b.view->sample_to_x(capture_samples / kind.markers + 7)),
    };
    int next = 0;
    const bool timed = time_frames(
        state, [] {},
        [&] {
            move_pointer(*b.view, QPoint(columns[next], 300));
            b.frame();
            static_cast<QWidget&>(line).layout()->activate();
            line.repaint();
            next = 1 - next;
        });
    if (timed) {
        state.counters["hint_chars"] = line.hint().size();
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int app_argc = 1;
    QApplication app(app_argc, argv);
    const int last_file = static_cast<int>(std::size(files)) - 1;
    benchmark::RegisterBenchmark("BM_LongNamesOpen", BM_LongNamesOpen)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->DenseRange(0, last_file);
    benchmark::RegisterBenchmark("BM_LongNamesFrame", BM_LongNamesFrame)
        ->Unit(benchmark::kMillisecond)
        ->DenseRange(0, last_file);
    benchmark::RegisterBenchmark("BM_LongNamesPointerMove", BM_LongNamesPointerMove)
        ->Unit(benchmark::kMillisecond)
        ->DenseRange(0, last_file);
    benchmark::RegisterBenchmark("BM_LongNamesWheelZoom", BM_LongNamesWheelZoom)
        ->Unit(benchmark::kMillisecond)
        ->DenseRange(0, last_file);
    benchmark::RegisterBenchmark("BM_OneMarkerFileInWindow", BM_OneMarkerFileInWindow)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->DenseRange(0, static_cast<int>(std::size(one_marker_files)) - 1);
    benchmark::RegisterBenchmark("BM_LongNamesHoverText", BM_LongNamesHoverText)
        ->Unit(benchmark::kMillisecond)
        ->DenseRange(0, last_file);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (auto& view : made) {
        if (view && view->workspace)
            view->close();
        view.reset();
    }
    benchmark::Shutdown();
    return 0;
}
