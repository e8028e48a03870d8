/*
 * Checks the texts, sizes and ways of closing of the about dialog, the link it opens, and the box
 * that reports a lost device. The widgets are built directly on the settings fixture and read
 * through their accessors, without a main window. Only the closing test shows its dialog, since
 * that one needs a window that takes keys and deletes itself.
 */
#include "settings_fixture.h"

#include "global/maker_addresses.h"
#include "highlevel/mainwindow/about/about_dialog.h"
#include "highlevel/mainwindow/devicedisconnected/dialog_device_disconnected.h"
#include "script_library/url_catcher.h"
#include "vel_widgets/controls/vel_button.h"

#include <QDate>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace settings_test;

// Adds nothing to the fixture and only gives these tests a suite name of their own.
class AboutDialogTest : public SettingsFixture
{
};

TEST_F(AboutDialogTest, ShowsNameVersionAndANoticeOfThisYear)
{
    AboutDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Zelvaro - About"));
    EXPECT_EQ(dialog.titleLabel().text(), QStringLiteral("<center>Zelvaro<br>By VELOMAR</center>"));
    EXPECT_EQ(dialog.versionLabel().text(), QStringLiteral("Zelvaro version 5.1.28"));
    // The year comes from the clock, so the expected text moves on with the calendar. Only the end
    // of the notice is compared.
    EXPECT_TRUE(dialog.noticeLabel().text().endsWith(QString::number(QDate::currentDate().year())));
    EXPECT_EQ(dialog.size(), QSize(500, 250));
    // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
    EXPECT_EQ(dialog.minimumSize(), QSize(500, 250));
    EXPECT_EQ(dialog.maximumSize(), QSize(500, 250));
    const QPixmap logo = dialog.logoLabel().pixmap(Qt::ReturnByValue);
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.width(), AboutDialog::logo_width);
    EXPECT_EQ(dialog.linkButton().text(), QStringLiteral("See VELOMAR online"));
    EXPECT_TRUE(dialog.okButton().isDefault());
}

TEST_F(AboutDialogTest, EscapeOkAndEnterCloseIt)
{
    struct row
    {
        const char* way;
        std::function<void(AboutDialog&)> act;
    };
    const row rows[] = {
        {"Escape", [](AboutDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"OK", [](AboutDialog& d) { d.okButton().click(); }},
        {"Enter", [](AboutDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.way);
        // Made on the heap because it deletes itself on closing. The guarded pointer turns null at
        // that moment, which is how the test sees that the dialog really closed.
        auto* dialog = new AboutDialog(nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<AboutDialog> alive(dialog);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        r.act(*dialog);
        EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }));
        // Does nothing after a successful close, when the pointer is null. If the dialog stayed
        // open, this frees it before the next row.
        delete alive.data();
    }
}

TEST_F(AboutDialogTest, LinkOpensTheMakersHomePage)
{
    // Has to exist before the click, since its list is what shows which address was opened.
    script_library_test::url_catcher recorder;
    AboutDialog dialog(nullptr);
    dialog.linkButton().click();
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened.first(), maker_addresses::homePage());
    EXPECT_TRUE(recorder.opened.first().host().endsWith(QStringLiteral("velomar.example")));
}

TEST_F(AboutDialogTest, DisconnectedBoxNamesTheDeviceAndReportsTheAcknowledgement)
{
    DialogDeviceDisconnected box(QStringLiteral("S"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Zelvaro: Device disconnected"));
    EXPECT_EQ(box.text(), QStringLiteral("Connection error on device S"));
    EXPECT_EQ(box.parent(), nullptr);
    ASSERT_NE(box.okButton(), nullptr);
    EXPECT_EQ(box.okButton()->text(), QStringLiteral("Ok"));
    EXPECT_EQ(box.buttonRole(box.okButton()), QMessageBox::AcceptRole);
    EXPECT_FALSE(box.iconPixmap().isNull()) << "a warning shows its icon";
    QSignalSpy acknowledged(&box, &DialogDeviceDisconnected::ACKDevice);
    // Calls the slot directly instead of clicking. The signal has to carry the same device name
    // the box was built with.
    box.onAccept();
    ASSERT_EQ(acknowledged.count(), 1);
    EXPECT_EQ(acknowledged.first().first().toString(), QStringLiteral("S"));
}
