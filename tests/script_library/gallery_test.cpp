/*
 * Brings the windows of the script library into a filled state and grabs a picture of each, once
 * per theme, through a single parameterised test. Script files and the online list are prepared
 * first; then the windows open one after another, with waits where their content arrives later,
 * and go to shoot(). Beyond a few row counts, the test checks that a picture came out and, if a
 * folder is given, that it could be saved.
 */
#include "features/scripting/library.h"
#include "highlevel/scripts/manager/decodersmanagerdialog.h"
#include "highlevel/scripts/manager/dialogdecoderproperties.h"
#include "highlevel/scripts/manager/dialogsavedecoder.h"
#include "highlevel/scripts/manager/updatedecodersdialog.h"
#include "highlevel/scripts/update/handlerupdatedecoders.h"
#include "highlevel/scripts/wizard/addwizard/addnewscriptwizard.h"
#include "script_library_fixture.h"
#include "vel_widgets/theme/vel_color.h"

#include <QPixmap>
#include <QPointer>
#include <QStackedWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Renders every window of the script library with real data; the pictures
// go to the folder ZELVARO_GALLERY_DIR names, when it is set.
class Gallery : public script_library_test::fixture, public ::testing::WithParamInterface<int>
{
protected:
    // The windows are built after the theme is set, as at start-up.
    void SetUp() override
    {
        Vel_widgets::Vel_color::instance()->setTheme(GetParam());
        script_library_test::fixture::SetUp();
    }
    void TearDown() override
    {
        // Vel_color is a shared instance, so the light theme is put back for whatever test runs
        // next in the same process.
        script_library_test::fixture::TearDown();
        Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::light_theme);
    }

    // The file name is base plus theme, for example script_manager_dark.png, so base has to differ
    // for each window or a later picture replaces an earlier one.
    void shoot(QWidget* widget, const char* base)
    {
        const QString name = QLatin1String(base) +
            (GetParam() == Vel_widgets::Vel_color::dark_theme ? QStringLiteral("_dark") : QStringLiteral("_light"));
        const QPixmap picture = widget->grab();
        EXPECT_FALSE(picture.isNull()) << base;
        // An unset variable gives an empty string and nothing is saved. The folder must exist
        // already, because save() does not create it.
        const QString dir = QString::fromLocal8Bit(qgetenv("ZELVARO_GALLERY_DIR"));
        if (!dir.isEmpty()) {
            EXPECT_TRUE(picture.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")))
                << base;
        }
    }
};

TEST_P(Gallery, RendersTheScriptLibraryWindows)
{
    // Three installed scripts cover three cases: I2C is older than the online 1.1, UART equals its
    // online version, and My protocol is not in the online list at all. SPI and CAN below exist
    // only online.
    write_script(QStringLiteral("i2c.js"),
                 script_text(QStringLiteral("I2C"), QStringLiteral("1.0"), QStringLiteral("Velomar")) +
                     "function on_decode_signals() {}\nfunction on_build_trigger() {}\n"
                     "function on_build_demo_signals() {}\n");
    install(QStringLiteral("uart.js"), QStringLiteral("UART"), QStringLiteral("2.0"));
    install(QStringLiteral("mine.js"), QStringLiteral("My protocol"), QStringLiteral("0.1"),
            QStringLiteral("Me"), "function on_build_signals() {}\nfunction on_pattern_generate() {}\n");
    // Writes an empty list in the handler's own cache format. close() flushes it before any window
    // can read it.
    QFile cache(HandlerUpdateDecoders::cacheFilePath());
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.write(HandlerUpdateDecoders::cacheBytes({}));
    cache.close();
    serve_list(
        QStringLiteral(
            "<script auth=\"Velomar\" url=\"https://x.example/i2c.js\"><name>I2C</name><version>1.1</version>"
            "<description>Decodes I2C frames: start, address, data, acknowledge, stop.</description>"
            "<last_update>12/12/2026</last_update><help_url>https://help.example/i2c</help_url>"
            "<release_notes><note>V1.1: 10-bit addresses</note><note>V1.0: first "
            "release</note></release_notes>"
            "<capabilities><decode>1</decode><trigger>1</trigger><demo>1</demo></capabilities></script>") +
        online_script(QStringLiteral("UART"), QStringLiteral("2.0"),
                      QStringLiteral("https://x.example/uart.js")) +
        online_script(QStringLiteral("SPI"), QStringLiteral("1.3"),
                      QStringLiteral("https://x.example/spi.js")) +
        online_script(QStringLiteral("CAN"), QStringLiteral("1.0"),
                      QStringLiteral("https://x.example/can.js")));

    DecodersManagerDialog* manager = DecodersManagerDialog::instance(true);
    // An idle handler alone could also mean that the check has not begun, so the three library
    // rows are waited for as well.
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        return !manager->updateHandler()->getInProgress() && manager->libraryTree()->topLevelItemCount() == 3;
    }));
    shoot(manager, "script_manager");
    // The window is deleted through a DeferredDelete event. Sending such events by hand lets this
    // happen inside the wait, and the QPointer turns null once the window is gone; manager must
    // not be used after that.
    QPointer<DecodersManagerDialog> gone(manager);
    manager->close();
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return gone.isNull();
    }));

    UpdateDecodersDialog update;
    update.show();
    // One row, because only I2C has a newer version online.
    ASSERT_TRUE(
        test_wait::until_serving_events([&] { return update.updateTree()->topLevelItemCount() == 1; }));
    shoot(&update, "update_dialog");

    DecoderInfo i2c;
    i2c.name = QStringLiteral("I2C");
    i2c.version = QStringLiteral("1.0");
    i2c.author = QStringLiteral("Velomar");
    i2c.path = QStringLiteral("i2c.js");
    i2c.state = DecoderInfo::NeedUpdate;
    DialogDecoderProperties online(i2c);
    online.show();
    // first() needs at least one QStackedWidget in the dialog. The picture is taken once page 0 is
    // up, since an earlier grab could show another page.
    auto* stack = online.findChildren<QStackedWidget*>().first();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return stack->currentIndex() == 0; }));
    shoot(&online, "properties_need_update");
    i2c.state = DecoderInfo::UpToDate;
    DialogDecoderProperties installed(i2c);
    installed.show();
    shoot(&installed, "properties_up_to_date");

    // Makes the library read the folder again, so it knows the scripts written above when the save
    // dialog opens.
    script::library::instance().rescan();
    DialogSaveDecoder save(folder + QStringLiteral("i2c.js"), QStringLiteral("I2C"), 2);
    save.show();
    shoot(&save, "save_copy");

    AddNewScriptWizard wizard;
    wizard.show();
    shoot(&wizard, "new_script_wizard");
}

// The whole test runs once per value. A further theme would also need its own suffix in shoot(),
// which names everything except dark "_light" and would overwrite those pictures.
INSTANTIATE_TEST_SUITE_P(Themes, Gallery,
                         ::testing::Values(Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme));

} // namespace
