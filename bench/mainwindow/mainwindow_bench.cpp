// The main window drawn offscreen: theme switches and start-up.
//
// In this process: a theme switch as the settings' Apply makes it (the stored
// record, then the theme), timed from the Apply until the window's next frame
// is drawn, without a workspace and with a demo workspace bound to the dock;
// an Apply that keeps the theme; and the main window built and drawn for the
// first time (a warm process: the fonts and pictures are loaded already).
//
// In processes of their own, each over a fresh home folder, the program's
// whole start-up (qMain): from starting the process to the main window's first
// frame and to the first frame of the first-run question, and from the answer
// to the window's first frame in the chosen theme; and the start of a user who
// answered the question before. Reported as medians and worsts, in ms.

#include "common/no_secrets.h"
#include "global/app_settings.h"
#include "highlevel/mainwindow/mainwindow.h"
#include "highlevel/workspace/workspace.h"
#include "main/qmain.h"
#include "vel_widgets/theme/vel_color.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

using Vel_widgets::Vel_color;

// Counts the paint events of one window's widgets. A frame is drawn within
// one pass of the event loop, so once a pass that painted returns, the frame
// is complete.
class paint_watch : public QObject
{
public:
    explicit paint_watch(QWidget& window)
        : window_(window)
    {
        qApp->installEventFilter(this);
    }
    ~paint_watch() override { qApp->removeEventFilter(this); }

    int paints() const { return paints_; }

    // Serves the event loop until a frame has been drawn.
    void wait_frame()
    {
        const int before = paints_;
        while (paints_ == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && object->isWidgetType() &&
            static_cast<QWidget*>(object)->window() == &window_)
            ++paints_;
        return false;
    }

private:
    QWidget& window_;
    int paints_ = 0;
};

// What the settings dialog's Apply does with the theme.
void apply_theme(AppSettings& settings, int theme)
{
    ZelvaroSet general = settings.getZelvaroSet();
    general.light_theme = theme;
    settings.setZelvaroSet(general);
    Vel_color::instance()->setTheme(theme);
}

// Settings over a temporary folder, as a user's who answered the theme
// question (dark) and turned the online checks off.
struct bench_settings
{
    bench_settings()
        : settings(folder.path(), std::make_shared<NoSecrets>())
    {
        AppSettings::setGlobal(&settings);
        ZelvaroSet general = settings.getZelvaroSet();
        general.enable_update_app = false;
        general.enable_update_dec = false;
        general.enable_demo_workspace = false;
        settings.setZelvaroSet(general);
        settings.setDarkThemeAlreadyShown(true);
        apply_theme(settings, Vel_color::dark_theme);
    }
    ~bench_settings() { AppSettings::setGlobal(nullptr); }

    QTemporaryDir folder;
    AppSettings settings;
};

// The main window in the dark theme, shown and drawn once.
struct shown_window
{
    shown_window()
        : watch(window)
    {
        window.show();
        watch.wait_frame();
    }

    bench_settings b;
    MainWindow window;
    paint_watch watch;
};

void report_ms(benchmark::State& state, std::vector<double> ms, const char* name = "")
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    const std::string prefix = name;
    state.counters[prefix + "median_ms"] = ms[ms.size() / 2];
    state.counters[prefix + "worst_ms"] = ms.back();
}

// The timed switch, kept out of line so that an instruction count can be
// taken of it alone: valgrind --tool=callgrind
// --toggle-collect='*switch_theme_and_draw*'.
[[gnu::noinline]] void switch_theme_and_draw(shown_window& shown, int theme)
{
    apply_theme(shown.b.settings, theme);
    shown.watch.wait_frame();
}

const char* const demo_serials[] = {nullptr, "6405733-DEMO", "6404620-DEMO", "6403124-DEMO"};
const char* const demo_names[] = {"no workspace", "VT7H demo", "RM5 demo", "KT4 demo"};

// Arg: the workspace bound to the dock (0 none, 1 VT7H, 2 RM5, 3 KT4); each
// iteration switches to the other theme.
void BM_ThemeSwitch(benchmark::State& state)
{
    shown_window shown;
    MainWindow& window = shown.window;
    paint_watch& watch = shown.watch;
    if (const char* serial = demo_serials[state.range(0)]) {
        window.tabBar().onAdd(new Workspace(QString::fromLatin1(serial), nullptr));
        watch.wait_frame();
    }
    state.SetLabel(demo_names[state.range(0)]);
    std::vector<double> switches;
    int theme = Vel_color::dark_theme;
    for (auto _ : state) {
        theme = 1 - theme;
        QElapsedTimer clock;
        clock.start();
        switch_theme_and_draw(shown, theme);
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        switches.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
    report_ms(state, switches);
    while (window.tabBar().tabCount() > 0)
        window.tabBar().closeTabWithoutQuestion(0);
}
BENCHMARK(BM_ThemeSwitch)->DenseRange(0, 3)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// The settings' Apply with the theme unchanged: the theme object still
// announces it.
void BM_ThemeApplyUnchanged(benchmark::State& state)
{
    shown_window shown;
    MainWindow& window = shown.window;
    paint_watch& watch = shown.watch;
    std::vector<double> applies;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        apply_theme(shown.b.settings, Vel_color::dark_theme);
        window.update();
        watch.wait_frame();
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        applies.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
    report_ms(state, applies);
}
BENCHMARK(BM_ThemeApplyUnchanged)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// The window built, shown and drawn once, in a process that has drawn one
// before.
void BM_WindowFirstFrame(benchmark::State& state)
{
    bench_settings b;
    std::vector<double> frames;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto window = std::make_unique<MainWindow>();
        paint_watch watch(*window);
        window->show();
        watch.wait_frame();
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        frames.push_back(ms);
        state.SetIterationTime(ms / 1e3);
        window.reset();
        QCoreApplication::processEvents();
    }
    report_ms(state, frames);
}
BENCHMARK(BM_WindowFirstFrame)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- start-up in a process of its own ----------------------------------

constexpr const char* child_flag = "--start-child";

// In the child: what the start-up shows, reported on stdout as it is drawn.
// "window" at the main window's first frame, "question" at the first frame of
// the theme question, which is then answered; "switch <ms>" from the answer to
// the window's next frame. Then the program is closed.
class start_watch : public QObject
{
public:
    explicit start_watch(const QString& answer)
        : answer_(answer)
    {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !object->isWidgetType())
            return false;
        QWidget* top = static_cast<QWidget*>(object)->window();
        if (top->inherits("MainWindow"))
            windowPainted();
        else if (top->inherits("QMessageBox"))
            questionPainted(static_cast<QMessageBox*>(top));
        return false;
    }

private:
    // Runs once the frame being drawn is complete.
    static void afterFrame(const std::function<void()>& what)
    {
        QMetaObject::invokeMethod(qApp, what, Qt::QueuedConnection);
    }
    static void tell(const char* line)
    {
        std::fputs(line, stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    static void finish()
    {
        // Quits the program's event loop whichever loop runs now.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

    void windowPainted()
    {
        if (!window_seen_) {
            window_seen_ = true;
            afterFrame([this] {
                tell("window");
                if (answer_.isEmpty())
                    finish();
            });
        } else if (answered_ && !switch_seen_) {
            switch_seen_ = true;
            afterFrame([this] {
                const QByteArray line = "switch " + QByteArray::number(answer_clock_.nsecsElapsed() / 1e6);
                tell(line.constData());
                finish();
            });
        }
    }

    void questionPainted(QMessageBox* box)
    {
        if (question_seen_ || answer_.isEmpty())
            return;
        question_seen_ = true;
        afterFrame([this, box] {
            tell("question");
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == answer_) {
                    answered_ = true;
                    answer_clock_.start();
                    button->click();
                    return;
                }
            }
            tell("no such answer");
            finish();
        });
    }

    QString answer_;
    bool window_seen_ = false;
    bool question_seen_ = false;
    bool answered_ = false;
    bool switch_seen_ = false;
    QElapsedTimer answer_clock_;
};

start_watch* child_watch = nullptr;

void install_child_watch()
{
    qApp->installEventFilter(child_watch);
}

int run_child(int argc, char** argv)
{
    // argv: program, flag, answer (empty: no question expected).
    const QString answer = argc > 2 ? QString::fromUtf8(argv[2]) : QString();
    child_watch = new start_watch(answer);
    qAddPreRoutine(install_child_watch);
    int program_argc = 1;
    return qMain(program_argc, argv);
}

struct start_times
{
    double window_ms = -1;
    double question_ms = -1;
    double switch_ms = -1;
};

// One start of the program over a fresh home; `answered` seeds a profile
// whose question was answered before.
bool start_program(const QString& answer, bool answered, start_times& times)
{
    QTemporaryDir home;
    const QString data = home.path() + QStringLiteral("/data");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (answered) {
        QSettings file(data + QStringLiteral("/Velomar/Zelvaro/config.ini"), QSettings::IniFormat);
        file.setValue(QStringLiteral("STATS/dark_theme_already_shown"), true);
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(home.path());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(child_flag), answer});
    bool done = false;
    while (!done && clock.elapsed() < 120000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line == "window") {
                times.window_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                done = answer.isEmpty();
            } else if (line == "question") {
                times.question_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            } else if (line.startsWith("switch ")) {
                times.switch_ms = line.mid(7).toDouble();
                done = true;
            } else if (line == "no such answer") {
                done = true;
            }
            // Other lines are the program's own.
        }
    }
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return done && times.window_ms >= 0 && (answer.isEmpty() || times.switch_ms >= 0);
}

void run_starts(benchmark::State& state, const QString& answer, bool answered)
{
    std::vector<double> window, question, switched;
    for (auto _ : state) {
        start_times times;
        if (!start_program(answer, answered, times)) {
            state.SkipWithError("the program's start was not seen through");
            return;
        }
        window.push_back(times.window_ms);
        if (times.question_ms >= 0)
            question.push_back(times.question_ms);
        if (times.switch_ms >= 0)
            switched.push_back(times.switch_ms);
        state.SetIterationTime((answer.isEmpty() ? times.window_ms : times.question_ms) / 1e3);
    }
    report_ms(state, window, "window_");
    report_ms(state, question, "question_");
    report_ms(state, switched, "switch_");
}

// A fresh profile: the first-run question answered "Back to the old light
// theme" (a real switch) ...
void BM_StartFreshBackToLight(benchmark::State& state)
{
    run_starts(state, QStringLiteral("Back to the old light theme"), false);
}
// ... or "Great !" (the dark theme stays).
void BM_StartFreshKeepDark(benchmark::State& state)
{
    run_starts(state, QStringLiteral("Great !"), false);
}
// A profile that answered the question before.
void BM_StartAnswered(benchmark::State& state)
{
    run_starts(state, QString(), true);
}
BENCHMARK(BM_StartFreshBackToLight)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartFreshKeepDark)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartAnswered)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], child_flag) == 0)
        return run_child(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's log lines stay out of the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    int app_argc = 1;
    QApplication app(app_argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
