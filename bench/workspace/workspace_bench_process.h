#pragma once

// What the workspace benchmarks share: one offscreen application over the
// emulated devices, and the process's peak memory.

#include "bench/common/process_memory.h"
#include "highlevel/workspace/message_boxes.h"
#include "highlevel/workspace/workspace_file_boxes.h"
#include "hw/simulated/sim_environment.h"

#include <QApplication>

// The program's application, made at the first call. With `quiet`, the
// workspace's boxes are answered without a window (No to every question)
// and Qt's log is left out of the figures.
inline QApplication& workspace_bench_application(const char* program, bool quiet)
{
    static QByteArray name(program);
    static int argc = 1;
    static char* argv[] = {name.data(), nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static sim::environment environment;
    static QApplication app(argc, argv);
    static const bool quieted = [quiet] {
        if (!quiet)
            return false;
        workspace_file_boxes::install([](workspace_file_boxes::box, const QString&) {});
        workspace_boxes::handlers answers;
        answers.ask_yes_no = [](const QString&) { return false; };
        answers.show_error = [](const QString&) {};
        workspace_boxes::install(answers);
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return true;
    }();
    (void)quieted;
    return app;
}

// The process's peak resident memory in kB (VmHWM).
inline double peak_memory_kb()
{
    return process_status_kb("VmHWM:");
}
