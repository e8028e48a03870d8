#pragma once

// What the dock row and list tests share: a script library of their own with
// a decoder, a signal builder and a pattern-generator script, a VT7H demo
// workspace (it has a pattern generator), rows shown as top-level windows
// and the pointer moved over them, and answers for the removal question.

#include "common/no_secrets.h"
#include "common/wait_serving_events.h"
#include "features/scripting/library.h"
#include "features/scripting/source.h"
#include "global/app_settings.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/simulated/sim_environment.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/theme/vel_color.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace dock_widgets_test {

inline sim::environment& environment()
{
    static sim::environment env;
    return env;
}

const QString vt7h_demo = QStringLiteral("6405733-DEMO");

// Moves the pointer over a shown widget at a point of its own and lets the
// enter and move events through, then paints it so the zones follow.
inline void point_at(QWidget& widget, const QPoint& local)
{
    // From elsewhere, so that the widget always gets its enter event.
    QCursor::setPos(QPoint(-5000, -5000));
    QCoreApplication::processEvents();
    QTest::mouseMove(&widget, local);
    QCoreApplication::processEvents();
    widget.repaint();
}

// Moves the pointer far away from every window.
inline void point_away(QWidget& widget)
{
    QCursor::setPos(QPoint(-5000, -5000));
    QCoreApplication::processEvents();
    widget.repaint();
}

using script_library_test::click_box_button;
using script_library_test::modal_answer;

// A private script library and settings folder, restored afterwards.
class fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        environment();
        ASSERT_TRUE(data.isValid());
        QCoreApplication::setApplicationName(QStringLiteral("Zelvaro"));
        settings = std::make_unique<AppSettings>(data.path(), std::make_shared<NoSecrets>());
        previous = AppSettings::global();
        AppSettings::setGlobal(settings.get());
        folder = script::library_folder();
        ASSERT_TRUE(QDir().mkpath(folder));
        write(QStringLiteral("pg.js"),
              "/*\n<NAME>Pattern</NAME>\n*/\n"
              "function on_get_n_pages_gui_pattern_generator() { return 1; }\n"
              "function on_draw_gui_pattern_generator(page) {}\n"
              "function on_eval_gui_pattern_generator(page) { return ''; }\n"
              "function on_pattern_generate() { }\n");
        write(QStringLiteral("gen.js"),
              "/*\n<NAME>Clock</NAME>\n*/\n"
              "function on_get_n_pages_gui_signal_builder() { return 1; }\n"
              "function on_draw_gui_signal_builder(page) {}\n"
              "function on_eval_gui_signal_builder(page) { return ''; }\n"
              "function on_build_signals() { }\n");
        write(QStringLiteral("quiet.js"), "/*\n<NAME>Quiet</NAME>\n*/\nfunction on_decode_signals(resume) {}\n");
        script::library::instance().get_scripts(true);
    }
    void TearDown() override
    {
        workspaces.clear();
        Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::light_theme);
        AppSettings::setGlobal(previous);
        script::library::instance().get_scripts(true);
    }

    void write(const QString& file, const QByteArray& text)
    {
        QFile out(folder + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
    }

    Workspace* new_workspace()
    {
        workspaces.push_back(std::make_unique<Workspace>(vt7h_demo, nullptr));
        workspaces.back()->set_modified(false);
        return workspaces.back().get();
    }
    static Script_manager& scripts(Workspace* ws) { return ws->get_device()->get_script_manager(); }
    static bool modified(Workspace* ws) { return !ws->get_file_info().saved; }

    QTemporaryDir data;
    std::unique_ptr<AppSettings> settings;
    AppSettings* previous = nullptr;
    QString folder;
    std::vector<std::unique_ptr<Workspace>> workspaces;
};

} // namespace dock_widgets_test
