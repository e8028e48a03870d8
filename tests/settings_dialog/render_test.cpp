/*
 * Draws the settings pages, the shortcut key box, the about dialog and the device box in both
 * themes, and checks that each picture has the theme's background colour. The theme is set first
 * and the settings are stored next, and only then are the windows built. With a render folder set
 * in the environment the same pictures are saved for a look by eye.
 */
#include "settings_fixture.h"

#include "highlevel/mainwindow/about/about_dialog.h"
#include "highlevel/mainwindow/devicedisconnected/dialog_device_disconnected.h"
#include "highlevel/mainwindow/settings/settings_dialog.h"
#include "highlevel/mainwindow/settings/settings_page_shortcuts_keydial.h"

#include <QLayout>
#include <QTest>

using namespace settings_test;

namespace {

// Saves the picture under ZELVARO_RENDER_DIR when it is set (look checks).
void keep(const QImage& image, const QString& name, int theme)
{
    // Without the variable nothing is written and the test only checks colours. The folder has to
    // exist already, since saving an image doesn't create it.
    if (const QByteArray out = qgetenv("ZELVARO_RENDER_DIR"); !out.isEmpty()) {
        const QString suffix =
            theme == Vel_widgets::Vel_color::light_theme ? QStringLiteral("light") : QStringLiteral("dark");
        // For the name "settings_3" in the dark theme the file is settings_3_dark.png. Both values
        // are filled in by one call, so a percent sign in the name isn't taken for a placeholder.
        image.save(QString::fromLocal8Bit(out) + QStringLiteral("/%1_%2.png").arg(name, suffix));
    }
}

// The window's background is the theme's, whatever the theme.
void expectThemeBackground(const QImage& image)
{
    // Samples one pixel close to the top left corner, so a window checked this way must have
    // nothing but background there.
    EXPECT_EQ(QColor(image.pixel(2, 2)),
              Vel_widgets::Vel_color::getColor(Vel_widgets::Vel_color::Role::Background));
}

} // namespace

class RenderTest : public SettingsFixture
{
};

TEST_F(RenderTest, DialogsFollowBothThemes)
{
    for (int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        SCOPED_TRACE(theme);
        Vel_widgets::Vel_color::instance()->setTheme(theme);
        // Stored before the dialog is built, so the network page is drawn with its proxy fields
        // filled in.
        ZelvaroSet general = store->getZelvaroSet();
        general.light_theme = theme;
        general.proxy.proxy_type = 2;
        general.proxy.proxy_http_host_name = QStringLiteral("proxy.lan");
        general.proxy.proxy_http_port = 3128;
        general.proxy.proxy_http_authentification = true;
        general.proxy.proxy_http_username = QStringLiteral("alice");
        general.proxy.proxy_http_password = QStringLiteral("secret");
        store->setZelvaroSet(general);

        SettingsDialog dialog(nullptr);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        for (int i = 0; i < dialog.pageList().count(); ++i) {
            const auto item = dialog.listItem(i);
            // The list also holds entries that aren't offered to the user, and those have no page
            // to draw.
            if (!item->isVisibleTo(&dialog))
                continue;
            item->click();
            const QImage image = dialog.grab().toImage();
            // A grabbed image is in device pixels: at a ratio of 2 the 700 by 350 dialog gives
            // 1400 by 700.
            EXPECT_EQ(image.size(), QSize(700, 350) * image.devicePixelRatio());
            expectThemeBackground(image);
            keep(image, QStringLiteral("settings_%1").arg(i), theme);
        }

        dialog.shortcutsPage().row(11).editButton().click();
        // The key box opens as a child of the row being edited, so it is looked for there. A null
        // here would crash the lines below, which is why the next check ends the test.
        auto* keys = dialog.shortcutsPage().row(11).findChild<SettingsPageShortcuts_keydial*>();
        ASSERT_NE(keys, nullptr);
        // Gives the box a real combination to display, so the picture shows it in use.
        QTest::keyClick(keys, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        // The label's new width is laid out on the next pass of the event loop.
        keys->layout()->activate();
        const QImage keyImage = keys->grab().toImage();
        expectThemeBackground(keyImage);
        keep(keyImage, QStringLiteral("settings_keydialog"), theme);
        keys->close();

        AboutDialog about(nullptr);
        about.show();
        const QImage aboutImage = about.grab().toImage();
        expectThemeBackground(aboutImage);
        keep(aboutImage, QStringLiteral("about"), theme);

        DialogDeviceDisconnected box(QStringLiteral("6403124A0011"));
        box.show();
        const QImage boxImage = box.grab().toImage();
        expectThemeBackground(boxImage);
        keep(boxImage, QStringLiteral("device_disconnected"), theme);
        box.close();
    }
}
