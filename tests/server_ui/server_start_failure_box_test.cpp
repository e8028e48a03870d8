// The box shown when the control server cannot start. With ZELVARO_RENDER_DIR
// set, its pictures in both themes are written there to be looked at.

#include "server/ui/server_start_failure_box.h"

#include "server/zelvaro_server.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/theme/vel_color.h"

#include <QAbstractButton>
#include <QImage>

#include <gtest/gtest.h>

// The reason is passed without a full stop and the box adds it, together with the text in front. A
// reason that already ended in one would show two.
TEST(ServerStartFailureBox, TitleTextAndOneOkButton)
{
    for (int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        Vel_widgets::Vel_color::instance()->setTheme(theme);
        const auto box =
            server_boxes::make_start_failure_box(QStringLiteral("The bound address is already in use"));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Local Zelvaro Server"));
        EXPECT_EQ(box->text(),
                  QStringLiteral("Unable to start the server: The bound address is already in use."));
        // Has to be an assertion that ends the test, since the lines after it read the first
        // button.
        ASSERT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->buttons().at(0)->text(), QStringLiteral("Ok"));
        EXPECT_EQ(box->buttonRole(box->buttons().at(0)), QMessageBox::AcceptRole);

        // The box is never shown, so it gets its size from its layout here, before it is drawn
        // into the picture.
        box->adjustSize();
        const QImage picture = box->grab().toImage();
        EXPECT_FALSE(picture.isNull());
        const QString folder = qEnvironmentVariable("ZELVARO_RENDER_DIR");
        if (!folder.isEmpty()) {
            EXPECT_TRUE(picture.save(QStringLiteral("%1/server_start_failure_%2.png")
                                         .arg(folder, theme == Vel_widgets::Vel_color::dark_theme
                                                          ? QStringLiteral("dark")
                                                          : QStringLiteral("light"))));
        }
    }
    // The colour object is shared by the whole process, so the theme is put back for the tests
    // that follow.
    Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::light_theme);
}

TEST(ServerStartFailureBox, AFailedStartShowsTheBoxWithTheReason)
{
    Zelvaro_Server* server = Zelvaro_Server::instance();
    QStringList shown;
    // The notice is also process-wide. The previous one is kept and put back at the end, because
    // this lambda refers to a local list.
    const Zelvaro_Server::start_failure_notice before =
        Zelvaro_Server::installStartFailureNotice([&](const QString& error) { shown << error; });
    ServerSet set;
    // Not a loopback address, so the start fails before any port matters.
    set.ipv4 = QStringLiteral("192.168.0.9");
    server->setServerSet(set);
    EXPECT_FALSE(server->startServers());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0), server->lastStartError());
    EXPECT_TRUE(shown.at(0).contains(QStringLiteral("192.168.0.9")));
    Zelvaro_Server::installStartFailureNotice(before);
}
