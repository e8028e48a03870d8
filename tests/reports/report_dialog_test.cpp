// The problem report dialog: texts, report files, and a report sent to a real
// HTTPS server.
#include "common/file_bytes.h"
#include "common/settings_scope.h"
#include "common/tls_test_server.h"
#include "common/wait_serving_events.h"
#include "highlevel/reports/report_dialog.h"
#include "highlevel/reports/report_files.h"
#include "multipart.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/theme/vel_color.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using script_library_test::click_box_button;
using script_library_test::modal_answer;

// Gives each test its own settings scope. The session folder is asked from those settings on each
// call, so it follows whatever they currently name.
class Report : public ::testing::Test
{
protected:
    QString session() { return settings.settings().lastSessionFolder(); }
    QString inSession(const char* name) { return QDir(session()).filePath(QString::fromLatin1(name)); }

    test_settings::settings_scope settings;
};

TEST_F(Report, TextsFollowTheMode)
{
    // The expected titles and the crash text contain this name, so it has to be set before a
    // dialog is built.
    QCoreApplication::setApplicationName(QStringLiteral("Zelvaro"));
    struct Case
    {
        int mode;
        const char* title;
        QString description;
        const char* apply;
        bool always_ask;
    };
    const Case cases[] = {
        {0, "Zelvaro: Report",
         QStringLiteral(
             "The log of the current session will be send to Velomar.\r\nYou can add comments in the text "
             "box below to help us reproduce this bug."),
         "Send us that report", false},
        {1, "Zelvaro: Automatic bug report",
         QStringLiteral(
             "Opps! It seems like Zelvaro crashed recently...\r\nCould you help us to improve Zelvaro by "
             "sending us a log of your last session?\n\rThe log only describes your usage of Zelvaro."),
         "Send us that bug report", true},
    };
    for (const Case& c : cases) {
        // Adds the mode to each failure message, since both cases run through the same checks.
        SCOPED_TRACE(c.mode);
        ReportDialog dialog(c.mode, nullptr);
        // A child widget reports isVisible() as false while its window is hidden. Without show()
        // the check of the always-ask box would fail for mode 1 and prove nothing for mode 0.
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QLatin1String(c.title));
        EXPECT_EQ(dialog.descriptionLabel().text(), c.description);
        EXPECT_EQ(dialog.applyButton().text(), QLatin1String(c.apply));
        EXPECT_EQ(dialog.cancelButton().text(), QStringLiteral("No thanks, not this time."));
        EXPECT_EQ(dialog.alwaysAskBox().isVisible(), c.always_ask);
        // Workspace files leave only when the user ticks the box.
        EXPECT_FALSE(dialog.sendAllBox().isChecked());
        EXPECT_EQ(dialog.commentBox().maxLength(), 1000);
        EXPECT_EQ(dialog.commentBox().placeholderText(),
                  QStringLiteral(
                      "Information you think would be helpful to reproduce that bug! (1000 characters max)"));
        EXPECT_EQ(dialog.size(), QSize(550, 500));
        // A new dialog has to start on the form; the progress page comes with an upload.
        EXPECT_EQ(dialog.pages().currentWidget(), &dialog.formPage());
    }
}

// The tick is stored by the click itself. Apply is never pressed here, so a user who ticks the box
// and then declines to send still keeps the choice.
TEST_F(Report, AlwaysAskBoxStoresAtOnce)
{
    ReportsSet reports = settings.settings().getReportsSet();
    // Starts from false so that the click has to change the stored value. It is stored before the
    // dialog is built because the box takes its first state from the settings.
    reports.alwaysask = false;
    settings.settings().setReportsSet(reports);
    ReportDialog dialog(ReportDialog::after_crash, nullptr);
    EXPECT_FALSE(dialog.alwaysAskBox().isChecked());
    dialog.alwaysAskBox().click();
    // Asks the settings again, as the local copy still holds false.
    EXPECT_TRUE(settings.settings().getReportsSet().alwaysask);
}

TEST(ReportFiles, ReportText)
{
    struct Case
    {
        const char* what;
        QString name, mail, comment;
        QString text;
    };
    // Empty fields leave no element behind, and a mail address is not checked. Markup has to be
    // escaped before line ends become <br>: in the other order the inserted <br> would itself turn
    // into &lt;br&gt;. Text that already looks escaped is escaped once more, so &lt; becomes
    // &amp;lt; and reads back as typed.
    const Case cases[] = {
        {"comment only", {}, {}, QStringLiteral("a\nb"), QStringLiteral("<MESSAGE>a<br>b</MESSAGE>")},
        {"name and mail, as typed",
         QStringLiteral("Ann"),
         QStringLiteral("not a mail"),
         {},
         QStringLiteral("<NAME>Ann</NAME><MAIL>not a mail</MAIL>")},
        {"all three", QStringLiteral("Ann"), QStringLiteral("a@b.example"), QStringLiteral("x"),
         QStringLiteral("<NAME>Ann</NAME><MAIL>a@b.example</MAIL><MESSAGE>x</MESSAGE>")},
        {"markup escaped before the line breaks", QStringLiteral("<b>A&B</b>"), QStringLiteral("</MAIL>"),
         QStringLiteral("1 < 2\n&lt;br&gt;"),
         QStringLiteral("<NAME>&lt;b&gt;A&amp;B&lt;/b&gt;</NAME><MAIL>&lt;/MAIL&gt;</MAIL>"
                        "<MESSAGE>1 &lt; 2<br>&amp;lt;br&amp;gt;</MESSAGE>")},
        {"nothing", {}, {}, {}, QString()},
    };
    QTemporaryDir folder;
    const QString session = folder.filePath(QStringLiteral("last_session"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(report_files::reportText(c.name, c.mail, c.comment), c.text);
        // The folder is shared by all cases; mkpath also succeeds when it already exists.
        ASSERT_TRUE(QDir().mkpath(session));
        // A leftover report shows that the call replaces the old text, and that it removes the
        // file when there is nothing to say. Otherwise an earlier report could go out with a later
        // upload.
        ASSERT_TRUE(test_files::write(session + QStringLiteral("/report.txt"), "an earlier report"));
        report_files::writeReportText(session, c.name, c.mail, c.comment);
        if (c.text.isEmpty()) {
            EXPECT_FALSE(QFile::exists(session + QStringLiteral("/report.txt")));
        } else {
            EXPECT_EQ(QString::fromUtf8(test_files::read(session + QStringLiteral("/report.txt"))), c.text);
        }
    }
}

// The copy starts after the first line end at or after the cut; a log that
// fits is copied whole.
TEST(ReportFiles, LogTail)
{
    QTemporaryDir folder;
    const QString log_path = folder.filePath(QStringLiteral("Zelvaro.log"));
    const QString copy_path = folder.filePath(QStringLiteral("log.txt"));

    QByteArray big;
    big.reserve(20000000);
    // Numbered lines make each position in the log distinguishable, so a copy that starts at the
    // wrong line cannot compare equal.
    for (int line = 0; big.size() < 20000000; ++line)
        big += "line " + QByteArray::number(line) + " of the log, long enough to matter\n";
    // The loop overshoots by part of a line. Cutting back to exactly 20000000 bytes fixes the
    // position of the cut, and the last line may end without a line end.
    big.truncate(20000000);
    ASSERT_TRUE(test_files::write(log_path, big));
    report_files::copySessionLog(log_path, folder.path());
    // The copy keeps at most 8388608 bytes (8 MiB), counted from the end, so the first 11611392
    // bytes fall away.
    const int cut = 20000000 - 8388608;
    EXPECT_EQ(cut, 11611392);
    const int line_end = big.indexOf('\n', cut);
    // The rest of the line that the cut goes through is left out too, so the copy begins with a
    // whole line and is a little shorter than the limit.
    EXPECT_EQ(test_files::read(copy_path), big.mid(line_end + 1));

    // 8388607 letters and a line end make exactly 8388608 bytes, the largest log that is still
    // copied whole. If this one were cut, its only line end is the last byte and the copy would be
    // empty.
    const QByteArray fits = QByteArray("x").repeated(8388607) + "\n";
    ASSERT_TRUE(test_files::write(log_path, fits));
    report_files::copySessionLog(log_path, folder.path());
    EXPECT_EQ(test_files::read(copy_path), fits);

    // A cut that falls on a line end starts right after it.
    QByteArray exact = QByteArray("a").repeated(1000) + '\n' + QByteArray("b").repeated(8388606) + '\n';
    // 1000 letters, a line end, 8388606 letters and a line end are 8389608 bytes, so the cut is at
    // index 1000, which is the first line end.
    ASSERT_EQ(exact.size() - 8388608, 1000);
    ASSERT_TRUE(test_files::write(log_path, exact));
    report_files::copySessionLog(log_path, folder.path());
    // The search includes the cut itself. Starting one byte later would find the final line end
    // and lose everything.
    EXPECT_EQ(test_files::read(copy_path), exact.mid(1001));

    // The copy of the previous step is still there. Without a log it has to go, or an old
    // session's log would be taken for the current one.
    ASSERT_TRUE(QFile::remove(log_path));
    report_files::copySessionLog(log_path, folder.path());
    EXPECT_FALSE(QFile::exists(copy_path));
}

TEST(ReportFiles, WorkspacesOnlyWhenAsked)
{
    QTemporaryDir folder;
    ASSERT_TRUE(test_files::write(folder.filePath(QStringLiteral("log.txt")), "log"));
    ASSERT_TRUE(test_files::write(folder.filePath(QStringLiteral("a.orbel")), "ws"));
    // A folder whose name ends like a workspace must not be listed, even when workspaces are asked
    // for.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("dir.orbel")));
    // Reduces the entries to names but keeps their order, so the comparisons below also fix the
    // order: log.txt comes before a.orbel.
    auto names = [](const QFileInfoList& files) {
        QStringList out;
        for (const QFileInfo& f : files)
            out << f.fileName();
        return out;
    };
    EXPECT_EQ(names(report_files::filesToSend(folder.path(), false)), QStringList{QStringLiteral("log.txt")});
    EXPECT_EQ(names(report_files::filesToSend(folder.path(), true)),
              (QStringList{QStringLiteral("log.txt"), QStringLiteral("a.orbel")}));
}

// No field is filled and no log is written, so Apply finds nothing to upload. The dialog stays
// open on its form and leaves no empty report.txt behind.
TEST_F(Report, NothingToSendKeepsTheForm)
{
    ReportDialog dialog(ReportDialog::user_report, nullptr);
    dialog.show();
    dialog.applyButton().click();
    EXPECT_EQ(dialog.pages().currentWidget(), &dialog.formPage());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(QFile::exists(inSession("report.txt")));
}

// Adds a log, a session folder with one workspace file, and a local HTTPS server. A test sets the
// server's answer and calls aim() before it clicks Apply.
class ReportOverTls : public Report
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a machine without a usable
        // openssl reports this message instead of a failed upload.
        ASSERT_TRUE(tls_test::trusted().isValid()) << "openssl could not make a certificate";
        ASSERT_TRUE(test_files::write(settings.settings().logFilePath(), "first line\nsecond line\n"));
        ASSERT_TRUE(QDir().mkpath(session()));
        ASSERT_TRUE(test_files::write(inSession("kept.orbel"), "workspace"));
    }

    // Has to run before the upload starts: it directs the dialog to the local server and makes
    // that server's own certificate acceptable.
    void aim(ReportDialog& dialog)
    {
        dialog.uploads().setServiceUrl(server.url(QStringLiteral("/reports/reporting.php")));
        dialog.uploads().setCaCertificates({tls_test::trusted().certificate});
    }

    tls_test::server server;
};

TEST_F(ReportOverTls, SendsTheReportAndThanks)
{
    server.set(QStringLiteral("/reports/reporting.php"), QByteArray("stored"));
    // On the heap because WA_DeleteOnClose deletes the dialog when it closes. The QPointer turns
    // null at that moment, which is how the test sees the end.
    QPointer<ReportDialog> dialog = new ReportDialog(ReportDialog::user_report, nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    aim(*dialog);
    dialog->show();
    dialog->commentBox().setPlainText(QStringLiteral("a\nb"));
    dialog->nameField().setText(QStringLiteral("Ann"));
    QString thanks;
    // Has to exist before the click, since the thank-you box opens while the events are served
    // further down.
    modal_answer<QMessageBox> box([&](QMessageBox* shown) {
        thanks = shown->text();
        click_box_button(shown, QStringLiteral("Ok"));
    });
    dialog->applyButton().click();
    // The click returns with the upload still under way: the progress page is up and the finish
    // button waits for the end.
    EXPECT_EQ(dialog->pages().currentWidget(), &dialog->progressPage());
    EXPECT_FALSE(dialog->finishButton().isEnabled());
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        // processEvents() does not deliver a deferred deletion by itself, so it is sent here;
        // otherwise the dialog could stay alive until the wait runs out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialog.isNull();
    }));
    EXPECT_TRUE(
        thanks.startsWith(QLatin1String("<h3>Thank you for submitting your report to VELOMAR.</h3>")));
    ASSERT_EQ(server.requests().size(), 1);
    const auto parts = reports_test::splitMultipart(server.requests().first().body, ReportUploads::boundary);
    ASSERT_EQ(parts.size(), 2); // the workspace stays: the box was not ticked
    // The report text comes first and the log second. The empty mail field leaves no MAIL element,
    // and the line end of the comment arrives as <br>.
    EXPECT_EQ(parts.at(0).content, QByteArray("<NAME>Ann</NAME><MESSAGE>a<br>b</MESSAGE>"));
    EXPECT_EQ(parts.at(1).content, QByteArray("first line\nsecond line\n"));
    // The name is offered again next time.
    EXPECT_EQ(settings.settings().getReportsSet().name, QStringLiteral("Ann"));
    // The first dialog is gone by now, so the name can come only from the settings.
    ReportDialog next(ReportDialog::user_report, nullptr);
    EXPECT_EQ(next.nameField().text(), QStringLiteral("Ann"));
}

TEST_F(ReportOverTls, TryAgainAfterAnErrorKeepsTheFields)
{
    // The connection is dropped, so the upload fails whatever status the answer names.
    server.set(QStringLiteral("/reports/reporting.php"),
               tls_test::answer{200, "", tls_test::answer::mode::drop, {}});
    ReportDialog dialog(ReportDialog::user_report, nullptr);
    aim(dialog);
    dialog.show();
    dialog.mailField().setText(QStringLiteral("ann@velomar.example"));
    // The box starts unticked, so this click ticks it, and the check after the error shows whether
    // the choice survived.
    dialog.sendAllBox().click();
    QString detail;
    modal_answer<QMessageBox> box([&](QMessageBox* shown) {
        detail = shown->detailedText();
        click_box_button(shown, QStringLiteral("Try again"));
    });
    dialog.applyButton().click();
    // Waits for the box to be answered, because "Try again" is what brings the form back.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return box.count() == 1; }));
    EXPECT_TRUE(detail.startsWith(QLatin1String("An error occured:\n")));
    EXPECT_EQ(dialog.pages().currentWidget(), &dialog.formPage());
    EXPECT_EQ(dialog.mailField().text(), QStringLiteral("ann@velomar.example"));
    EXPECT_TRUE(dialog.sendAllBox().isChecked());
    // No remaining time of the failed attempt may be left for the next one to start with.
    EXPECT_EQ(dialog.remainingLabel().text(), QStringLiteral("Sending error report"));
}

// Closing during the upload ends the request with the dialog.
TEST_F(ReportOverTls, ClosingDuringTheUploadEndsIt)
{
    // The server takes the request but does not finish it, so the upload is still running when the
    // dialog closes.
    server.set(QStringLiteral("/reports/reporting.php"),
               tls_test::answer{200, "", tls_test::answer::mode::hang, {}});
    QPointer<ReportDialog> dialog = new ReportDialog(ReportDialog::user_report, nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    aim(*dialog);
    dialog->show();
    // No box is expected. Should one open, it is dismissed at once, so the test fails on the count
    // instead of hanging.
    modal_answer<QMessageBox> box([](QMessageBox* shown) { shown->reject(); });
    dialog->applyButton().click();
    // Closing earlier could come before the request had gone out, and would not test a running
    // upload.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return server.requests().size() == 1; }));
    dialog->close();
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialog.isNull();
    }));
    // Gives a late error signal the chance to open its box before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(box.count(), 0);
}

// Both modes and the progress page in both themes; written to
// ZELVARO_RENDER_DIR when it is set.
TEST_F(Report, RendersInBothThemes)
{
    QCoreApplication::setApplicationName(QStringLiteral("Zelvaro"));
    const QString folder = qEnvironmentVariable("ZELVARO_RENDER_DIR");
    for (const auto theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        // The theme is one setting for the whole process and is set before the dialogs are built,
        // so that they start out with its colours.
        Vel_widgets::Vel_color::instance()->setTheme(theme);
        const QString suffix = theme == Vel_widgets::Vel_color::light_theme ? QStringLiteral("_light.png")
                                                                            : QStringLiteral("_dark.png");
        // 0 is the user's report, 1 the report after a crash, and 2 the progress page, filled with
        // fixed figures so that no server is needed and the picture stays the same.
        for (const int page : {0, 1, 2}) {
            ReportDialog dialog(page == 1 ? ReportDialog::after_crash : ReportDialog::user_report, nullptr);
            if (page == 2) {
                dialog.pages().setCurrentWidget(&dialog.progressPage());
                dialog.progressBar().setValue(42);
                dialog.remainingLabel().setText(QStringLiteral("About 2 seconds remaining"));
                dialog.bytesLabel().setText(QStringLiteral("250.0 KB of 1.000 MB (125.0 KB/sec)"));
            }
            dialog.show();
            QCoreApplication::processEvents();
            const QImage image = dialog.grab().toImage();
            // A point close to the corner shows the bare window background, which tells whether
            // the theme reached the dialog.
            EXPECT_EQ(image.pixelColor(2, 2).rgb(), Vel_widgets::Vel_color::getColor(0).rgb());
            if (!folder.isEmpty()) {
                // Indexed by page: page 2 in the dark theme is saved as report_progress_dark.png.
                const char* names[] = {"/report_mode0", "/report_mode1", "/report_progress"};
                EXPECT_TRUE(image.save(folder + QLatin1String(names[page]) + suffix));
            }
        }
    }
    // Later tests in the same process would otherwise run in the dark theme.
    Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::light_theme);
}

} // namespace
