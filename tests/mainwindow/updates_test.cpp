// The window's answers to the application update check, the restart for an
// install and the problem report, with a real HTTPS server behind the check.
#include "window_fixture.h"

#include "common/file_bytes.h"
#include "common/tls_test_server.h"
#include "common/wait_serving_events.h"
#include "highlevel/reports/report_dialog.h"
#include "highlevel/scripts/update/handlerupdatedecoders.h"
#include "highlevel/scripts/update/online_services.h"
#include "script_library/modal_helper.h"
#include "update/dialogs/update_app_dialog.h"
#include "update/dialogs/update_app_popup_dialog.h"
#include "update/handler_update_app.h"

#include <QCryptographicHash>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTest>

#include <atomic>

namespace window_test {
namespace {

using script_library_test::click_box_button;
using script_library_test::modal_answer;

// Serves three ends: it is the body served at /z.run, the input of the feed's hash and the content
// expected on disk after an install. It is 16 bytes repeated 200 times, 3200 bytes in all.
const QByteArray installer = QByteArray("the new program\n").repeated(200);

// The update feed for a state other than no_answer, which serveState handles without it. @URL@
// stays in the text as a placeholder, since the address is known only to the fixture's server. The
// hash is computed from the installer, so the two stay in step when the installer's bytes change.
QByteArray feedFor(int state)
{
    // The two numbers together select the state: up_to_date gives build 163 with package 18,
    // same_package gives 170 with 18, and other_package gives 170 with 19.
    const char* build = state == AppUpdateInfo::up_to_date ? "163" : "170";
    const char* package = state == AppUpdateInfo::other_package ? "19" : "18";
    return QByteArray("<zelvaro><os><os_code>OS_LINUX_64</os_code><version>5.2.0</version><build>") + build +
           "</build><package>" + package + "</package><minor_url>@URL@</minor_url><sha256>" +
           QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex() +
           "</sha256></os></zelvaro>";
}

// A window whose update check and script list both point at a local TLS server. A test picks the
// feed with serveState, puts its modal answers in place, then calls checkAndWait; the two counters
// tell whether a protocol-library check followed.
class UpdateAnswers : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(tls_test::trusted().isValid()) << "openssl could not make a certificate";
        // The script-list check ends at once with a missing list.
        online_services::setScriptListUrl(server.url(QStringLiteral("/list.xml")));
        server.set(QStringLiteral("/z.run"), installer);
        UpdateEndpoints endpoints;
        endpoints.feed = server.url(QStringLiteral("/feed.xml"));
        // The certificate is handed to the app check alone. The script list is fetched through the
        // default TLS configuration, which this leaves as it is.
        endpoints.authorities = {tls_test::trusted().certificate};
        endpoints.download_target = path(QStringLiteral("zelvaro_"));
        window().setUpdateEndpoints(endpoints);
        // The lambda holds its own copies of the shared counters and not the fixture, so a late
        // signal still finds them alive. With no receiver object given, it runs in the thread that
        // emits the signal, hence the atomics.
        QObject::connect(window().decodersUpdateHandler(), &HandlerUpdateDecoders::stateChanged,
                         [starts = decoderStarts, ends = decoderEnds](bool on) { ++*(on ? starts : ends); });
    }

    // The wait has to come before the disconnect: the ends are counted through that connection,
    // and without it the two counters could stay unequal until the wait gives up.
    void TearDown() override
    {
        // A script-list check still running ends before the next test.
        EXPECT_TRUE(
            test_wait::until_serving_events([&] { return decoderEnds->load() == decoderStarts->load(); }));
        QObject::disconnect(window().decodersUpdateHandler(), &HandlerUpdateDecoders::stateChanged, nullptr,
                            nullptr);
        // The address outlives the fixture while the server is a member of it, so it must not go
        // on pointing there.
        online_services::setScriptListUrl(QUrl());
        setDecodersFollowUp(false);
        WindowTest::TearDown();
    }

    void serveState(int state)
    {
        // A 404 in place of the feed stands for a check without an answer. It replaces whatever an
        // earlier row of a table served at the same path.
        if (state == AppUpdateInfo::no_answer) {
            server.set(QStringLiteral("/feed.xml"),
                       tls_test::answer{404, "gone", tls_test::answer::mode::normal, {}});
            return;
        }
        QByteArray feed = feedFor(state);
        feed.replace("@URL@", server.url(QStringLiteral("/z.run")).toEncoded());
        server.set(QStringLiteral("/feed.xml"), feed);
    }

    void setDecodersFollowUp(bool on)
    {
        // The whole group is read, changed in one field and written back, so its other settings
        // keep their values.
        ZelvaroSet general = settings().getZelvaroSet();
        general.enable_update_dec = on;
        settings().setZelvaroSet(general);
    }

    // Starts a check and waits until the window has answered it.
    void checkAndWait(bool silent)
    {
        // The spy is made before the request, so that an answer given during the call itself is
        // counted too.
        QSignalSpy answered(window().appUpdateHandler(), &HandlerUpdateApp::ready);
        window().onUpdateAppRequest(silent);
        EXPECT_TRUE(test_wait::until_serving_events([&] { return answered.count() == 1; }));
    }

    tls_test::server server;
    std::shared_ptr<std::atomic<int>> decoderStarts = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> decoderEnds = std::make_shared<std::atomic<int>>(0);
};

// In the table a protocol check is expected exactly when the follow-up is on and no update dialog
// opens. The error box belongs to the interactive check without an answer, and the popup to silent
// checks that find something newer.
TEST_F(UpdateAnswers, EachAnswerLeadsWhereItShould)
{
    enum popup_answer { no_popup, decline, accept };
    struct Case
    {
        const char* what;
        // An AppUpdateInfo state as a number, passed to serveState; the row's text says which one
        // it is.
        int state;
        bool silent;
        popup_answer popup;
        bool decoders_enabled;
        const char* dialog_title; // null: no update dialog
        bool error_box;
        bool decoders_check;
    };
    const char* newer = "A new version is available!";
    const char* current = "Your version is already up to date.";
    const Case cases[] = {
        {"silent, no answer", 0, true, no_popup, true, nullptr, false, true},
        {"interactive, no answer", 0, false, no_popup, true, nullptr, true, true},
        {"silent, no answer, follow-up off", 0, true, no_popup, false, nullptr, false, false},
        {"interactive, other package", 1, false, no_popup, true, newer, false, false},
        {"interactive, same package", 2, false, no_popup, true, newer, false, false},
        {"interactive, up to date", 3, false, no_popup, true, current, false, false},
        {"silent, up to date", 3, true, no_popup, true, nullptr, false, true},
        {"silent, up to date, follow-up off", 3, true, no_popup, false, nullptr, false, false},
        {"silent, newer, popup accepted", 2, true, accept, true, newer, false, false},
        {"silent, newer, popup declined", 2, true, decline, true, nullptr, false, true},
        {"silent, other package, popup declined, follow-up off", 1, true, decline, false, nullptr, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A check begun by the previous row has to end first, or it could overlap this row's. On
        // the first row both counters are 0 and the wait ends at once.
        EXPECT_TRUE(
            test_wait::until_serving_events([&] { return decoderEnds->load() == decoderStarts->load(); }));
        // The counters run on through the whole table, so a row is judged by the difference: if
        // one check has started before it, a row expecting another must bring the total to 2.
        const int startsBefore = decoderStarts->load();
        setDecodersFollowUp(c.decoders_enabled);
        serveState(c.state);
        // A popup in a no_popup row is still dismissed with the ignore button, so the run goes on
        // and the count below reports it.
        modal_answer<UpdateAppPopupDialog> popup([&](UpdateAppPopupDialog* shown) {
            (c.popup == accept ? shown->detailsButton() : shown->ignoreButton()).click();
        });
        QString title;
        // The title is read while the dialog is up and compared after the check, once the dialog
        // has been closed.
        modal_answer<UpdateAppDialog> dialog([&](UpdateAppDialog* shown) {
            title = shown->titleLabel().text();
            shown->close();
        });
        modal_answer<QMessageBox> box(
            [](QMessageBox* shown) { click_box_button(shown, QStringLiteral("Close")); });

        checkAndWait(c.silent);
        EXPECT_EQ(popup.count(), c.popup == no_popup ? 0 : 1);
        EXPECT_EQ(dialog.count(), c.dialog_title != nullptr ? 1 : 0);
        if (c.dialog_title != nullptr) {
            EXPECT_EQ(title, QLatin1String(c.dialog_title));
        }
        EXPECT_EQ(box.count(), c.error_box ? 1 : 0);
        EXPECT_EQ(decoderStarts->load() - startsBefore, c.decoders_check ? 1 : 0);
    }
}

// The protocol-library check: one the user asks for answers "already up to
// date" when the list holds nothing new; a silent one, or one whose list
// cannot be fetched, says nothing of the kind.
TEST_F(UpdateAnswers, ARequestedProtocolCheckWithNothingNewSaysSo)
{
    struct Case
    {
        const char* what;
        bool silent;
        bool listServed;
        int upToDateBoxes;
    };
    // The script list is fetched with the default TLS configuration: it
    // trusts the test server while the test runs.
    struct trusting_default
    {
        // Initialised before the constructor's body runs, so it holds the configuration as it was
        // without the test certificate. The destructor puts it back even when an ASSERT leaves the
        // test early.
        QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
        trusting_default()
        {
            QSslConfiguration trusting = saved;
            trusting.addCaCertificate(tls_test::trusted().certificate);
            QSslConfiguration::setDefaultConfiguration(trusting);
        }
        ~trusting_default() { QSslConfiguration::setDefaultConfiguration(saved); }
    } trust;
    const Case cases[] = {
        {"requested", false, true, 1},
        {"silent", true, true, 0},
        {"requested, no list", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.listServed)
            server.set(QStringLiteral("/list.xml"), QByteArray("<zelvaro></zelvaro>"));
        else
            server.set(QStringLiteral("/list.xml"),
                       tls_test::answer{404, "gone", tls_test::answer::mode::normal, {}});
        QStringList texts;
        modal_answer<QMessageBox> box([&](QMessageBox* shown) {
            texts << shown->text();
            for (QAbstractButton* button : shown->buttons()) {
                if (button->text() == QStringLiteral("Ok"))
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        });
        // Queued after the window's own answer to the same signal: once it
        // has run, so has the window's (a box included).
        bool answered = false;
        // Declared after the flag and so destroyed before it: the connection ends with this round,
        // and no queued call can write to a flag that is gone.
        QObject context;
        QObject::connect(
            window().decodersUpdateHandler(), &HandlerUpdateDecoders::ready, &context,
            [&] { answered = true; }, Qt::QueuedConnection);
        window().onUpdateDecRequest(c.silent);
        ASSERT_TRUE(test_wait::until_serving_events([&] { return answered; }));
        // The text count and the box count must agree, so a box with some other message fails the
        // row, an error box for the missing list included.
        EXPECT_EQ(texts.count(QStringLiteral("Your protocols library is already up to date.")),
                  c.upToDateBoxes);
        EXPECT_EQ(box.count(), c.upToDateBoxes);
    }
}

// From the popup to the stored installer: the window closes for the restart.
TEST_F(UpdateAnswers, AnInstalledUpdateClosesTheWindowForTheRestart)
{
    // This state offers build 170 with the installer's address and hash, which the download needs.
    serveState(AppUpdateInfo::same_package);
    // The three answers are in place before the check starts, because one leads to the next:
    // details in the popup, the action button in the dialog, then Ok in the closing message.
    modal_answer<UpdateAppPopupDialog> popup(
        [](UpdateAppPopupDialog* shown) { shown->detailsButton().click(); });
    modal_answer<UpdateAppDialog> dialog([](UpdateAppDialog* shown) { shown->actionButton().click(); });
    modal_answer<QMessageBox> complete(
        [](QMessageBox* shown) { click_box_button(shown, QStringLiteral("Ok")); });
    MainWindow& shown = window();
    // The check is silent because that is the kind that brings the popup first; an interactive one
    // goes straight to the dialog.
    checkAndWait(true);
    EXPECT_EQ(complete.count(), 1);
    EXPECT_TRUE(shown.isRestartOnClose());
    // window() would show it again: the window itself is watched.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return !shown.isVisible(); }));
    // The same path that SetUp gave as the download target, compared byte for byte with what the
    // server sent.
    EXPECT_EQ(test_files::read(path(QStringLiteral("zelvaro_"))), installer);
}

TEST_F(WindowTest, ReportCommandOpensTheUserReport)
{
    QString title;
    // Starts as true so that the last expectation can hold only if the handler ran and found the
    // box hidden.
    bool alwaysAskShown = true;
    // Title and visibility are read while the dialog is open; Cancel then ends it so that the
    // command can return.
    modal_answer<ReportDialog> report([&](ReportDialog* shown) {
        title = shown->windowTitle();
        alwaysAskShown = shown->alwaysAskBox().isVisible();
        shown->cancelButton().click();
    });
    window().onReportDialog();
    EXPECT_EQ(report.count(), 1);
    EXPECT_TRUE(title.endsWith(QLatin1String(": Report")));
    EXPECT_FALSE(alwaysAskShown);
}

} // namespace
} // namespace window_test
