// The update check against a real HTTPS server.
#include "common/log_capture.h"
#include "common/tls_test_server.h"
#include "common/wait_serving_events.h"
#include "update/handler_update_app.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Used both for serving the feed and for building the address the handler asks, so the two cannot
// drift apart.
const char* feed_path = "/export/zelvaro/zelvaro_versions.xml";

// Build 170 with package 18 and a well-formed digest is what makes the answer same_package;
// changing one of them changes what ReadsTheFeedOverVerifiedTls sees.
QByteArray newerFeed()
{
    return "<zelvaro><os><os_code>OS_LINUX_64</os_code><version>5.2.0</version><build>170</build>"
           "<package>18</package><minor_url>https://www.velomar.example/z.run</minor_url>"
           "<sha256>00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff</sha256></os></zelvaro>";
}

// Each test makes its own handler and hands it to check(), which runs one launch and records the
// signals in order.
class Handler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tls_test::trusted().isValid()) << "openssl could not make a certificate";
    }

    // Runs one check to its end; the order of the signals it gave.
    QStringList check(HandlerUpdateApp& handler, bool interactive)
    {
        // Both signals write to the same list, which is what makes their order visible; two
        // separate spies would give counts but not which came first.
        QStringList order;
        auto a = QObject::connect(&handler, &HandlerUpdateApp::msgError,
                                  [&] { order << QStringLiteral("error"); });
        auto b =
            QObject::connect(&handler, &HandlerUpdateApp::ready, [&] { order << QStringLiteral("ready"); });
        // stateChanged comes twice per check, once when it becomes busy and once when it ends. The
        // spy is attached before launch(), so signals given inside that call are counted too, as
        // when an address is turned down at once.
        QSignalSpy ended(&handler, &HandlerUpdateApp::stateChanged);
        handler.launch(interactive);
        EXPECT_TRUE(test_wait::until_serving_events([&] { return ended.count() == 2; }));
        EXPECT_EQ(ended.count(), 2);
        // The lambdas hold a reference to the local list, while the handler belongs to the caller
        // and lives on. Left connected, a later signal would write to a list that no longer
        // exists.
        QObject::disconnect(a);
        QObject::disconnect(b);
        return order;
    }
};

TEST_F(Handler, ReadsTheFeedOverVerifiedTls)
{
    tls_test::server server;
    server.set(feed_path, newerFeed());
    HandlerUpdateApp handler;
    handler.setFeedUrl(server.url(feed_path));
    handler.setCaCertificates({tls_test::trusted().certificate});
    EXPECT_EQ(check(handler, true), QStringList{QStringLiteral("ready")});
    EXPECT_EQ(handler.result().state, AppUpdateInfo::same_package);
    EXPECT_EQ(handler.result().version, QStringLiteral("5.2.0"));
    EXPECT_TRUE(handler.isInteractive());
    EXPECT_FALSE(handler.isBusy());
    // Has to be fatal, because first() on an empty list is not allowed.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().method, QByteArray("GET"));
}

// Failures reach the user only in an interactive check, before ready().
TEST_F(Handler, ReportsFailuresOnlyWhenInteractive)
{
    // detail_part is looked for twice, in the text given to the user and in the logged line, so it
    // must be a piece that holds no line break.
    struct Case
    {
        const char* what;
        bool stranger;
        tls_test::answer answer;
        const char* detail_part;
    };
    // The last row exceeds the limit by exactly the length of newerFeed(). Spaces after the root
    // element are still valid XML, so without the size check this feed would be read as a good
    // answer and the row would fail.
    const Case cases[] = {
        {"missing feed",
         false,
         {404, "gone", tls_test::answer::mode::normal, {}},
         "Check your internet connection"},
        {"no feed for this system",
         false,
         {200, "<zelvaro/>", tls_test::answer::mode::normal, {}},
         "Tag \"OS_LINUX_64\" not found"},
        {"a certificate the client does not trust",
         true,
         {200, newerFeed(), tls_test::answer::mode::normal, {}},
         "Check your internet connection"},
        // A good feed entry at its head: the answer is refused for its size.
        {"a feed larger than any real one",
         false,
         {200,
          newerFeed() + QByteArray(HandlerUpdateApp::max_feed_bytes, ' '),
          tls_test::answer::mode::normal,
          {}},
         "larger than"},
    };
    for (const Case& c : cases) {
        // Each case runs silent and interactive with a new server and handler, so no state carries
        // over from one run to the next.
        for (const bool interactive : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (interactive ? " interactive" : " silent"));
            tls_test::server server(c.stranger ? tls_test::stranger() : tls_test::trusted());
            server.set(feed_path, c.answer);
            HandlerUpdateApp handler;
            handler.setFeedUrl(server.url(feed_path));
            handler.setCaCertificates({tls_test::trusted().certificate});
            // check() records that an error was signalled but not its text, so the three strings
            // are examined through this second connection.
            QStringList details;
            QObject::connect(
                &handler, &HandlerUpdateApp::msgError,
                [&](QString text, QString informative, QString detail) {
                    EXPECT_EQ(text, QStringLiteral("Zelvaro update"));
                    EXPECT_EQ(informative,
                              QStringLiteral("An error occured while trying to check software update"));
                    details << detail;
                });
            // Has to exist before the check starts, since it is there to catch the warning written
            // during it.
            LogCapture log;
            const QStringList order = check(handler, interactive);
            EXPECT_EQ(handler.result().state, AppUpdateInfo::no_answer);
            // Logged either way, as one line that says why.
            const QStringList logged = log.warningLines().filter(QStringLiteral("An error occured"));
            ASSERT_EQ(logged.size(), 1) << log.warningLines().join(QLatin1Char('|')).toStdString();
            // The message for a missing tag contains line breaks when parseFeed() returns it, so
            // they have to be gone by the time it is logged.
            EXPECT_FALSE(logged.first().contains(QLatin1Char('\n'))) << logged.first().toStdString();
            EXPECT_TRUE(logged.first().contains(QLatin1String(c.detail_part)))
                << logged.first().toStdString();
            if (interactive) {
                EXPECT_EQ(order, (QStringList{QStringLiteral("error"), QStringLiteral("ready")}));
                ASSERT_EQ(details.size(), 1);
                EXPECT_TRUE(details.first().contains(QLatin1String(c.detail_part)))
                    << details.first().toStdString();
            } else {
                EXPECT_EQ(order, QStringList{QStringLiteral("ready")});
            }
            // The handshake breaks off before HTTP begins, so the server sees no request at all.
            if (c.stranger) {
                EXPECT_TRUE(server.requests().isEmpty());
            }
        }
    }
}

TEST_F(Handler, IgnoresALaunchWhileChecking)
{
    tls_test::server server;
    // The hang mode leaves the request without an end, which keeps the first check running while
    // the second launch is made.
    server.set(feed_path, tls_test::answer{200, newerFeed(), tls_test::answer::mode::hang, {}});
    HandlerUpdateApp handler;
    handler.setFeedUrl(server.url(feed_path));
    handler.setCaCertificates({tls_test::trusted().certificate});
    QSignalSpy states(&handler, &HandlerUpdateApp::stateChanged);
    QSignalSpy ready(&handler, &HandlerUpdateApp::ready);
    handler.launch(false);
    EXPECT_TRUE(handler.isBusy());
    handler.launch(true);
    // Still 1: the first launch() announced its start before returning, and the second added
    // nothing. It did not turn the silent check into an interactive one either, so an error would
    // still stay away from the user.
    EXPECT_EQ(states.count(), 1);
    EXPECT_FALSE(handler.isInteractive());
    // The running check is left alone: its request reaches the server once.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return server.requests().size() == 1; }));
    EXPECT_EQ(ready.count(), 0);
}

// No server is started: the plain http address has to end the check by itself. It still goes
// through the usual ending, error before ready with no_answer as the result, so a caller waiting
// for ready() is not left hanging.
TEST_F(Handler, AsksOnlyHttpsAddresses)
{
    HandlerUpdateApp handler;
    handler.setFeedUrl(QUrl(QStringLiteral("http://127.0.0.1:1/feed.xml")));
    QStringList details;
    QObject::connect(&handler, &HandlerUpdateApp::msgError,
                     [&](QString, QString, QString detail) { details << detail; });
    EXPECT_EQ(check(handler, true), (QStringList{QStringLiteral("error"), QStringLiteral("ready")}));
    EXPECT_EQ(handler.result().state, AppUpdateInfo::no_answer);
}

} // namespace
