#pragma once

// The window while a save, open or duplicate runs: what it held when the
// operation started, and the operation run as a user starts it.

#include "user_actions.h"

#include "common/log_capture.h"
#include "features/trs/manager.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetwidget.h"
#include "highlevel/mainwindow/signalarea/workspace_painter.h"
#include "highlevel/workspace/workspace_device.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/controls/vel_slider.h"
#include "vel_widgets/controls/vel_spinitem.h"
#include "vel_widgets/theme/vel_color.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace window_test {

// What the window looked like while a file operation ran.
struct held_state
{
    bool seen = false;
    bool tabsEnabled = true;
    bool saveReachable = true;
    bool startEnabled = true;
    bool spinnerShown = false;
    bool viewTakesInput = true;
    bool startKeyActed = true;
    bool secondSaveStarted = true;
};

class FileJobsTest : public WindowTest
{
protected:
    // Runs the action, notes the window's state when the operation starts
    // (then `during` runs too, as a user acting meanwhile) and waits for its
    // end; the outcome it reported.
    bool runFileJob(MainWindow& w, const std::function<void()>& action, held_state& held,
                    const std::function<void()>& during = {})
    {
        QSignalSpy finished(&w.tabBar(), &WorkspaceTabBar::fileFinished);
        const QMetaObject::Connection watch =
            QObject::connect(&w.tabBar(), &WorkspaceTabBar::fileBusy, &w, [&](bool busy) {
                if (!busy || held.seen)
                    return;
                held.seen = true;
                held.tabsEnabled = w.tabBar().tabWidget()->isEnabled();
                // The dock closes its sections and disables their headers.
                Vel_widgets::Vel_toolbox* files = tools_section(w, QStringLiteral("Workspace"));
                held.saveReachable = files == nullptr || files->isEnabled() || files->isChecked();
                ButtonStartStop* start = start_button(w);
                held.startEnabled = start != nullptr && start->isEnabled();
                w.waveformView().repaint();
                held.spinnerShown = spinnerShown(w);
                held.viewTakesInput = w.waveformView().isEnabled();
                // The start key does nothing meanwhile: no capture starts.
                LogCapture keys;
                QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::Key_R));
                held.startKeyActed = keys.count(QStringLiteral("Shortcut Start")) > 0;
                held.secondSaveStarted = w.tabBar().onSave(refusedSave());
                const QString folder = qEnvironmentVariable("ZELVARO_RENDER_DIR");
                if (!folder.isEmpty()) {
                    const bool light =
                        Vel_widgets::Vel_color::instance()->getTheme() == Vel_widgets::Vel_color::light_theme;
                    w.grab().toImage().save(
                        QStringLiteral("%1/window_file_busy_%2_%3.png")
                            .arg(folder)
                            .arg(++pictures)
                            .arg(light ? QStringLiteral("light") : QStringLiteral("dark")));
                }
                if (during)
                    during();
            });
        action();
        const bool ended = finished.count() > 0 || finished.wait(test_wait::generous_ms);
        QObject::disconnect(watch);
        return ended && finished.count() == 1 && finished.at(0).at(0).toBool();
    }

    int pictures = 0;

    // Where the save tried while another runs would go: a folder of the
    // test's own, which no other test writes.
    QString refusedSave() const { return refused.filePath(QStringLiteral("second.orbel")); }
    QTemporaryDir refused;

    static bool spinnerShown(MainWindow& w)
    {
        auto* spinner = w.waveformView().findChild<Vel_widgets::Vel_spinitem*>();
        return spinner != nullptr && spinner->isVisible();
    }

    static qint64 samples(Workspace* ws)
    {
        return ws == nullptr
                   ? -1
                   : static_cast<qint64>(ws->get_device()->get_trs_manager().get_available_samples());
    }

    static bool trigger_editor_shown(MainWindow& w)
    {
        for (VarnetWidget* editor : w.toolsPage().findChildren<VarnetWidget*>()) {
            if (editor->isVisible())
                return true;
        }
        return false;
    }

    // The user clicks the trigger position's slider, which takes the focus.
    static bool grab_slider(MainWindow& w, item_triggerposition& position)
    {
        Vel_widgets::Vel_slider* slider = position.slider();
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, slider->rect().center());
        return test_wait::until_serving_events([&] { return slider->hasFocus() && activate(w); });
    }

    static void expectHeld(const held_state& held)
    {
        EXPECT_TRUE(held.seen);
        EXPECT_FALSE(held.tabsEnabled);
        EXPECT_FALSE(held.saveReachable);
        EXPECT_FALSE(held.startEnabled);
        EXPECT_TRUE(held.spinnerShown);
        EXPECT_FALSE(held.viewTakesInput);
        EXPECT_FALSE(held.startKeyActed);
        EXPECT_FALSE(held.secondSaveStarted);
    }
};

} // namespace window_test
