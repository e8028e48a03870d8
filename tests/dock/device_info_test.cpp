/*
 * Checks the device information dialog, both built directly and opened through the dock page. Its
 * text is compared with what the device itself reports, then followed to the clipboard through a
 * click on the copy button. Buttons are looked up by type and position, so the order in which the
 * dialog creates them matters: copy is 0 and close is 1.
 */
#include "checks_fixture.h"

#include "highlevel/mainwindow/dock/device_info_dialog.h"
#include "highlevel/workspace/workspace_device.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace dock_test;

namespace {

class DeviceInfo : public ChecksTest
{
};

TEST_F(DeviceInfo, CopyPutsExactlyTheShownTextOnTheClipboard)
{
    for (const QString& serial : {kt1_demo, vt7l_demo, rm5_demo, pa2_demo}) {
        SCOPED_TRACE(serial.toStdString());
        Workspace* ws = workspace(serial);
        DeviceInfoDialog dialog(ws, nullptr);
        const QString text = dialog.informationText();
        EXPECT_EQ(text, ws->get_device()->get_device_info_text());
        EXPECT_TRUE(text.contains(QLatin1Char('\n')));
        EXPECT_TRUE(text.contains(serial));
        EXPECT_EQ(dialog.titleLabel().text(), QStringLiteral("About device"));
        // Emptied in each round, so that text left by the previous device or another program
        // cannot pass for a copy.
        QGuiApplication::clipboard()->clear();
        // value(0) gives a null pointer when the list is empty, which the ASSERT below turns into
        // a clean stop.
        auto* copy = dialog.findChildren<Vel_widgets::Vel_button*>().value(0);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->text(), QStringLiteral("Copy to clipboard"));
        copy->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    }
}

TEST_F(DeviceInfo, WithoutAWorkspaceOnlyTheTitleAndButtonsShow)
{
    DeviceInfoDialog dialog(nullptr, nullptr);
    EXPECT_TRUE(dialog.informationText().isEmpty());
    EXPECT_TRUE(dialog.pictureLabel().pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(dialog.titleLabel().text(), QStringLiteral("About device"));
    QStringList buttons;
    for (auto* button : dialog.findChildren<Vel_widgets::Vel_button*>())
        buttons << button->text();
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
    // separate macro arguments.
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Copy to clipboard"), QStringLiteral("Close")}));
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
}

TEST_F(DeviceInfo, ThePageOpensOneNonModalDialogPerRequestOnlyWithAWorkspace)
{
    // Requested before any workspace is bound, so no dialog may appear.
    page().onShowDeviceInfoDialog();
    EXPECT_TRUE(page().findChildren<DeviceInfoDialog*>().isEmpty());

    Workspace* ws = workspace(vt7l_demo);
    bind(ws);
    page().onShowDeviceInfoDialog();
    const auto dialogs = page().findChildren<DeviceInfoDialog*>();
    ASSERT_EQ(dialogs.size(), 1);
    DeviceInfoDialog* dialog = dialogs.first();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->informationText(), ws->get_device()->get_device_info_text());
    // Close deletes it.
    QPointer<DeviceInfoDialog> gone = dialog;
    dialog->findChildren<Vel_widgets::Vel_button*>().value(1)->click();
    // Processing events by hand does not by itself deliver a deferred delete, so those events are
    // sent explicitly on each round. The QPointer turns null once the dialog is destroyed.
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return gone.isNull();
    }));
}

// The dialog in both themes; written to ZELVARO_RENDER_DIR when it is set.
TEST_F(DeviceInfo, RendersInBothThemes)
{
    Workspace* ws = workspace(vt7l_demo);
    const QString folder = qEnvironmentVariable("ZELVARO_RENDER_DIR");
    for (const auto theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        // Set before the dialog is built, so that it is constructed under the theme being checked.
        Vel_widgets::Vel_color::instance()->setTheme(theme);
        DeviceInfoDialog dialog(ws, nullptr);
        dialog.show();
        QCoreApplication::processEvents();
        // The model's picture, 100 px high, beside the information.
        EXPECT_EQ(dialog.pictureLabel().pixmap(Qt::ReturnByValue).height(), 100);
        const QImage image = dialog.grab().toImage();
        EXPECT_FALSE(image.isNull());
        EXPECT_GT(image.width(), 150);
        // The background is the theme's own.
        EXPECT_EQ(image.pixelColor(2, 2).rgb(), Vel_widgets::Vel_color::getColor(0).rgb());
        // With the variable unset the folder is empty and no file is written. When it is set, the
        // folder must already exist, since QImage::save does not create it.
        if (!folder.isEmpty()) {
            EXPECT_TRUE(image.save(folder + (theme == Vel_widgets::Vel_color::light_theme
                                                 ? QStringLiteral("/device_info_light.png")
                                                 : QStringLiteral("/device_info_dark.png"))));
        }
    }
}

} // namespace
