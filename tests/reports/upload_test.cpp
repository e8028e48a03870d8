// The report upload against a real HTTPS server, and its figures and texts.
#include "common/file_bytes.h"
#include "common/settings_scope.h"
#include "common/tls_test_server.h"
#include "common/wait_serving_events.h"
#include "highlevel/reports/upload/report_uploads.h"
#include "multipart.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using tls_test::answer;

// Used both for the server's answer and for the address the upload is sent to; the two have to
// agree.
const char* report_path = "/reports/reporting.php";

class Upload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tls_test::trusted().isValid()) << "openssl could not make a certificate";
    }

    // Sends the files and waits for the end; the signals of the end, in order.
    QStringList sendAndWait(ReportUploads& upload, const QFileInfoList& files, tls_test::server& server,
                            bool abort_once_asked = false)
    {
        QStringList ends;
        // Recorded with its number, so a test can tell a cancellation from other errors.
        QObject::connect(&upload, &ReportUploads::uploadError, [&](QNetworkReply::NetworkError code) {
            ends << QStringLiteral("error %1").arg(code);
        });
        QObject::connect(&upload, &ReportUploads::uploadErrorString,
                         [&](QString) { ends << QStringLiteral("text"); });
        QObject::connect(&upload, &ReportUploads::uploadFinish, [&] { ends << QStringLiteral("finish"); });
        // Address and certificate have to be set before send(), which starts the request.
        upload.setServiceUrl(server.url(QString::fromLatin1(report_path)));
        upload.setCaCertificates({tls_test::trusted().certificate});
        upload.send(files);
        if (abort_once_asked) {
            // The request has to reach the server first, so that abort() meets a running upload.
            EXPECT_TRUE(test_wait::until_serving_events([&] { return server.requests().size() == 1; }));
            upload.abort();
        }
        EXPECT_TRUE(test_wait::until_serving_events([&] {
            // The error code comes before its text. Waiting for the text means that both are in
            // the list when the wait ends.
            return ends.contains(QStringLiteral("finish")) || ends.contains(QStringLiteral("text"));
        }));
        // One more round lets a surplus signal arrive. A finish after an error would then show up
        // as a third entry.
        QCoreApplication::processEvents();
        return ends;
    }

    test_settings::settings_scope settings;
    QTemporaryDir folder;
};

TEST_F(Upload, SendsOnePartPerExistingFile)
{
    const QByteArray report = "<MESSAGE>a<br>b</MESSAGE>";
    const QByteArray log = "line 1\nline 2\n";
    // Contains a zero byte, and a CRLF with two dashes just as a part delimiter begins, so content
    // must be carried as raw bytes and a delimiter recognised by its whole boundary.
    QByteArray workspace("\x00\x01\r\n--binary\xff", 12);
    workspace = workspace.repeated(3000);
    ASSERT_TRUE(test_files::write(folder.filePath(QStringLiteral("report.txt")), report));
    ASSERT_TRUE(test_files::write(folder.filePath(QStringLiteral("log.txt")), log));
    ASSERT_TRUE(test_files::write(folder.filePath(QStringLiteral("capture.orbel")), workspace));
    // missing.txt is never written. The upload has to skip it and still send the files after it,
    // so four entries give three parts.
    const QFileInfoList files{QFileInfo(folder.filePath(QStringLiteral("report.txt"))),
                              QFileInfo(folder.filePath(QStringLiteral("missing.txt"))),
                              QFileInfo(folder.filePath(QStringLiteral("log.txt"))),
                              QFileInfo(folder.filePath(QStringLiteral("capture.orbel")))};
    tls_test::server server;
    server.set(QString::fromLatin1(report_path), QByteArray("OK"));
    ReportUploads upload;
    EXPECT_EQ(sendAndWait(upload, files, server), QStringList{QStringLiteral("finish")});

    ASSERT_EQ(server.requests().size(), 1);
    const tls_test::request& request = server.requests().first();
    EXPECT_EQ(request.method, QByteArray("POST"));
    // The query is compared as a whole, so a change to one of its values has to be made here as
    // well.
    EXPECT_EQ(request.target, QByteArray("/reports/reporting.php?an=Zelvaro&avn=5.1.28&pc=18&rc=163"));
    EXPECT_EQ(request.headers.value("content-disposition"),
              QByteArray("multipart/form-data; name=\"action\""));
    const QByteArray boundary = ReportUploads::boundary;
    EXPECT_EQ(boundary.size(), 32);
    // The boundary stands in quotes in the header but without them in the body.
    EXPECT_EQ(request.headers.value("content-type"), "multipart/form-data; boundary=\"" + boundary + "\"");

    const QList<reports_test::part> parts = reports_test::splitMultipart(request.body, boundary);
    struct Expected
    {
        const char* name;
        const char* mime;
        QByteArray content;
    };
    // Parts follow the order of the list that was passed in. The text files go out as text/plain,
    // the workspace as plain bytes.
    const Expected expected[] = {{"report.txt", "text/plain", report},
                                 {"log.txt", "text/plain", log},
                                 {"capture.orbel", "application/octet-stream", workspace}};
    // Stops the test on a wrong count, as the loop would otherwise read past the end of the list.
    ASSERT_EQ(parts.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(parts.at(i).headers.value("content-disposition"),
                  QByteArray("multipart/form-data; name=\"infile[]\"; filename=\"") + expected[i].name +
                      "\"");
        EXPECT_EQ(parts.at(i).headers.value("content-type"), QByteArray(expected[i].mime));
        EXPECT_EQ(parts.at(i).content, expected[i].content);
    }
}

TEST_F(Upload, FailuresEndWithTheErrorPair)
{
    struct Case
    {
        const char* what;
        answer served;
        // True serves with a certificate other than the one the upload is told to accept.
        bool stranger;
    };
    // An error status and a redirect count as failures just like a broken connection, although the
    // server did answer.
    const Case cases[] = {
        {"dropped connection", {200, "OK", answer::mode::drop, {}}, false},
        {"server error", {500, "broken", answer::mode::normal, {}}, false},
        {"redirect", {302, "moved", answer::mode::normal, "https://127.0.0.1:1/"}, false},
        {"untrusted certificate", {200, "OK", answer::mode::normal, {}}, true},
    };
    ASSERT_TRUE(test_files::write(folder.filePath(QStringLiteral("log.txt")), "log"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new server and a new upload for each case, so that no connection or signal is carried
        // over.
        tls_test::server server(c.stranger ? tls_test::stranger() : tls_test::trusted());
        server.set(QString::fromLatin1(report_path), c.served);
        ReportUploads upload;
        const QStringList ends =
            sendAndWait(upload, {QFileInfo(folder.filePath(QStringLiteral("log.txt")))}, server);
        // Exactly two entries: the code and then the text, with no finish beside them.
        ASSERT_EQ(ends.size(), 2);
        EXPECT_TRUE(ends.at(0).startsWith(QLatin1String("error ")));
        EXPECT_EQ(ends.at(1), QStringLiteral("text"));
    }
}

TEST_F(Upload, AbortEndsWithTheCancellation)
{
    ASSERT_TRUE(test_files::write(folder.filePath(QStringLiteral("log.txt")), "log"));
    tls_test::server server;
    server.set(QString::fromLatin1(report_path), answer{200, "OK", answer::mode::hang, {}});
    ReportUploads upload;
    const QStringList ends =
        sendAndWait(upload, {QFileInfo(folder.filePath(QStringLiteral("log.txt")))}, server, true);
    // An abort is reported through the same pair as a failure, with Qt's cancellation code.
    EXPECT_EQ(ends, (QStringList{QStringLiteral("error %1").arg(QNetworkReply::OperationCanceledError),
                                 QStringLiteral("text")}));
    // Nothing left to abort.
    upload.abort();
}

TEST(UploadTexts, TimeToText)
{
    // Milliseconds are split into hours, minutes and seconds: 3725000 is 3600 s, 120 s and 5 s.
    // Leading zero units are left out, but the seconds always appear, and both 0 and 1 take the
    // singular. Negative times read as 0. Days are not shown, so a full day of 86400000 reads as 0
    // second.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 second"},
        {-5, "0 second"},
        {1000, "1 second"},
        {2000, "2 seconds"},
        {61000, "1 minute 1 second"},
        {3725000, "1 hour 2 minutes 5 seconds"},
        {7322000, "2 hours 2 minutes 2 seconds"},
        {86400000, "0 second"},
        {120000, "2 minutes 0 second"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReportUploads::timeToText(c.first), QLatin1String(c.second)) << c.first;
}

TEST(UploadTexts, SizeToText)
{
    // Units go in steps of 1000, with one decimal for KB and three for MB and GB. The unit is
    // chosen before rounding: 999999 is still below a million, so it reads 1000.0 KB and not 1.000
    // MB. GB is the largest unit.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 B"},
        {999, "999 B"},
        {1500, "1.5 KB"},
        {250000, "250.0 KB"},
        {999999, "1000.0 KB"},
        {2345678, "2.346 MB"},
        {1000000000, "1.000 GB"},
        {5000000000000, "5000.000 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReportUploads::sizeToText(c.first), QLatin1String(c.second)) << c.first;
}

// No division by a total of 0 or less, nor by a speed of 0.
TEST(UploadTexts, ProgressFigures)
{
    struct Case
    {
        qint64 sent, total, elapsed;
        int percent;
        qint64 speed, remaining;
    };
    // 500000 bytes in 2000 ms are 250000 per second, and the 500000 left need another 2000 ms. An
    // unknown total gives percent and remaining time 0 while the speed is still worked out; no
    // elapsed time gives speed and remaining time 0. The last case goes beyond 32 bits.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},
        {500000, 1000000, 2000, 50, 250000, 2000},
        {100, 0, 1000, 0, 100, 0},
        {100, -1, 1000, 0, 100, 0},
        {100, 1000, 0, 10, 0, 0},
        {1000, 1000, 500, 100, 2000, 0},
        {3000000000LL, 6000000000LL, 1000, 50, 3000000000LL, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sent << " of " << c.total << " after " << c.elapsed);
        const ReportUploads::Figures f = ReportUploads::figures(c.sent, c.total, c.elapsed);
        EXPECT_EQ(f.percent, c.percent);
        EXPECT_EQ(f.speed_bytes_per_s, c.speed);
        EXPECT_EQ(f.remaining_ms, c.remaining);
    }
    // The remaining time goes into timeToText as it is, since both work in milliseconds.
    EXPECT_EQ(ReportUploads::timeToText(ReportUploads::figures(500000, 1000000, 2000).remaining_ms),
              QStringLiteral("2 seconds"));
}

TEST(UploadTexts, PartFileNameIsTheBareName)
{
    EXPECT_EQ(ReportUploads::partFileName(QStringLiteral("/home/user/.local/last_session/a.orbel")),
              QStringLiteral("a.orbel"));
    // A quote, a carriage return or a line feed would break the quoted filename in the part's
    // header. Each becomes one underscore, so the CRLF leaves two.
    EXPECT_EQ(ReportUploads::partFileName(QStringLiteral("/tmp/we\"ird\r\nname.orbel")),
              QStringLiteral("we_ird__name.orbel"));
}

} // namespace
