// A workspace file of 40,000 ordinary markers whose names are 1,000
// characters long (about 41 MB, written by the workspace's own writer), opened
// and painted by a waveform view (1130 x 700 pixels, offscreen) with the whole
// capture in view: the most ordinary markers a file brings, each name far
// wider than the view.
//
// BM_LongNamesOpen: the open of the file and the first frame of a view bound
// to it, timed together per iteration (goal: 0.5 s); "label_kB" is what the
// view holds for the markers' labels after that frame (goal: 20 MB),
// "closed_label_kB" what it holds once the workspace is closed (0), and
// "rss_open_MB" / "rss_closed_MB" the process's resident memory above what
// it held before the open, with the workspace open and painted, and after it
// was closed.
// BM_LongNamesFrame: later frames (goal: 16 ms). BM_LongNamesPointerMove: a
// move of the pointer over the markers and the repaint it asks for.
// BM_LongNamesWheelZoom: a Ctrl+wheel zoom into the middle of the capture,
// every frame of its animation.
// BM_LongNamesHoverText: the pointer on the line of a marker, then of the
// next one, each frame followed by the status line the view's hint fills,
// laid out and painted (goal: 16 ms); "hint_chars" is what the line holds.
//
// Argument 0: that file. Argument 1: a file of 8 markers whose names are
// 8,000,000 characters long, Latin, Greek, Cyrillic, CJK and emoji mixed
// (about 150 MB): the longest names a file carries (a name is as long as the
// file holds), and every kind of character the labels' measures keep.
// Argument 2 (hover text only): 8 markers named by 1,000,000 characters of
// those scripts.

#include "bench/common/frame_timing.h"
#include "bench/common/painted_workspace.h"
#include "bench/common/process_memory.h"
#include "bench/common/view_input.h"
#include "features/annotations/manager.h"
#include "highlevel/mainwindow/statusbar/statusbar_item_cursorinfo.h"

#include <QApplication>
#include <QFileInfo>
#include <QLayout>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t capture_samples = 1000000;

struct names
{
    std::int64_t markers;
    int characters;
    // Latin words alone, or words of several scripts.
    bool mixed;
};

constexpr names files[] = {{40000, 1000, false}, {8, 8000000, true}, {8, 1000000, true}};

// A name of that many characters, different for each marker, with "M"s in
// it that its label leaves out.
std::string long_name(std::int64_t i, const names& kind)
{
    QString name = QStringLiteral("Marker %1: ").arg(i);
    const QString words = kind.mixed ? QString::fromUtf8(u8"Measured edge Μέτρηση края 測定エッジ 🙂 de la ligne; ")
                                     : QStringLiteral("Measured edge of the MOSI line after the Chip select went low; ");
    name.reserve(kind.characters + words.size());
    while (name.size() < kind.characters) {
        name += words;
    }
    name.truncate(kind.characters);
    if (name.at(name.size() - 1).isHighSurrogate())
        name.chop(1);
    return name.toStdString();
}

double resident_mb()
{
    return process_status_kb("VmRSS:") / 1024.0;
}

struct long_names_view : painted_workspace
{
    explicit long_names_view(const names& kind) : painted_workspace()
    {
        square_wave(capture_samples);
        std::vector<annotations::marker> records;
        for (std::int64_t i = 0; i < kind.markers; ++i) {
            annotations::marker record;
            record.id = i + 1;
            record.sample = (i * capture_samples) / kind.markers + 7;
            record.name = long_name(i, kind);
            records.push_back(std::move(record));
        }
        workspace->get_device()->get_annotations().get_markers().replace_all(std::move(records), -1, -1);
        workspace->get_ui()->set_annotation_mode(true);
        WaveformsSet set = workspace->get_ui()->get_waveforms_set();
        set.view_scale = painted_workspace::trace_width / static_cast<double>(capture_samples);
        set.view_value_1 = 10;
        set.mk_visible = true;
        workspace->get_ui()->set_waveforms_set(set);
        file = folder.path() + QStringLiteral("/long-marker-names.orbel");
        if (!workspace->saveFile(file)) {
            file.clear();
        }
        workspace.reset();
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

    QString file;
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
    double label_kb = 0;
    double closed_kb = 0;
    double open_mb = 0;
    double closed_mb = 0;
    const double before_mb = resident_mb();
    // Before each timed open (untimed): the figures of the one before it,
    // then its close.
    auto close_and_measure = [&] {
        label_kb = static_cast<double>(b.view->marker_label_bytes()) / 1024.0;
        open_mb = resident_mb() - before_mb;
        b.close();
        closed_kb = static_cast<double>(b.view->marker_label_bytes()) / 1024.0;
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
            b.frame();
        });
    if (b.workspace) {
        close_and_measure();
    }
    if (timed) {
        state.counters["label_kB"] = label_kb;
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
    return b;
}

void BM_LongNamesFrame(benchmark::State& state)
{
    long_names_view& b = opened(state);
    if (time_frames(
            state, [] {}, [&] { b.frame(); })) {
        state.counters["label_kB"] = static_cast<double>(b.view->marker_label_bytes()) / 1024.0;
    }
}

void BM_LongNamesPointerMove(benchmark::State& state)
{
    long_names_view& b = opened(state);
    const int circles = painted_workspace::view_height - b.view->rows().bottom_height;
    int x = 500;
    time_frames(
        state, [] {},
        [&] {
            move_pointer(*b.view, QPoint(x, x % 2 == 0 ? circles : 300));
            b.frame();
            x = x == 500 ? 501 : 500;
        });
}

void BM_LongNamesWheelZoom(benchmark::State& state)
{
    long_names_view& b = opened(state);
    time_wheel_zooms(state, *b.view, QPoint(630, 300), [&] { b.frame(); });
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
    benchmark::RegisterBenchmark("BM_LongNamesOpen", BM_LongNamesOpen)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->DenseRange(0, 1);
    benchmark::RegisterBenchmark("BM_LongNamesFrame", BM_LongNamesFrame)
        ->Unit(benchmark::kMillisecond)
        ->DenseRange(0, 1);
    benchmark::RegisterBenchmark("BM_LongNamesPointerMove", BM_LongNamesPointerMove)
        ->Unit(benchmark::kMillisecond)
        ->DenseRange(0, 1);
    benchmark::RegisterBenchmark("BM_LongNamesWheelZoom", BM_LongNamesWheelZoom)
        ->Unit(benchmark::kMillisecond)
        ->DenseRange(0, 1);
    benchmark::RegisterBenchmark("BM_LongNamesHoverText", BM_LongNamesHoverText)
        ->Unit(benchmark::kMillisecond)
        ->DenseRange(0, 2);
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
