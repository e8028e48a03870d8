/*
 * Runs the demo workspace dialog on a simulated device and checks what adding a protocol does to
 * the decoders, channel labels, settings and log. Each test works in a temporary settings folder
 * and writes small scripts into the script library there, since the dialog offers what the library
 * finds. A test then picks a protocol by name, clicks the add button and reads the result from the
 * workspace's script manager. The rename question is answered by a subclass, so no modal window
 * opens.
 */
#include "highlevel/mainwindow/demo/demo_dialog.h"

#include "common/log_capture.h"
#include "common/no_secrets.h"
#include "features/scripting/decoder/decoder.h"
#include "features/scripting/library.h"
#include "features/scripting/source.h"
#include "global/app_settings.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "hw/simulated/sim_environment.h"
#include "vel_widgets/theme/vel_color.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// Answers the rename question and notes its text.
class answering_dialog : public DemoDialog
{
public:
    // The answer is fixed for the dialog's life; `asked` shows whether the question came at all
    // and with what text.
    answering_dialog(Workspace* workspace, bool yes) : DemoDialog(workspace), yes_(yes) {}
    QStringList asked;

protected:
    bool ask_rename(const QString& text) override
    {
        asked << text;
        return yes_;
    }

private:
    bool yes_;
};

// One line of script that adds a channel selector. The id serves as the second argument as well:
// selector("a", "SDA") gives Zelvaro.gui_add_ch_selector("a", "a", "SDA"). The last argument is
// the label the dialog offers for the channel.
QString selector(const char* id, const char* name)
{
    return QStringLiteral("    Zelvaro.gui_add_ch_selector(\"%1\", \"%1\", \"%2\");\n")
        .arg(QLatin1String(id), QLatin1String(name));
}

class DemoDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The simulated environment has to exist before a test opens a workspace.
        sim::environment* env = environment();
        (void)env;
        ASSERT_TRUE(folder.isValid());
        // Settings in the temporary folder, so the tests neither read nor change those of the
        // user.
        settings = std::make_unique<AppSettings>(folder.path(), std::make_shared<NoSecrets>());
        previous = AppSettings::global();
        AppSettings::setGlobal(settings.get());
        QDir().mkpath(script::library_folder());
        // The library is one instance for the whole process, so it is read again to drop what an
        // earlier test left in it.
        script::library::instance().get_scripts(true);
    }
    void TearDown() override
    {
        // The global pointer goes back before the fixture destroys its own settings, which would
        // otherwise leave it dangling. The library is read again after that, with the former
        // settings in place.
        AppSettings::setGlobal(previous);
        script::library::instance().get_scripts(true);
    }
    static sim::environment* environment()
    {
        // Built on first use and kept until the process ends, so the tests share one environment.
        static sim::environment env;
        return &env;
    }
    // Writes a script with the given form body. With `demo` false it lacks on_build_demo_signals,
    // and the dialog does not list it.
    void write_script(const QString& file, const QString& name, const QString& gui_body, bool demo = true)
    {
        QFile out(script::library_folder() + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Both texts go in with one call of arg, which replaces the places in a single pass, so a
        // "%1" inside a form body would stay as it is.
        QString text = QStringLiteral("/*\n<NAME> %1 </NAME>\n*/\nfunction on_draw_gui_decoder()\n{\n%2}\n"
                                      "function on_decode_signals() { return true; }\n")
                           .arg(name, gui_body);
        if (demo) {
            text += QStringLiteral("function on_build_demo_signals() { }\n");
        }
        out.write(text.toUtf8());
        // Closed before the library reads the folder, so the whole text is there to be found.
        out.close();
        script::library::instance().get_scripts(true);
    }
    QComboBox* protocols(DemoDialog& dialog) { return dialog.findChild<QComboBox*>(); }
    QPushButton* button(DemoDialog& dialog, const QString& text)
    {
        // Buttons are found by the text they show, so rewording one in the dialog makes this
        // return null, and the callers click the result unchecked.
        for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        return nullptr;
    }
    void choose(DemoDialog& dialog, const QString& name)
    {
        QComboBox* list = protocols(dialog);
        // An unknown name gives -1, which clears the selection; the check below then fails with
        // the empty text. That ends this helper only, not the test that called it.
        list->setCurrentIndex(list->findText(name));
        ASSERT_EQ(list->currentText(), name);
    }
    bool enabled() const { return settings->getZelvaroSet().enable_demo_workspace; }

    // Declared before the settings and so destroyed after them: the folder is still there while
    // they are taken down.
    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings;
    AppSettings* previous = nullptr;
};

const QString demo_serial = QStringLiteral("6405733-DEMO");

TEST_F(DemoDialogTest, ListsOnlyDemoScriptsAndRendersAtItsFixedSize)
{
    write_script(QStringLiteral("a_three.js"), QStringLiteral("THREE"), selector("a", "SDA"));
    write_script(QStringLiteral("b_plain.js"), QStringLiteral("PLAIN"), selector("a", "X"), false);
    Workspace workspace(demo_serial, nullptr);
    DemoDialog dialog(&workspace);
    ASSERT_EQ(protocols(dialog)->count(), 1);
    EXPECT_EQ(protocols(dialog)->itemText(0), QStringLiteral("THREE"));
    EXPECT_EQ(dialog.size(), QSize(480, 200));
    EXPECT_TRUE(dialog.windowTitle().endsWith(QStringLiteral(": Demo workspace")));
    dialog.show();
    EXPECT_TRUE(dialog.grab().save(folder.filePath(QStringLiteral("demo_dialog.png"))));

    // Both themes, kept where ZELVARO_GALLERY_DIR says, to be looked at.
    const QString gallery = QString::fromLocal8Bit(qgetenv("ZELVARO_GALLERY_DIR"));
    if (!gallery.isEmpty()) {
        Vel_widgets::Vel_color* theme = Vel_widgets::Vel_color::instance();
        // The theme belongs to the process, so the former one is noted here and set again after
        // the loop.
        const int previous_theme = theme->getTheme();
        for (const int t : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
            theme->setTheme(t);
            // A new dialog for each theme, built after the switch, so it takes its colors from the
            // theme being pictured.
            DemoDialog themed(&workspace);
            themed.show();
            const QString name = t == Vel_widgets::Vel_color::dark_theme
                                     ? QStringLiteral("demo_dialog_dark.png")
                                     : QStringLiteral("demo_dialog_light.png");
            EXPECT_TRUE(themed.grab().save(gallery + QLatin1Char('/') + name));
        }
        theme->setTheme(previous_theme);
    }
}

TEST_F(DemoDialogTest, ThreeTopLevelSelectorsGetChannelsZeroToTwoAndTheInstanceNameListsThem)
{
    write_script(QStringLiteral("three.js"), QStringLiteral("THREE"),
                 selector("a", "SDA") + selector("b", "SCL") + selector("c", "INT"));
    // Counted, not spied on: the list signal also comes from the manager's
    // notifier thread, which runs until the workspace goes.
    std::atomic<int> listed{0};
    // Declared after the counter and so destroyed before it; the notifier thread can no longer
    // count once the workspace is gone.
    Workspace workspace(demo_serial, nullptr);
    Script_manager& manager = workspace.get_device()->get_script_manager();
    // Connected without a receiver object, the lambda runs in whichever thread emits the signal,
    // which is why the counter is atomic.
    QObject::connect(&manager, &Script_manager::script_list_changed, [&listed] { ++listed; });
    answering_dialog dialog(&workspace, false);
    choose(dialog, QStringLiteral("THREE"));
    button(dialog, QStringLiteral("Add this protocol"))->click();

    ASSERT_EQ(manager.decoders_count(), 1);
    const auto decoder = manager.get_decoder(0);
    // The name counts channels from 1, while the selector values checked below count from 0: "0",
    // "1" and "2" appear as (1,2,3).
    EXPECT_EQ(decoder->get_script_instance_name(), QStringLiteral("THREE (1,2,3)"));
    QStringList values;
    for (const script::gui_item& item : decoder->get_gui().get_items(-1)) {
        if (item.kind == script::gui_item::ch_selector) {
            values << item.value;
        }
    }
    EXPECT_EQ(values, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    // "No" keeps the labels.
    ASSERT_EQ(dialog.asked.size(), 1);
    // The second selector got channel 1, which the question calls CH2.
    EXPECT_TRUE(dialog.asked[0].contains(QStringLiteral("- Channel CH2 to \"SCL\"")));
    Workspace_UI& ui = *workspace.get_ui();
    EXPECT_NE(ui.get_ch_label(ui.index_of_channel(1)), QStringLiteral("SCL"));
    EXPECT_GE(listed.load(), 1);
}

TEST_F(DemoDialogTest, OneSelectorGivesChOneAndYesRenamesItsChannelOnce)
{
    write_script(QStringLiteral("one.js"), QStringLiteral("ONE"), selector("a", "TX"));
    Workspace workspace(demo_serial, nullptr);
    {
        answering_dialog dialog(&workspace, true);
        choose(dialog, QStringLiteral("ONE"));
        button(dialog, QStringLiteral("Add this protocol"))->click();
        EXPECT_EQ(dialog.asked.size(), 1);
    }
    Script_manager& manager = workspace.get_device()->get_script_manager();
    ASSERT_EQ(manager.decoders_count(), 1);
    // A single channel is written as "CH1", without the brackets that a list of several gets.
    EXPECT_EQ(manager.get_decoder(0)->get_script_instance_name(), QStringLiteral("ONE CH1"));
    Workspace_UI& ui = *workspace.get_ui();
    EXPECT_EQ(ui.get_ch_label(ui.index_of_channel(0)), QStringLiteral("TX"));
    // Every proposed name is the label already: no question.
    answering_dialog again(&workspace, true);
    // The same protocol again, now that channel 0 is labelled TX. The proposal would change
    // nothing, so a question would only be noise, even though this dialog would answer yes.
    choose(again, QStringLiteral("ONE"));
    button(again, QStringLiteral("Add this protocol"))->click();
    EXPECT_TRUE(again.asked.isEmpty());
}

TEST_F(DemoDialogTest, SelectorsInAClosedTabGetNumbersButStayOutOfTheName)
{
    // The second selector sits in a tab that is created closed, between the calls that open and
    // end it.
    write_script(QStringLiteral("tabbed.js"), QStringLiteral("TABBED"),
                 selector("a", "TX") + QStringLiteral("    Zelvaro.gui_add_new_tab(\"More\", false);\n") +
                     selector("b", "RX") + QStringLiteral("    Zelvaro.gui_end_tab();\n"));
    Workspace workspace(demo_serial, nullptr);
    answering_dialog dialog(&workspace, false);
    choose(dialog, QStringLiteral("TABBED"));
    button(dialog, QStringLiteral("Add this protocol"))->click();
    Script_manager& manager = workspace.get_device()->get_script_manager();
    ASSERT_EQ(manager.decoders_count(), 1);
    // Only the selector outside the tab counts for the name, so it takes the form for one channel.
    // The one in the tab still gets value "1" and is still part of the rename question, as the
    // checks below show.
    EXPECT_EQ(manager.get_decoder(0)->get_script_instance_name(), QStringLiteral("TABBED CH1"));
    QStringList values;
    for (const script::gui_item& item : manager.get_decoder(0)->get_gui().get_items(-1)) {
        if (item.kind == script::gui_item::ch_selector) {
            values << item.value;
        }
    }
    EXPECT_EQ(values, (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
    ASSERT_EQ(dialog.asked.size(), 1);
    EXPECT_TRUE(dialog.asked[0].contains(QStringLiteral("CH2 to \"RX\"")));
}

// A script whose form stops on an error halfway: the decoder stays added with
// its script's defaults, and nothing the dialog would set up changes: no
// channel wired, no rename offered, the instance name and status as the
// script manager left them, its restarts no longer held.
TEST_F(DemoDialogTest, AFirstDrawingThatFailsLeavesTheDecoderAsAdded)
{
    // The selector is drawn before the throw, so there is an item that could have been wired; its
    // empty value shows that it was not.
    write_script(QStringLiteral("broken.js"), QStringLiteral("BROKEN"),
                 selector("a", "TX") + QStringLiteral("    throw \"broken form\";\n"));
    Workspace workspace(demo_serial, nullptr);
    Workspace_UI& ui = *workspace.get_ui();
    const QString label = ui.get_ch_label(ui.index_of_channel(0));
    // Answers yes, so that a question asked by mistake would also change the label compared below.
    answering_dialog dialog(&workspace, true);
    choose(dialog, QStringLiteral("BROKEN"));
    button(dialog, QStringLiteral("Add this protocol"))->click();

    Script_manager& manager = workspace.get_device()->get_script_manager();
    ASSERT_EQ(manager.decoders_count(), 1);
    const auto decoder = manager.get_decoder(0);
    // Just the script's name: the channel suffix is not added when the form fails.
    EXPECT_EQ(decoder->get_script_instance_name(), QStringLiteral("BROKEN"));
    EXPECT_EQ(decoder->get_status(), script::status::idle);
    // A hold left in place would keep the decoder from restarting when its settings change later.
    EXPECT_FALSE(decoder->restarts_are_held());
    for (const script::gui_item& item : decoder->get_gui().get_items(-1)) {
        EXPECT_TRUE(item.value.isEmpty()) << item.id.toStdString() << " set to " << item.value.toStdString();
    }
    EXPECT_TRUE(dialog.asked.isEmpty());
    EXPECT_EQ(ui.get_ch_label(ui.index_of_channel(0)), label);
    EXPECT_FALSE(dialog.isVisible());
}

// The check box stores the setting at once for the next save of the settings
// file, and sends no settings-changed signal.
TEST_F(DemoDialogTest, DontShowAgainTurnsTheSettingOffAtOnceAndBackOn)
{
    // Writes the file once, so that the stored value can be read before the check box is touched.
    ASSERT_TRUE(settings->save());
    // Opens the file anew on each call, so it gives the stored value and not the one the settings
    // object holds in memory.
    const auto in_file = [&] {
        QSettings file(settings->settingsFilePath(), QSettings::IniFormat);
        return file.value(QStringLiteral("ZELVAROSET/enable_demo_workspace")).toBool();
    };
    ASSERT_TRUE(in_file());
    QSignalSpy changed(settings.get(), &AppSettings::ZelvaroSetChanged);
    Workspace workspace(demo_serial, nullptr);
    DemoDialog dialog(&workspace);
    QCheckBox* box = dialog.findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    // The box means the opposite of the setting: it is unticked while the demo workspace is
    // enabled.
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_FALSE(enabled());
    // The click changes the value in memory only; the file follows with the next save.
    EXPECT_TRUE(in_file());
    ASSERT_TRUE(settings->save());
    EXPECT_FALSE(in_file());
    box->click();
    EXPECT_TRUE(enabled());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(DemoDialogTest, EmptyListLogsTheMissingProtocolAndAddsNothing)
{
    Workspace workspace(demo_serial, nullptr);
    DemoDialog dialog(&workspace);
    // The test writes no script, so the list is empty and the name looked up on the click is the
    // empty one quoted in the log line.
    ASSERT_EQ(protocols(dialog)->count(), 0);
    LogCapture log;
    button(dialog, QStringLiteral("Add this protocol"))->click();
    EXPECT_EQ(workspace.get_device()->get_script_manager().decoders_count(), 0);
    EXPECT_TRUE(
        log.lines().contains(QStringLiteral("Error while trying to find protocol \"\" for demo workspace")));
}

} // namespace
