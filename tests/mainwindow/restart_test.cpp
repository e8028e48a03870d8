// Start-up with the program's own shell and window: a close that accepted a
// restart starts the program again, once this instance has let go of its run
// guard and hand-over socket. (That a plain close starts nothing is checked
// with a recording shell in the start-up tests: a window is costly to build.)

#include "window_fixture.h"

#include "global/system_info.h"
#include "main/application_shell.h"
#include "main/startup/first_instance.h"
#include "main/startup/guarded_run.h"
#include "script_library/modal_helper.h"
#include "singleinstance/instance_guard.h"
#include "singleinstance/local_peer.h"

#include <QApplication>
#include <QMessageBox>
#include <QStyle>
#include <QStyleFactory>
#include <QUuid>

using namespace window_test;
using script_library_test::click_box_button;
using script_library_test::modal_answer;

namespace {

MainWindow* program_window()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWindow*>(widget))
            return window;
    }
    return nullptr;
}

} // namespace

TEST_F(WindowTest, AcceptedRestartStartsTheProgramAgainOnceTheGuardIsFree)
{
    // The shell builds the program's own window.
    destroyWindow();
    const QString style = QApplication::style()->objectName();
    settings().clearCrashFlag();
    // As after the first start's theme question was answered "Great !".
    ZelvaroSet general = settings().getZelvaroSet();
    general.light_theme = 1;
    settings().setZelvaroSet(general);
    settings().setDarkThemeAlreadyShown(true);
    struct row
    {
        const char* what;
        bool restart; // "Yes" to the display-scaling question, else a plain close
        int launches;
    };
    const row rows[] = {
        {"restart accepted", true, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const QString key =
            QStringLiteral("com.zelvaro.test.%1.1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        ApplicationShell shell;
        SystemInfo system_info;
        int launches = 0;
        bool guard_free = false;
        bool socket_closed = false;
        bool window_gone = false;
        const int code = runGuardedInstance(
            key, key + QStringLiteral(".message"), {QStringLiteral("zelvaro")}, shell,
            [&](LocalPeer& peer) {
                return runFirstInstance(settings(), system_info, peer, shell, {QStringLiteral("zelvaro")},
                                        [&] {
                                            MainWindow* window = program_window();
                                            if (window == nullptr)
                                                return 3;
                                            if (r.restart) {
                                                modal_answer<QMessageBox> yes([](QMessageBox* box) {
                                                    click_box_button(box, QStringLiteral("Yes"));
                                                });
                                                window->onNeedRebootForScaling();
                                            } else {
                                                window->close();
                                            }
                                            return window->isVisible() ? 4 : 0;
                                        });
            },
            QStringLiteral("/opt/zelvaro/zelvaro"),
            [&](const QString& program, const QStringList&) {
                ++launches;
                EXPECT_EQ(program, QStringLiteral("/opt/zelvaro/zelvaro"));
                window_gone = program_window() == nullptr;
                InstanceGuard other(key);
                guard_free = other.tryToRun();
                LocalPeer probe;
                socket_closed = !probe.sendInstanceArguments(key, {QStringLiteral("x")}, nullptr, 1000);
            });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(launches, r.launches);
        if (r.launches > 0) {
            EXPECT_TRUE(window_gone);
            EXPECT_TRUE(guard_free);
            EXPECT_TRUE(socket_closed);
        }
        EXPECT_EQ(program_window(), nullptr);
    }
    QApplication::setStyle(QStyleFactory::create(style));
}
