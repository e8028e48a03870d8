// The control server's warning box: whoever asks for the server first, a
// start that fails (the address no loopback one here) shows "Unable to start
// the server" over the window, the start made while the server is built
// included. No other test of this program asks for the server, so the first
// call below builds it.

#include "window_fixture.h"

#include "script_library/modal_helper.h"
#include "server/zelvaro_server.h"

#include <QMessageBox>
#include <QTest>

using namespace window_test;
using script_library_test::modal_answer;

namespace {

// Answers the box with a click on its "Ok" and keeps what it said.
struct failure_box
{
    QString title;
    QString text;
    modal_answer<QMessageBox> answer{[this](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == QStringLiteral("Ok"))
                QTest::mouseClick(button, Qt::LeftButton);
        }
    }};
};

} // namespace

TEST_F(WindowTest, AControlServerThatCannotStartShowsItsWarningBox)
{
    window();
    const ServerSet stored = settings().getServerSet();
    ServerSet refused = stored;
    refused.launch_at_start = true;
    refused.ipv4 = QStringLiteral("192.168.0.9");
    settings().setServerSet(refused);

    Zelvaro_Server* server = nullptr;
    {
        // Built with "start at launch": the start fails inside instance().
        failure_box box;
        server = Zelvaro_Server::instance();
        EXPECT_EQ(box.answer.count(), 1);
        EXPECT_EQ(box.title, QStringLiteral("Local Zelvaro Server"));
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("Unable to start the server: ")));
        EXPECT_TRUE(box.text.contains(QStringLiteral("192.168.0.9")));
    }
    EXPECT_EQ(server->serverPort(Zelvaro_Server::Port::command), 0);
    {
        // A later start that fails shows it again.
        failure_box box;
        EXPECT_FALSE(server->startServers());
        EXPECT_EQ(box.answer.count(), 1);
        EXPECT_EQ(box.text, QStringLiteral("Unable to start the server: %1.").arg(server->lastStartError()));
    }
    settings().setServerSet(stored);
}
