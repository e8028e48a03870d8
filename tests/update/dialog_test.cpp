// The update dialog and the popup.
#include "common/settings_scope.h"
#include "common/tls_test_server.h"
#include "common/wait_serving_events.h"
#include "global/app_version.h"
#include "script_library/modal_helper.h"
#include "script_library/url_catcher.h"
#include "update/dialogs/update_app_dialog.h"
#include "update/dialogs/update_app_popup_dialog.h"
#include "vel_widgets/theme/vel_color.h"

#include <QCryptographicHash>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using script_library_test::click_box_button;
using script_library_test::modal_answer;

// Endpoints that ask nothing: no release page, no product page.
UpdateEndpoints quietEndpoints(const QString& target = QString())
{
    // With the page addresses left unset, a dialog in these tests needs no server. An empty target
    // suits tests that never start a download.
    UpdateEndpoints endpoints;
    endpoints.download_target = target;
    return endpoints;
}

AppUpdateInfo answerOf(int state)
{
    AppUpdateInfo info;
    info.version = QStringLiteral("5.2.0");
    info.build = 170;
    info.url = QStringLiteral("https://127.0.0.1:1/z.run");
    // The state picks what the dialog offers: 1 sends the user to the website, 2 downloads and
    // installs, 0 and 3 report that nothing is newer. No digest is set here; the TLS fixture adds
    // one along with an address it serves.
    info.state = state;
    return info;
}

TEST(UpdateDialog, TitleAndActionFollowTheState)
{
    test_settings::settings_scope settings;
    struct Case
    {
        int state;
        const char* title;
        const char* action;
        bool enabled;
    };
    // States 0 and 3 must look alike and keep the button disabled, so that an answer without an
    // update leaves nothing to start.
    const Case cases[] = {
        {1, "A new version is available!", "Go to our website to download the new version.", true},
        {2, "A new version is available!", "Download and install this update", true},
        {3, "Your version is already up to date.", "Your version is already up to date.", false},
        {0, "Your version is already up to date.", "Your version is already up to date.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        UpdateAppDialog dialog(answerOf(c.state), nullptr, quietEndpoints());
        EXPECT_EQ(dialog.titleLabel().text(), QLatin1String(c.title));
        EXPECT_EQ(dialog.actionButton().text(), QLatin1String(c.action));
        EXPECT_EQ(dialog.actionButton().isEnabled(), c.enabled);
        EXPECT_EQ(dialog.versionLabel().text(),
                  QStringLiteral("Current version: %1\nLatest version: 5.2.0").arg(AppVersion::version()));
        EXPECT_EQ(dialog.size(), QSize(700, 500));
        // A language change applies the texts again.
        dialog.versionLabel().clear();
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&dialog, &change);
        EXPECT_FALSE(dialog.versionLabel().text().isEmpty());
    }
}

TEST(UpdateDialog, EscapeClosesAndDeletes)
{
    test_settings::settings_scope settings;
    // The dialog is on the heap because WA_DeleteOnClose makes Qt delete it. The QPointer turns
    // null at that moment, which is how the test sees the deletion.
    QPointer<UpdateAppDialog> dialog = new UpdateAppDialog(answerOf(3), nullptr, quietEndpoints());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog, &escape);
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        // Closing only posts the deletion with deleteLater. Asking for DeferredDelete events by
        // type gets them delivered here, as no outer event loop is running that would otherwise do
        // it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialog.isNull();
    }));
}

// Another package is only offered on the product page: nothing is downloaded.
TEST(UpdateDialog, OtherPackageOpensTheProductPage)
{
    test_settings::settings_scope settings;
    script_library_test::url_catcher desktop;
    QTemporaryDir folder;
    // Gives a target that could be written, so the missing file at the end means that no download
    // was stored and not that storing failed.
    UpdateEndpoints endpoints = quietEndpoints(folder.filePath(QStringLiteral("zelvaro_")));
    endpoints.product_page = QUrl(QStringLiteral("https://www.velomar.example/pages/zelvaro"));
    QPointer<UpdateAppDialog> dialog = new UpdateAppDialog(answerOf(1), nullptr, endpoints);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    // The spy keeps its count after the dialog is deleted, so it can still be read at the end of
    // the test.
    QSignalSpy restarts(dialog.data(), &UpdateAppDialog::restartForInstall);
    dialog->actionButton().click();
    // Checked straight after click(), without serving events: the page is opened within the click
    // itself, before the dialog is gone.
    EXPECT_EQ(desktop.opened, QList<QUrl>{endpoints.product_page});
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialog.isNull();
    }));
    EXPECT_EQ(restarts.count(), 0);
    EXPECT_FALSE(QFile::exists(endpoints.download_target));
}

TEST(UpdateDialog, ProgressShowsWhatIsKnown)
{
    test_settings::settings_scope settings;
    UpdateAppDialog dialog(answerOf(2), nullptr, quietEndpoints());
    struct Step
    {
        qint64 received;
        qint64 total;
        int shown;
    };
    // The steps share one dialog and their order matters. 50 of 200 sets 25, and the two steps
    // with no usable total, -1 and 0, must leave that 25 in place; with 0 there is nothing to
    // divide by. The bar may also go back, from 25 to 0, and 1 of 3 shows as 33.
    const Step steps[] = {{50, 200, 25}, {10, -1, 25}, {10, 0, 25}, {0, 200, 0}, {200, 200, 100}, {1, 3, 33}};
    for (const Step& s : steps) {
        dialog.onDownloadProgress(s.received, s.total);
        EXPECT_EQ(dialog.progressBar().value(), s.shown) << s.received << " of " << s.total;
    }
}

class DialogOverTls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a machine without a usable
        // certificate gives this one message instead of failed connections.
        ASSERT_TRUE(tls_test::trusted().isValid()) << "openssl could not make a certificate";
        server.set(QStringLiteral("/releases/"), QByteArray("<h2>Release 5.2.0</h2><p>Faster captures.</p>"));
        server.set(QStringLiteral("/z.run"), installer);
        endpoints.release_page = server.url(QStringLiteral("/releases/"));
        // The server's certificate is made for the tests, so the dialog has to be given it as an
        // authority before it can accept the connection.
        endpoints.authorities = {tls_test::trusted().certificate};
        endpoints.download_target = folder.filePath(QStringLiteral("zelvaro_"));
        info = answerOf(2);
        info.url = server.url(QStringLiteral("/z.run")).toString();
        // The digest is taken from the same bytes the server sends, written as hex text, so an
        // unchanged download matches it.
        info.sha256 =
            QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex());
    }

    // 16 bytes repeated 1000 times make a body of 16000 bytes. Being a member, it is ready before
    // SetUp serves it and hashes it.
    const QByteArray installer = QByteArray("installer bytes\n").repeated(1000);
    test_settings::settings_scope settings;
    tls_test::server server;
    QTemporaryDir folder;
    UpdateEndpoints endpoints;
    AppUpdateInfo info;
};

TEST_F(DialogOverTls, ShowsTheReleasePage)
{
    // The dialog is never shown, yet the page arrives: the request does not wait for show().
    UpdateAppDialog dialog(info, nullptr, endpoints);
    EXPECT_TRUE(test_wait::until_serving_events([&] { return !dialog.pageLabel().text().isEmpty(); }));
    EXPECT_TRUE(dialog.pageLabel().text().contains(QLatin1String("Release 5.2.0")));
}

// The stored installer asks for the restart once, after the information box.
TEST_F(DialogOverTls, StoresTheInstallerThenAsksForTheRestart)
{
    QPointer<UpdateAppDialog> dialog = new UpdateAppDialog(info, nullptr, endpoints);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    QString boxTitle;
    QString boxText;
    // Has to exist before the click, because the box is modal and the dialog goes on only once
    // somebody answers it. The handler copies the texts while the box is open, as they cannot be
    // read from it later.
    modal_answer<QMessageBox> box([&](QMessageBox* shown) {
        boxTitle = shown->windowTitle();
        boxText = shown->text();
        click_box_button(shown, QStringLiteral("Ok"));
    });
    int restarts = 0;
    // -1 stands for a restart signal that never came. The slot stores how many boxes had been
    // answered by then, so the expected 1 proves the order: first the information box, then the
    // restart.
    int boxesBeforeRestart = -1;
    QObject::connect(dialog, &UpdateAppDialog::restartForInstall, [&] {
        ++restarts;
        boxesBeforeRestart = box.count();
    });
    dialog->actionButton().click();
    // The button is disabled as soon as the download starts, so a second click cannot start
    // another one.
    EXPECT_FALSE(dialog->actionButton().isEnabled());
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialog.isNull();
    }));
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(boxesBeforeRestart, 1);
    EXPECT_EQ(boxTitle, QStringLiteral("Download complete"));
    EXPECT_EQ(boxText,
              QStringLiteral("Download complete. <br> Zelvaro will now restart to finalize the update."));
    QFile stored(endpoints.download_target);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // Reads the target only after the dialog is gone and compares the whole content, so a partly
    // written file would fail.
    EXPECT_EQ(stored.readAll(), installer);
}

// A download that is refused or cannot be stored shows its box, stores
// nothing, asks no restart and ends the dialog.
TEST_F(DialogOverTls, AFailedDownloadStoresNothingAndAsksNoRestart)
{
    struct Case
    {
        const char* what;
        bool wrong_digest;
        bool unwritable;
        const char* text;
        const char* informative;
        const char* button;
    };
    // The two failures fill the box differently. A refused download has a general text and puts
    // the reason in the informative text; a storing error puts the reason in the main text and
    // leaves the other empty. The button to press differs too, and a wrong name would leave the
    // box open.
    const Case cases[] = {
        {"wrong digest", true, false, "Zelvaro update",
         "An error occured while trying to download software update", "Close"},
        {"unwritable target", false, true, "Unable to store downloaded file. Check your user permissions.",
         "", "Ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Works on copies of the answer and the endpoints, so what one case changes does not reach
        // the next.
        AppUpdateInfo asked = info;
        if (c.wrong_digest)
            asked.sha256 = QString(64, QLatin1Char('0'));
        UpdateEndpoints where = endpoints;
        // The folder "missing" is never created inside the temporary one, so the download itself
        // succeeds and only storing it fails.
        if (c.unwritable)
            where.download_target = folder.filePath(QStringLiteral("missing/zelvaro_"));
        QPointer<UpdateAppDialog> dialog = new UpdateAppDialog(asked, nullptr, where);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        QString text;
        QString informative;
        modal_answer<QMessageBox> box([&](QMessageBox* shown) {
            text = shown->text();
            informative = shown->informativeText();
            click_box_button(shown, QLatin1String(c.button));
        });
        QSignalSpy restarts(dialog.data(), &UpdateAppDialog::restartForInstall);
        dialog->actionButton().click();
        EXPECT_TRUE(test_wait::until_serving_events([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return dialog.isNull();
        }));
        // Read after the dialog is deleted, so the count covers its whole life: exactly one box
        // per failure, not one for the error and another for closing.
        EXPECT_EQ(box.count(), 1);
        EXPECT_EQ(text, QLatin1String(c.text));
        EXPECT_EQ(informative, QLatin1String(c.informative));
        EXPECT_EQ(restarts.count(), 0);
        // In the digest case the folder is writable, so a file found here would mean that refused
        // bytes had been stored.
        EXPECT_FALSE(QFile::exists(where.download_target));
    }
}

// A release page that cannot be had shows the error box; the dialog stays
// and its action still works.
TEST_F(DialogOverTls, AMissingReleasePageKeepsTheDialog)
{
    // Replaces the page set in SetUp. It has to come before the dialog is built, because the
    // dialog may ask for the page from then on.
    server.set(QStringLiteral("/releases/"),
               tls_test::answer{404, "gone", tls_test::answer::mode::normal, {}});
    UpdateAppDialog dialog(info, nullptr, endpoints);
    dialog.show();
    // Can be set up after the dialog: the reply arrives through the event loop, which first runs
    // in the wait below.
    modal_answer<QMessageBox> box(
        [](QMessageBox* shown) { click_box_button(shown, QStringLiteral("Close")); });
    EXPECT_TRUE(test_wait::until_serving_events([&] { return box.count() == 1; }));
    // Lets whatever closing the box has queued run, so a dialog that wrongly closed itself would
    // be seen as hidden in the next check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.actionButton().isEnabled());
    EXPECT_TRUE(dialog.pageLabel().text().isEmpty());
}

TEST(UpdatePopup, StartupBoxSwitchesTheCheckAtOnce)
{
    test_settings::settings_scope settings;
    // Set before the popup is built, since the check box takes its first state from the settings.
    settings.settings().setUpdateAppAtStart(true);
    UpdateAppPopupDialog popup(nullptr);
    EXPECT_TRUE(popup.startupCheck().isChecked());
    EXPECT_EQ(popup.label().text(), QStringLiteral("A new update is available!"));
    EXPECT_EQ(popup.size(), QSize(500, 150));
    popup.startupCheck().click();
    // The setting is already off while the popup is still open and neither button has been
    // pressed, so the check box does not depend on how the popup ends.
    EXPECT_FALSE(settings.settings().getZelvaroSet().enable_update_app);

    // A language change applies the texts again.
    popup.label().clear();
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&popup, &change);
    EXPECT_EQ(popup.label().text(), QStringLiteral("A new update is available!"));

    // exec() blocks in its own event loop until the popup is closed, so the answer that presses
    // the button must be in place beforehand.
    modal_answer<UpdateAppPopupDialog> ignore(
        [](UpdateAppPopupDialog* shown) { shown->ignoreButton().click(); });
    EXPECT_EQ(popup.exec(), QDialog::Rejected);
    // Ignoring the update gives Rejected but must not bring back the old setting. The details
    // button gives Accepted, which is how the caller tells the two apart.
    EXPECT_FALSE(settings.settings().getZelvaroSet().enable_update_app);
    modal_answer<UpdateAppPopupDialog> details(
        [](UpdateAppPopupDialog* shown) { shown->detailsButton().click(); });
    EXPECT_EQ(popup.exec(), QDialog::Accepted);
}

// Both dialogs in both themes; written to ZELVARO_RENDER_DIR when it is set.
TEST(UpdateDialogs, RenderInBothThemes)
{
    test_settings::settings_scope settings;
    const QString folder = qEnvironmentVariable("ZELVARO_RENDER_DIR");
    for (const auto theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        // The theme belongs to one shared instance, so it is set before the widgets are built and
        // put back to light after the loop; otherwise later tests would run in the dark theme.
        Vel_widgets::Vel_color::instance()->setTheme(theme);
        const QString suffix = theme == Vel_widgets::Vel_color::light_theme ? QStringLiteral("_light.png")
                                                                            : QStringLiteral("_dark.png");
        UpdateAppDialog dialog(answerOf(2), nullptr, quietEndpoints());
        // No release page is configured here, so the page text and a partly filled bar are set by
        // hand to give the picture something to show.
        dialog.pageLabel().setText(QStringLiteral("<h2>Release 5.2.0</h2><ul><li>Faster captures</li></ul>"));
        dialog.progressBar().setValue(40);
        UpdateAppPopupDialog popup(nullptr);
        // The list type is spelled out because the two addresses have different types and would
        // not deduce to a common one.
        for (QWidget* widget : std::initializer_list<QWidget*>{&dialog, &popup}) {
            widget->show();
            QCoreApplication::processEvents();
            const QImage image = widget->grab().toImage();
            // A pixel near the corner lies outside the contents and shows the background, which
            // must be the theme's colour 0. This is checked whether or not pictures are written.
            EXPECT_EQ(image.pixelColor(2, 2).rgb(), Vel_widgets::Vel_color::getColor(0).rgb());
            if (!folder.isEmpty()) {
                const QString name =
                    widget == &dialog ? QStringLiteral("/update_dialog") : QStringLiteral("/update_popup");
                // Joins folder, name and theme, for example "/update_popup" and "_dark.png", so
                // one run writes four pictures. The folder has to exist already, since saving an
                // image does not create it.
                EXPECT_TRUE(image.save(folder + name + suffix));
            }
        }
    }
    Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::light_theme);
}

} // namespace
