/*
 * Walks the script wizards in each theme and saves a picture of every step. The code checks only
 * that scripts can be chosen and pictures saved; how they look is for a person to judge. Each test
 * first writes its scripts to the fixture's library, then hands in_each_theme a function that
 * builds a fresh workspace and wizard, steps through the pages and calls save with the theme's
 * name.
 */
#include "wizard_fixture.h"

#include "common/each_theme.h"
#include "common/picture_file.h"

#include "highlevel/scripts/wizard/addwizard/addnewscriptwizard.h"
#include "highlevel/scripts/wizard/builder/addscriptbuilderwizzard.h"
#include "highlevel/scripts/wizard/builder/addscriptbuilderwizzardpagelist.h"
#include "highlevel/scripts/wizard/common/baudratedialog.h"

using namespace wizard_test;

namespace {

class Render : public fixture
{
protected:
    void TearDown() override
    {
        // The theme belongs to one shared Vel_color instance, so a test that ends in the dark
        // theme would pass it on to the tests after it.
        Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::light_theme);
        fixture::TearDown();
    }
    static void save(QWidget& widget, const QString& name, const QString& theme)
    {
        // Buttons shown or hidden by the last step are laid out first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The name and the theme together make the file name, so two steps saved under one name in
        // the same theme would overwrite each other.
        const QString file = pictureFile(QStringLiteral("wizard_%1_%2.png").arg(name, theme));
        // An EXPECT, so that one picture that cannot be saved does not stop the remaining ones.
        EXPECT_TRUE(widget.grab().save(file)) << file.toStdString();
    }
};

// Every page and the dialog, in the light and the dark theme, for a look.
TEST_F(Render, PagesAndTheBaudRateDialogInBothThemes)
{
    // Puts many kinds of form item on one page. Calls that name no parent depend on order: the '7
    // bits' entry goes to the combo box added just before it, and the timeout input comes after
    // gui_end_tab, so it lies outside the 'Advanced' tab.
    write(QStringLiteral("i2c.js"),
          decoder_script(QStringLiteral("I2C"),
                         QStringLiteral("Zelvaro.gui_add_ch_selector('sda', 'SDA', 'SDA');\n"
                                        "Zelvaro.gui_add_baud_selector('baud', 'Baud rate', 9600);\n"
                                        "Zelvaro.gui_add_combo_box('mode', 'Address');\n"
                                        "Zelvaro.gui_add_item_to_combo_box('7 bits');\n"
                                        "Zelvaro.gui_add_separator('Options');\n"
                                        "Zelvaro.gui_add_check_box('ack', 'Show ACK', true);\n"
                                        "Zelvaro.gui_add_info_label('Decodes the bus on two channels.');\n"
                                        "Zelvaro.gui_add_file_save('out', 'Log file', '*.txt');\n"
                                        "Zelvaro.gui_add_new_tab('Advanced', true);\n"
                                        "Zelvaro.gui_add_text_input('note', 'Note', 'none');\n"
                                        "Zelvaro.gui_end_tab();\n"
                                        "Zelvaro.gui_add_engineering_form_input_box('t', 'Timeout', 1e-6, 1, 1e-3, 's');\n"),
                         QString(), QString(), QStringLiteral("https://example.com/i2c")));
    // A second script with an empty drawing body, there to give the list another row.
    write(QStringLiteral("uart.js"), decoder_script(QStringLiteral("UART"), QString()));
    // A failed ASSERT in this lambda returns from the lambda alone, not from the test.
    in_each_theme([&](const QString& theme) {
        // Declared before the wizard and so destroyed after it; the wizard is given a pointer to
        // this workspace.
        Workspace ws(vt7g_demo, nullptr);
        DecoderWizard wizard(&ws, no_decoder, -1, nullptr);
        wizard.resize(700, 560);
        wizard.show();
        ASSERT_TRUE(choose(wizard, QStringLiteral("i2c.js")));
        save(wizard, QStringLiteral("list"), theme);
        wizard.nextButton()->click();
        save(wizard, QStringLiteral("settings"), theme);
        // Built directly by the test rather than opened from the settings page; its id is the one
        // the script gave its baud selector.
        BaudRateDialog dialog(&ws, QStringLiteral("baud"), 0, nullptr);
        dialog.show();
        save(dialog, QStringLiteral("baud"), theme);
        wizard.cancelButton()->click();
    });
}

// The page of a script that imports itself, as far as it was drawn, in both
// themes.
TEST_F(Render, APageImportingItselfInBothThemes)
{
    // One item stands before the import and one after it, so the picture shows how far the drawing
    // got.
    write(QStringLiteral("self.js"),
          decoder_script(QStringLiteral("Self"),
                         QStringLiteral("Zelvaro.gui_add_ch_selector('ch', 'Data', 'DATA');\n"
                                        "Zelvaro.gui_import_from_decoder('self.js');\n"
                                        "Zelvaro.gui_add_text_input('after', 'After', 'a');\n")));
    in_each_theme([&](const QString& theme) {
        Workspace ws(vt7g_demo, nullptr);
        DecoderWizard wizard(&ws, no_decoder, -1, nullptr);
        wizard.resize(700, 560);
        wizard.show();
        ASSERT_TRUE(choose(wizard, QStringLiteral("self.js")));
        wizard.nextButton()->click();
        save(wizard, QStringLiteral("import_error"), theme);
        wizard.cancelButton()->click();
    });
}

// The builder wizard's list and configuration page and the new-script
// wizard's three pages, in both themes.
TEST_F(Render, BuilderAndNewScriptWizardsInBothThemes)
{
    // One page and no pattern generator are the defaults of builder_script; they are spelled out
    // only because the help address is its last parameter.
    write(QStringLiteral("pwm.js"),
          builder_script(
              QStringLiteral("PWM"),
              QStringLiteral(
                  "Zelvaro.gui_add_ch_selector('ch', 'Channel', 'PWM');\n"
                  "Zelvaro.gui_add_engineering_form_input_box('f', 'Frequency', 1, 1e6, 1e3, 'Hz');\n"
                  "Zelvaro.gui_add_text_input('duty', 'Duty cycle (%)', '50');\n"
                  "Zelvaro.gui_add_check_box('inv', 'Inverted', false);\n"),
              1, false, QString(), QStringLiteral("https://example.com/pwm")));
    write(QStringLiteral("obj.js"), "/*\n<NAME>Obj</NAME>\n*/\nvar o = new Zelvaro.BuilderObject();\n");
    in_each_theme([&](const QString& theme) {
        Workspace ws(vt7g_demo, nullptr);
        AddScriptBuilderWizzard wizard(&ws, no_decoder, -1, nullptr, false);
        wizard.resize(700, 560);
        wizard.show();
        // This is not a DecoderWizard, so its list is passed to the other overload of choose.
        ASSERT_TRUE(choose(wizard.listPage()->list(), QStringLiteral("pwm.js")));
        save(wizard, QStringLiteral("builder_list"), theme);
        wizard.nextButton()->click();
        save(wizard, QStringLiteral("builder_settings"), theme);
        wizard.cancelButton()->click();

        // Needs no workspace. The default name is free in this library, so next() can leave the
        // name page without anything being typed.
        AddNewScriptWizard new_script;
        new_script.resize(700, 560);
        new_script.show();
        save(new_script, QStringLiteral("new_name"), theme);
        new_script.next();
        save(new_script, QStringLiteral("new_meta"), theme);
        new_script.next();
        save(new_script, QStringLiteral("new_code"), theme);
    });
}

} // namespace
