/*
 * Runs real checks of HandlerUpdateDecoders against a test server and looks at the lists, signals
 * and cache file they leave. A test installs scripts in the library folder, has the server offer
 * an XML list, launches the handler and waits for its ready signal before it reads the merged
 * list. A check works on its own thread, so signals are counted or noted under a lock, and the
 * getters are read for results once ready has come. The later tests cover the cache of known
 * scripts, destruction during a check and a certificate that is not trusted.
 */
#include "highlevel/scripts/update/handlerupdatedecoders.h"
#include "highlevel/scripts/update/online_services.h"
#include "script_library_fixture.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <mutex>

namespace {

using script_library_test::wait_for;

// Adds the two steps that most tests here share: running a check to its end and looking a record
// up by name.
class ScriptList : public script_library_test::fixture
{
protected:
    // Runs one check to its end and returns the stored list.
    QList<DecoderInfo> check(HandlerUpdateDecoders& handler, bool errors = false)
    {
        // Connected before the launch, since a fast check could emit ready before a later
        // connection exists.
        signal_counter ready(&handler, &HandlerUpdateDecoders::ready);
        handler.launch(errors);
        // EXPECT instead of ASSERT: a fatal assertion returns without a value, which does not
        // compile in a function that returns a list. After a timeout the list is still returned,
        // whatever it then holds.
        EXPECT_TRUE(wait_for(ready));
        return handler.getList();
    }

    // Returns the first record of that name, whoever its author is, or null. The pointer goes into
    // the caller's list, so that list must stay alive and unchanged while it is used.
    static const DecoderInfo* find(const QList<DecoderInfo>& list, const QString& name)
    {
        for (const DecoderInfo& info : list) {
            if (info.name == name)
                return &info;
        }
        return nullptr;
    }
};

// Pairs each installed version with an online one and checks the state that the merge gives the
// script.
TEST_F(ScriptList, ComparesInstalledAndOnlineVersions)
{
    struct version_case
    {
        const char* installed;
        const char* online;
        qint32 state;
    };
    // Parts compare as numbers: 1.10 is newer than 1.2, although it sorts before it as text. A
    // third part does not count, so 1.2.3 against 1.2.9 is up to date. Where a side is not two
    // numbers, as in "2" or "1.a", the script is offered for update, in both directions: 2 against
    // 2.0 and 2.0 against 2.
    const version_case cases[] = {
        {"1.2", "1.10", DecoderInfo::NeedUpdate}, {"1.2.3", "1.2.9", DecoderInfo::UpToDate},
        {"2.1", "1.9", DecoderInfo::UpToDate},    {"1.5", "1.5", DecoderInfo::UpToDate},
        {"2", "2.0", DecoderInfo::NeedUpdate},    {"2.0", "2", DecoderInfo::NeedUpdate},
        {"1.a", "1.0", DecoderInfo::NeedUpdate},  {"1.4", "1.3", DecoderInfo::UpToDate},
    };
    QString online;
    // The index ties a case to its file, name and address; the second loop restarts it at 0 to
    // find the same scripts again.
    int i = 0;
    for (const version_case& c : cases) {
        const QString name = QStringLiteral("Script %1").arg(i);
        install(QStringLiteral("s%1.js").arg(i), name, QLatin1String(c.installed));
        online +=
            online_script(name, QLatin1String(c.online), QStringLiteral("https://x.example/s%1.js").arg(i));
        ++i;
    }
    // Has no entry online, so it must stay in the list and be marked as such.
    install(QStringLiteral("local.js"), QStringLiteral("Local only"), QStringLiteral("1.0"));
    serve_list(online);

    HandlerUpdateDecoders handler;
    const QList<DecoderInfo> list = check(handler);
    // Checked first: after a failed connection every state below would be wrong for a reason that
    // has nothing to do with versions.
    ASSERT_TRUE(handler.getConnectionLast());
    i = 0;
    for (const version_case& c : cases) {
        const DecoderInfo* info = find(list, QStringLiteral("Script %1").arg(i));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->state, c.state) << c.installed << " / " << c.online;
        EXPECT_EQ(info->url, QStringLiteral("https://x.example/s%1.js").arg(i));
        // Only a script that needs an update takes the online version and notes.
        EXPECT_EQ(info->onlineVersion,
                  c.state == DecoderInfo::NeedUpdate ? QLatin1String(c.online) : QString());
        ++i;
    }
    EXPECT_EQ(find(list, QStringLiteral("Local only"))->state, DecoderInfo::NotOnline);
    EXPECT_TRUE(handler.getNewList().isEmpty());
    // Each online entry matches an installed script, so nothing is appended and the local list is
    // as long as the whole one.
    EXPECT_EQ(handler.getLocalList().size(), list.size());
    // The four cases marked NeedUpdate: 1.2, 2, 2.0 and 1.a as installed versions. The local
    // script is not among them.
    EXPECT_EQ(handler.getNeededUp().size(), 4);
}

TEST_F(ScriptList, CleansNamesAndAppendsOnlineOnlyScriptsInListOrder)
{
    // Written out as XML because the name holds a space and a line end around "word", and there
    // are two notes. The tabbed name after it shows how far the cleaning goes.
    serve_list(QStringLiteral("<script auth=\"A\" url=\"https://x.example/a.js\"><name> word\r\n</name>"
                              "<version>1.0</version><release_notes><note>one</note><note>two</note>"
                              "</release_notes></script>\n") +
               online_script(QStringLiteral("\tTabbed"), QStringLiteral("2.0"),
                             QStringLiteral("https://x.example/t.js")) +
               QStringLiteral("<other/><script><version>3.0</version></script>"));
    HandlerUpdateDecoders handler;
    const QList<DecoderInfo> list = check(handler);
    // The library is empty, so these are the three script elements in the order of the XML; the
    // unknown element between them gives no record.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(0).name, QStringLiteral("word"));
    EXPECT_EQ(list.at(0).author, QStringLiteral("A"));
    // Several notes become one string, joined by a semicolon and a space.
    EXPECT_EQ(list.at(0).releaseNotes, QStringLiteral("one; two"));
    EXPECT_EQ(list.at(0).state, DecoderInfo::NewOnline);
    // The leading tab stays, unlike the space and the line end around the first name.
    EXPECT_EQ(list.at(1).name, QStringLiteral("\tTabbed"));
    // A script element without a name gives a record with an empty name.
    EXPECT_EQ(list.at(2).name, QString());
    EXPECT_EQ(list.at(2).onlineVersion, QStringLiteral("3.0"));
    EXPECT_EQ(list.at(2).url, QString());
}

// Holds a check open to look at the handler in the middle of it, then lets it fail.
TEST_F(ScriptList, LaunchDuringACheckIsIgnoredAndGettersStayEmpty)
{
    install(QStringLiteral("i2c.js"), QStringLiteral("I2C"), QStringLiteral("1.0"));
    // A silent server: the check ends only through the transfer timeout.
    server->set(QLatin1String(script_library_test::list_path),
                test_https::answer{200, "", test_https::answer::mode::hang, {}});
    // Keeps the wait for the silent server short; the check could not end before the timeout.
    shortenTransferTimeout();
    HandlerUpdateDecoders handler;
    QSignalSpy state(&handler, &HandlerUpdateDecoders::stateChanged);
    signal_counter ready(&handler, &HandlerUpdateDecoders::ready);
    handler.launch(false);
    // Asks for errors to be shown where the first launch did not. If it were taken, there would be
    // a second state change here and getErrorEnabled() would be true at the end.
    handler.launch(true);
    EXPECT_EQ(state.count(), 1);
    EXPECT_TRUE(handler.getInProgress());
    // While the check runs, the merged and local lists are empty instead of half filled. The
    // desktop list already has the one installed script.
    EXPECT_TRUE(handler.getList().isEmpty());
    EXPECT_TRUE(handler.getLocalList().isEmpty());
    EXPECT_EQ(handler.getDesktopList().size(), 1);
    ASSERT_TRUE(wait_for(ready));
    // The check's thread records its last state change in the spy without a
    // lock: it is read once that thread has ended.
    ASSERT_TRUE(handler.wait(test_wait::generous_ms));
    EXPECT_FALSE(handler.getErrorEnabled());
    ASSERT_EQ(handler.getList().size(), 1);
    // After the failure the installed script is listed all the same, with a state that says no
    // comparison took place.
    EXPECT_EQ(handler.getList().at(0).state, DecoderInfo::NotChecked);
    // Two changes in all: one when the check began and one to false when it ended. The ignored
    // launch added none.
    ASSERT_TRUE(wait_for(state, 2));
    EXPECT_EQ(state.at(1).at(0).toBool(), false);
}

// Gives the handler one bad answer after another. Each must count as a failed connection, because
// an answer taken for an empty list would mark the installed script as missing online.
TEST_F(ScriptList, AnswersThatAreNotAListAreFailuresNotAnEmptyList)
{
    struct failure_case
    {
        const char* what;
        test_https::answer answer;
    };
    // A well-formed list past the limit, with and without its length.
    QByteArray oversized = "<?xml version=\"1.0\"?>\n<zelvaro>\n";
    // Grows entry by entry until the body alone is past the limit, so the closing tag only adds to
    // it. The XML stays well formed, which leaves the size as the one reason to refuse it.
    while (oversized.size() <= online_services::max_list_bytes)
        oversized += online_script(QStringLiteral("I2C"), QStringLiteral("9.0"),
                                   QStringLiteral("https://x.example/i.js"))
                         .toUtf8();
    oversized += "</zelvaro>\n";
    // The 404 and the truncated answer carry a body that would parse as an empty list, so the
    // status and the complete transfer must be checked as well as the XML.
    const failure_case cases[] = {
        {"404", {404, "<zelvaro></zelvaro>", test_https::answer::mode::normal, {}}},
        {"500", {500, "oops", test_https::answer::mode::normal, {}}},
        {"empty", {200, "", test_https::answer::mode::normal, {}}},
        {"truncated", {200, "<zelvaro></zelvaro>", test_https::answer::mode::truncated, {}}},
        {"oversized", {200, oversized, test_https::answer::mode::normal, {}}},
        {"oversized without a length", {200, oversized, test_https::answer::mode::no_length, {}}},
    };
    install(QStringLiteral("i2c.js"), QStringLiteral("I2C"), QStringLiteral("1.0"));
    for (const failure_case& c : cases) {
        server->set(QLatin1String(script_library_test::list_path), c.answer);
        // A new handler for each case, so no result of the case before it can pass for this one's.
        HandlerUpdateDecoders handler;
        // The error comes from the check's own thread: noted under a lock,
        // where a QSignalSpy would append without one.
        std::mutex errors_lock;
        QStringList errors;
        QStringList details;
        // A direct connection runs the lambda on the emitting thread at once. A queued one would
        // depend on the event loop of the handler's thread to deliver the text before it is
        // compared.
        QObject::connect(
            &handler, &HandlerUpdateDecoders::msgError, &handler,
            [&](const QString& text, const QString&, const QString& detailed) {
                const std::lock_guard<std::mutex> lock(errors_lock);
                errors << text;
                details << detailed;
            },
            Qt::DirectConnection);
        const QList<DecoderInfo> list = check(handler, true);
        // The installed script survives the failure. In the oversized cases its state also shows
        // that the offered version 9.0 was not used.
        ASSERT_EQ(list.size(), 1) << c.what;
        EXPECT_EQ(list.at(0).state, DecoderInfo::NotChecked) << c.what;
        EXPECT_FALSE(handler.getConnectionLast()) << c.what;
        const std::lock_guard<std::mutex> lock(errors_lock);
        // Comparing the whole list also catches a failure that is reported twice.
        EXPECT_EQ(errors, QStringList{QStringLiteral("Protocols update")}) << c.what;
        // The prefix matches both oversized cases. Their detail text must name the size as the
        // cause, whether or not the server announced a length.
        if (QByteArray(c.what).startsWith("oversized")) {
            ASSERT_EQ(details.size(), 1) << c.what;
            EXPECT_TRUE(details.at(0).contains(QStringLiteral("larger than"))) << c.what;
        }
    }
}

// The list is merged by (name, author): a script of the library meets its
// entry whatever the list's length, an entry of another author stays apart,
// and an entry that repeats one of the list is not added twice.
TEST_F(ScriptList, ALongListIsMergedByNameAndAuthor)
{
    // The library's only script; its entry comes near the end of the online list, after 5000
    // others.
    install(QStringLiteral("i2c.js"), QStringLiteral("I2C"), QStringLiteral("1.0"));
    QString online;
    constexpr int others = 5000;
    for (int i = 0; i < others; ++i)
        online += online_script(QStringLiteral("S%1").arg(i), QStringLiteral("1.0"),
                                QStringLiteral("https://x.example/s%1.js").arg(i));
    // Same name but another author, and placed before the real entry: a merge by name alone would
    // take version 2.0 from here.
    online += online_script(QStringLiteral("I2C"), QStringLiteral("2.0"),
                            QStringLiteral("https://x.example/o.js"), QStringLiteral("Other"));
    online +=
        online_script(QStringLiteral("I2C"), QStringLiteral("1.1"), QStringLiteral("https://x.example/i.js"));
    // Repeats S7 from the loop, with the same name and author.
    online +=
        online_script(QStringLiteral("S7"), QStringLiteral("1.0"), QStringLiteral("https://x.example/s7.js"));
    serve_list(online);
    HandlerUpdateDecoders handler;
    const QList<DecoderInfo> list = check(handler);
    // One installed script, the 5000 others and the I2C of the other author make 5002. The
    // repeated S7 adds nothing.
    ASSERT_EQ(list.size(), 1 + others + 1);
    EXPECT_EQ(list.at(0).name, QStringLiteral("I2C"));
    EXPECT_EQ(list.at(0).state, DecoderInfo::NeedUpdate);
    EXPECT_EQ(list.at(0).onlineVersion, QStringLiteral("1.1"));
    EXPECT_EQ(list.at(0).url, QStringLiteral("https://x.example/i.js"));
    // Index 0 is the installed script, so the entry S0 is at 1 and S7 at 8.
    EXPECT_EQ(list.at(1 + 7).name, QStringLiteral("S7"));
    EXPECT_EQ(list.last().author, QStringLiteral("Other"));
    EXPECT_EQ(list.last().state, DecoderInfo::NewOnline);
}

// Checks the cache in two ways: its bytes for a plain record, and a round trip for names that need
// escaping.
TEST_F(ScriptList, CacheHoldsExactBytesAndReadsBackAnyName)
{
    DecoderInfo plain;
    plain.name = QStringLiteral("I2C");
    plain.version = QStringLiteral("1.0");
    plain.author = QStringLiteral("Velomar");
    plain.url = QStringLiteral("https://x.example/i2c.js");
    // Fixes quotes, attribute order, spacing and the missing final line end, so that a change to
    // the writer shows up here. The image is unset and is still written as an empty attribute.
    EXPECT_EQ(HandlerUpdateDecoders::cacheBytes({plain}),
              QByteArray("<?xml version='1.0' encoding='ISO-8859-1'?>\n<zelvaro>\n"
                         "<decoder name=\"I2C\" ver=\"1.0\" auth=\"Velomar\" "
                         "url=\"https://x.example/i2c.js\" img=\"\" />\n"
                         "</zelvaro>"));

    // Names that would break the cache: quote, ampersand, "<", non-Latin-1.
    serve_list(online_script(QStringLiteral("Say &quot;hi&quot; &amp; &lt;go&gt;"), QStringLiteral("1.0"),
                             QStringLiteral("https://x.example/a.js"),
                             QStringLiteral("M\u00fcller &amp; \u03a9mega")) +
               online_script(QStringLiteral("caf\u00e9 \u2603"), QStringLiteral("1.0"),
                             QStringLiteral("https://x.example/b.js")));
    HandlerUpdateDecoders handler;
    ASSERT_EQ(check(handler).size(), 2);
    // Attached after the check, so it counts only the errors from saving and reading back.
    QSignalSpy errors(&handler, &HandlerUpdateDecoders::msgError);
    // Saving writes both records and getNewlyAdded() compares the list with what it reads back. A
    // name or author changed on the way would no longer match and would be reported as new.
    handler.saveLastList();
    EXPECT_TRUE(handler.getNewlyAdded().isEmpty());
    EXPECT_EQ(errors.count(), 0);
}

// Follows the cache through its life: created, compared with a changed list, then saved.
TEST_F(ScriptList, NewlyAddedScriptsAreAnnouncedUntilTheListIsSaved)
{
    install(QStringLiteral("i2c.js"), QStringLiteral("I2C"), QStringLiteral("1.0"));
    serve_list(online_script(QStringLiteral("SPI"), QStringLiteral("1.0"),
                             QStringLiteral("https://x.example/spi.js")));
    HandlerUpdateDecoders handler;
    check(handler);
    ASSERT_FALSE(QFile::exists(HandlerUpdateDecoders::cacheFilePath()));
    // With no cache to compare with, nothing counts as new, and this call creates the file from
    // the current list. A first start therefore does not announce every script there is.
    EXPECT_TRUE(handler.getNewlyAdded().isEmpty());
    EXPECT_TRUE(QFile::exists(HandlerUpdateDecoders::cacheFilePath()));

    serve_list(online_script(QStringLiteral("CAN"), QStringLiteral("1.0"),
                             QStringLiteral("https://x.example/can.js")) +
               // Same name as a cached script, other author: a different script.
               online_script(QStringLiteral("SPI"), QStringLiteral("1.0"),
                             QStringLiteral("https://y.example/spi.js"), QStringLiteral("Other")));
    // The second check replaces the list in the handler; the cache file still holds the first one.
    check(handler);
    // Asked twice, because reading the new scripts must not store them: the second call has to
    // give the same two.
    for (int call = 0; call < 2; ++call) {
        const QList<DecoderInfo> added = handler.getNewlyAdded();
        ASSERT_EQ(added.size(), 2) << call;
        EXPECT_EQ(added.at(0).name, QStringLiteral("CAN"));
        EXPECT_EQ(added.at(1).author, QStringLiteral("Other"));
    }
    // Only now do CAN and the second SPI become known, and the announcement ends.
    handler.saveLastList();
    EXPECT_TRUE(handler.getNewlyAdded().isEmpty());
}

TEST_F(ScriptList, MalformedCacheIsReported)
{
    QFile cache(HandlerUpdateDecoders::cacheFilePath());
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    // The doubled quote after the name makes the XML malformed.
    cache.write("<zelvaro><decoder name=\"a\"\" /></zelvaro>");
    cache.close();
    serve_list(online_script(QStringLiteral("SPI"), QStringLiteral("1.0"),
                             QStringLiteral("https://x.example/spi.js")));
    HandlerUpdateDecoders handler;
    check(handler);
    QSignalSpy errors(&handler, &HandlerUpdateDecoders::msgError);
    // A cache that cannot be read counts as holding no scripts, so the one online script is new.
    // The error is reported once along with that result.
    EXPECT_EQ(handler.getNewlyAdded().size(), 1);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).toString(), QStringLiteral("version.xml - Parse error"));
}

// Destroys the handler without waiting for ready, while its thread may be in the middle of the
// work.
TEST_F(ScriptList, DestroyingAHandlerWhoseBodyRunsStopsAndJoinsIt)
{
    QString online;
    // A long list, and twenty installed scripts below, give the thread enough to do that it is
    // likely still busy when the handler goes.
    for (int i = 0; i < 3000; ++i)
        online += online_script(QStringLiteral("S%1").arg(i), QStringLiteral("1.0"),
                                QStringLiteral("https://x.example/s.js"));
    serve_list(online);
    for (int i = 0; i < 20; ++i)
        install(QStringLiteral("l%1.js").arg(i), QStringLiteral("L%1").arg(i), QStringLiteral("1.0"));
    auto handler = std::make_unique<HandlerUpdateDecoders>();
    // Set on the new thread by the direct connection and read here, hence atomic.
    std::atomic<bool> started{false};
    QObject::connect(
        handler.get(), &QThread::started, handler.get(), [&] { started = true; }, Qt::DirectConnection);
    handler->launch(false);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return started.load(); }));
    // Qt aborts when a running thread object is destroyed.
    handler.reset();
    // Getting this far is the check: a failure would abort the process or hang in the line above.
    SUCCEED();
}

} // namespace

namespace {

// Offers a valid list with an update, so that the certificate alone can make the check fail.
TEST_F(ScriptList, AServerWithoutATrustedCertificateIsAFailure)
{
    install(QStringLiteral("i2c.js"), QStringLiteral("I2C"), QStringLiteral("1.0"));
    serve_list(online_script(QStringLiteral("I2C"), QStringLiteral("1.1"),
                             QStringLiteral("https://x.example/i2c.js")));
    // Kept to be put back: the default configuration belongs to the whole process and would
    // otherwise break the tests after this one.
    const QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    QSslConfiguration plain = trusting;
    // Leaves just the system's authorities, which do not include the one behind the test server's
    // certificate.
    plain.setCaCertificates(QSslConfiguration::systemCaCertificates());
    QSslConfiguration::setDefaultConfiguration(plain);
    HandlerUpdateDecoders handler;
    const QList<DecoderInfo> list = check(handler);
    // Restored before the assertions, since a failing ASSERT leaves the test at once.
    QSslConfiguration::setDefaultConfiguration(trusting);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.at(0).state, DecoderInfo::NotChecked);
    EXPECT_FALSE(handler.getConnectionLast());
}

} // namespace
