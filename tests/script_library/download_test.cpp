/*
 * Runs HandlerDownloadDecoder against a local HTTPS server and checks which files end up in the
 * script folder, which signals arrive and which paths were requested. Each test first sets the
 * server's answers, then builds DecoderInfo records and hands them to the handler, mostly through
 * run(), which returns when the handler is idle again. Since the whole transfer happens inside
 * run(), spies have to be attached before it. The state of a record picks the route: NewOnline
 * ends in downloadFinish, NeedUpdate in updateFinish. Server and folder come from the fixture.
 */
#include "highlevel/scripts/update/download_target.h"
#include "highlevel/scripts/update/handlerdownloaddecoder.h"
#include "script_library_fixture.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using script_library_test::wait_for;

class ScriptDownload : public script_library_test::fixture
{
protected:
    // A record as it looks before anything is installed: version and path stay unset, so the
    // handler has to derive the file name from the address.
    DecoderInfo online_only(const QString& name, const QString& path_on_server)
    {
        DecoderInfo info;
        info.name = name;
        info.author = QStringLiteral("Velomar");
        info.url = server->url(path_on_server).toString();
        info.onlineVersion = QStringLiteral("1.1");
        info.state = DecoderInfo::NewOnline;
        return info;
    }

    // Builds on online_only(), so onlineVersion is 1.1 against an installed 1.0. Here the target
    // name comes from file, relative to the script folder, and not from the address.
    DecoderInfo needs_update(const QString& name, const QString& file, const QString& path_on_server)
    {
        DecoderInfo info = online_only(name, path_on_server);
        info.version = QStringLiteral("1.0");
        info.path = file;
        info.state = DecoderInfo::NeedUpdate;
        return info;
    }

    // Runs one download run to its end (progressStateChange(false)).
    void run(HandlerDownloadDecoder& handler, const QList<DecoderInfo>& list)
    {
        // Attached before the launch, because the first progressStateChange(true) can be emitted
        // inside launchDownload() itself.
        QSignalSpy progress(&handler, &HandlerDownloadDecoder::progressStateChange);
        handler.launchDownload(list);
        // Waits for the idle state and not for a finish signal, since failed and empty runs emit
        // none. A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(test_wait::until_serving_events([&] { return !handler.getInProgress(); }));
        // One true at the start and one false at the end are the least a run emits; more in
        // between are allowed. The check also keeps first() and last() off an empty list.
        ASSERT_GE(progress.count(), 2);
        EXPECT_TRUE(progress.first().at(0).toBool());
        EXPECT_FALSE(progress.last().at(0).toBool());
    }

    // Names only, sorted, without sub folders, so a comparison with a fixed list also catches an
    // unexpected extra file.
    QStringList library_files() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }
};

TEST_F(ScriptDownload, NewFilesTakeTheFirstFreeNameAndLeaveExistingFilesAlone)
{
    // x.js is taken, so the first pass must land in x(0).js; the second finds that taken too and
    // moves on to x(1).js.
    write_script(QStringLiteral("x.js"), "old x");
    server->set(QStringLiteral("/x.1.2.js"), QByteArray("new x"));
    HandlerDownloadDecoder handler;
    QSignalSpy finished(&handler, &HandlerDownloadDecoder::downloadFinish);
    // Both passes share one handler, which also shows that it can be launched again after a run
    // has ended.
    for (const char* expected : {"x(0).js", "x(1).js"}) {
        run(handler, {online_only(QStringLiteral("X"), QStringLiteral("/x.1.2.js"))});
        ASSERT_EQ(finished.count(), 1);
        // takeFirst() empties the spy, so the expected count of 1 holds in the second pass as
        // well. Argument 1 is the record after the download, with its path filled in.
        const DecoderInfo after = finished.takeFirst().at(1).value<DecoderInfo>();
        EXPECT_EQ(after.path, QLatin1String(expected));
        EXPECT_EQ(file_bytes(QLatin1String(expected)), QByteArray("new x"));
    }
    EXPECT_EQ(file_bytes(QStringLiteral("x.js")), QByteArray("old x"));
    // The name is cut at the first dot: x.1.2.js gives x, so a version in the address does not
    // reach the file name.
    EXPECT_EQ(download_target::baseName(QStringLiteral("https://h.example/a/x.1.2.js")), QStringLiteral("x"));
}

TEST_F(ScriptDownload, MixedListFetchesInOrderAndReportsEachFile)
{
    install(QStringLiteral("i2c.js"), QStringLiteral("I2C"), QStringLiteral("1.0"));
    const QByteArray new_i2c =
        script_text(QStringLiteral("I2C"), QStringLiteral("1.1"), QStringLiteral("Velomar"));
    server->set(QStringLiteral("/i2c.js"), new_i2c);
    server->set(QStringLiteral("/spi.js"), QByteArray("spi"));
    // Placed between the two others to show that a record with nothing to fetch is skipped without
    // ending the run. A request for it would show up in requests().
    DecoderInfo up_to_date = online_only(QStringLiteral("UART"), QStringLiteral("/uart.js"));
    up_to_date.state = DecoderInfo::UpToDate;
    const DecoderInfo update =
        needs_update(QStringLiteral("I2C"), QStringLiteral("i2c.js"), QStringLiteral("/i2c.js"));
    const DecoderInfo download = online_only(QStringLiteral("SPI"), QStringLiteral("/spi.js"));

    HandlerDownloadDecoder handler;
    // One list fed by three signals shows their order relative to each other, which separate spies
    // cannot.
    QStringList order;
    QObject::connect(&handler, &HandlerDownloadDecoder::updateFinish, &handler, [&] { order << "update"; });
    QObject::connect(&handler, &HandlerDownloadDecoder::downloadFinish, &handler,
                     [&] { order << "download"; });
    QObject::connect(&handler, &HandlerDownloadDecoder::allFinish, &handler, [&] { order << "all"; });
    QSignalSpy updated(&handler, &HandlerDownloadDecoder::updateFinish);
    QSignalSpy downloaded(&handler, &HandlerDownloadDecoder::downloadFinish);
    run(handler, {update, up_to_date, download});

    EXPECT_EQ(server->requests(), (QStringList{QStringLiteral("/i2c.js"), QStringLiteral("/spi.js")}));
    EXPECT_EQ(order, (QStringList{"update", "download", "all"}));
    ASSERT_EQ(updated.count(), 1);
    // Argument 0 is the record as it was passed in, argument 1 the one after the update.
    EXPECT_EQ(updated.at(0).at(0).value<DecoderInfo>(), update);
    const DecoderInfo updated_after = updated.at(0).at(1).value<DecoderInfo>();
    EXPECT_EQ(updated_after.path, QStringLiteral("i2c.js"));
    EXPECT_EQ(updated_after.version, QStringLiteral("1.1"));
    EXPECT_EQ(updated_after.state, DecoderInfo::UpToDate);
    EXPECT_EQ(file_bytes(QStringLiteral("i2c.js")), new_i2c);
    ASSERT_EQ(downloaded.count(), 1);
    EXPECT_EQ(downloaded.at(0).at(1).value<DecoderInfo>().path, QStringLiteral("spi.js"));
    EXPECT_EQ(file_bytes(QStringLiteral("spi.js")), QByteArray("spi"));
    // Owner read-write, others read; nobody else writes a script.
    const QFileDevice::Permissions perms = QFileInfo(folder + QStringLiteral("spi.js")).permissions();
    EXPECT_TRUE(perms.testFlag(QFileDevice::ReadOwner) && perms.testFlag(QFileDevice::WriteOwner));
    EXPECT_TRUE(perms.testFlag(QFileDevice::ReadOther));
    EXPECT_FALSE(perms.testFlag(QFileDevice::WriteOther) || perms.testFlag(QFileDevice::WriteGroup));
}

TEST_F(ScriptDownload, UpdateOfAMissingFileCreatesIt)
{
    // The record claims an installed i2c.js, but the folder is empty. The result still comes as
    // updateFinish, because the state decides and not the presence of the file.
    server->set(QStringLiteral("/i2c.js"), QByteArray("i2c"));
    HandlerDownloadDecoder handler;
    QSignalSpy updated(&handler, &HandlerDownloadDecoder::updateFinish);
    run(handler, {needs_update(QStringLiteral("I2C"), QStringLiteral("i2c.js"), QStringLiteral("/i2c.js"))});
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(file_bytes(QStringLiteral("i2c.js")), QByteArray("i2c"));
}

TEST_F(ScriptDownload, NothingToFetchStartsAndEndsAtOnce)
{
    // A NotOnline record is not fetched although it has an address. run() still demands true and
    // then false from progressStateChange, while allFinish stays silent.
    DecoderInfo not_online = online_only(QStringLiteral("X"), QStringLiteral("/x.js"));
    not_online.state = DecoderInfo::NotOnline;
    HandlerDownloadDecoder handler;
    QSignalSpy all(&handler, &HandlerDownloadDecoder::allFinish);
    run(handler, {not_online});
    EXPECT_TRUE(server->requests().isEmpty());
    EXPECT_EQ(all.count(), 0);
}

TEST_F(ScriptDownload, BadAnswersWriteNothingAndEndTheRun)
{
    using test_https::answer;
    struct bad_case
    {
        const char* what;
        answer reply;
    };
    // The 404 and 302 answers have a body, so looking for an empty body alone would not reject
    // them. The oversized body is one byte over the limit and comes once with and once without
    // Content-Length, so the limit must also hold when no length is announced.
    const bad_case cases[] = {
        {"404", {404, "function evil() {}", answer::mode::normal, {}}},
        {"302", {302, "moved", answer::mode::normal, {}}},
        {"redirect to http", {301, "", answer::mode::normal, "http://127.0.0.1:1/i2c.js"}},
        {"empty", {200, "", answer::mode::normal, {}}},
        {"truncated", {200, "function half() {", answer::mode::truncated, {}}},
        {"oversized",
         {200, QByteArray(online_services::max_script_bytes + 1, 'a'), answer::mode::normal, {}}},
        {"oversized without length",
         {200, QByteArray(online_services::max_script_bytes + 1, 'a'), answer::mode::no_length, {}}},
        {"hanging", {200, "", answer::mode::hang, {}}},
    };
    const QByteArray installed =
        script_text(QStringLiteral("I2C"), QStringLiteral("1.0"), QStringLiteral("Velomar"));
    write_script(QStringLiteral("i2c.js"), installed);
    for (const bad_case& c : cases) {
        // Set anew in each pass, so the short limit applies to the hanging case alone. Without
        // that limit run() would wait for an answer that never comes.
        online_services::setTransferTimeoutMs(0);
        if (c.reply.how == answer::mode::hang)
            shortenTransferTimeout();
        server->set(QStringLiteral("/i2c.js"), c.reply);
        // The second address gives the same bad answer, so the signals and files would look alike
        // if it were tried; only requests() can tell.
        server->set(QStringLiteral("/spi.js"), c.reply);
        HandlerDownloadDecoder handler;
        QSignalSpy updated(&handler, &HandlerDownloadDecoder::updateFinish);
        QSignalSpy downloaded(&handler, &HandlerDownloadDecoder::downloadFinish);
        QSignalSpy all(&handler, &HandlerDownloadDecoder::allFinish);
        run(handler,
            {needs_update(QStringLiteral("I2C"), QStringLiteral("i2c.js"), QStringLiteral("/i2c.js")),
             online_only(QStringLiteral("SPI"), QStringLiteral("/spi.js"))});
        // Counts are never negative, so a sum of 0 means that each of the three signals stayed
        // silent.
        EXPECT_EQ(updated.count() + downloaded.count() + all.count(), 0) << c.what;
        EXPECT_EQ(file_bytes(QStringLiteral("i2c.js")), installed) << c.what;
        // The installed script is still the sole file: a broken transfer leaves no partial file
        // beside it.
        EXPECT_EQ(library_files(), QStringList{QStringLiteral("i2c.js")}) << c.what;
        // The run stopped at the first record.
        EXPECT_FALSE(server->requests().contains(QStringLiteral("/spi.js"))) << c.what;
    }
}

TEST_F(ScriptDownload, UnsafeAddressesAndNamesAreRefused)
{
    server->set(QStringLiteral("/ok.js"), QByteArray("ok"));
    // The key is percent-encoded because the server looks up the path as it stands in the request
    // line. The answer exists, so a refusal cannot be mistaken for a 404.
    server->set(QStringLiteral("/bad%20n%C3%A4me!.js"), QByteArray("x"));
    struct refused_case
    {
        const char* what;
        DecoderInfo info;
    };
    DecoderInfo plain_http = online_only(QStringLiteral("A"), QStringLiteral("/ok.js"));
    plain_http.url.replace(QStringLiteral("https:"), QStringLiteral("http:"));
    // The path "/" has no file part, which leaves an empty base name.
    DecoderInfo no_name = online_only(QStringLiteral("B"), QStringLiteral("/"));
    DecoderInfo odd_name = online_only(QStringLiteral("C"), QStringLiteral("/bad%20n%C3%A4me!.js"));
    // An update takes its target from the record's path, so a way out of the folder is tried there
    // and not in the address.
    DecoderInfo outside =
        needs_update(QStringLiteral("D"), QStringLiteral("../outside.js"), QStringLiteral("/ok.js"));
    DecoderInfo sub_folder =
        needs_update(QStringLiteral("E"), QStringLiteral("sub/inside.js"), QStringLiteral("/ok.js"));
    for (const refused_case& c : {refused_case{"http", plain_http}, refused_case{"empty name", no_name},
                                  refused_case{"odd name", odd_name}, refused_case{"outside", outside},
                                  refused_case{"sub folder", sub_folder}}) {
        HandlerDownloadDecoder handler;
        QSignalSpy updated(&handler, &HandlerDownloadDecoder::updateFinish);
        QSignalSpy downloaded(&handler, &HandlerDownloadDecoder::downloadFinish);
        run(handler, {c.info});
        EXPECT_EQ(updated.count() + downloaded.count(), 0) << c.what;
        EXPECT_TRUE(library_files().isEmpty()) << c.what;
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("../outside.js"))) << c.what;
    }
    for (const char* safe : {"i2c", "my script-2_b"})
        EXPECT_TRUE(download_target::isSafeName(QLatin1String(safe))) << safe;
    // fromUtf8() is needed for the umlaut; read as Latin-1 it would become two other characters.
    for (const char* unsafe : {"", " ", "a/b", "..", "ä", "a;b"})
        EXPECT_FALSE(download_target::isSafeName(QString::fromUtf8(unsafe))) << unsafe;
}

TEST_F(ScriptDownload, LaunchDuringARunIsDropped)
{
    // The unanswered request keeps the first run busy during the second launch, and the short time
    // limit then ends it.
    server->set(QStringLiteral("/slow.js"), test_https::answer{200, "", test_https::answer::mode::hang, {}});
    shortenTransferTimeout();
    HandlerDownloadDecoder handler;
    handler.launchDownload(online_only(QStringLiteral("S"), QStringLiteral("/slow.js")));
    // Created after the first launch, so a count of 0 speaks for the second launch alone.
    QSignalSpy progress(&handler, &HandlerDownloadDecoder::progressStateChange);
    handler.launchDownload(QList<DecoderInfo>{online_only(QStringLiteral("A"), QStringLiteral("/a.js")),
                                              online_only(QStringLiteral("B"), QStringLiteral("/b.js"))});
    // Still the one record of the first run: adding the second list would give 3, replacing the
    // queue 2.
    EXPECT_EQ(handler.getQueueCount(), 1);
    EXPECT_EQ(progress.count(), 0);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !handler.getInProgress(); }));
}

} // namespace
