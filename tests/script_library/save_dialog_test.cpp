/*
 * Checks the dialog that saves a script under a new name or file: what it proposes, and when its
 * button allows saving. Tests install scripts and rescan the library before building the dialog,
 * so that the names in use are known to it. They then type into the two line edits and read the
 * button and the text colour. The last constructor argument selects the behaviour: 2 makes a copy,
 * 1 is the save-as that may replace the script's own file.
 */
#include "features/scripting/library.h"
#include "highlevel/scripts/manager/dialogsavedecoder.h"
#include "script_library_fixture.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_lineedit.h"

#include <gtest/gtest.h>

namespace {

class SaveScriptDialog : public script_library_test::fixture
{
protected:
    // The two line edits: name, then file.
    static QList<Vel_widgets::Vel_lineedit*> edits(DialogSaveDecoder& dialog)
    {
        return dialog.findChildren<Vel_widgets::Vel_lineedit*>();
    }

    // Looked up by icon because the text changes between "Save" and "Replace".
    static Vel_widgets::Vel_button* save_button(DialogSaveDecoder& dialog)
    {
        for (Vel_widgets::Vel_button* b : dialog.findChildren<Vel_widgets::Vel_button*>()) {
            if (b->iconIdentifier() == Vel_widgets::Vel_icon_id::check)
                return b;
        }
        return nullptr;
    }
};

TEST_F(SaveScriptDialog, CopyProposesTheFirstFreeNameAndFile)
{
    install(QStringLiteral("i2c.js"), QStringLiteral("I2C"), QStringLiteral("1.0"));
    script::library::instance().rescan();
    {
        DialogSaveDecoder dialog(folder + QStringLiteral("i2c.js"), QStringLiteral("I2C"), 2);
        EXPECT_EQ(edits(dialog).at(0)->text(), QStringLiteral("I2C_0"));
        EXPECT_EQ(edits(dialog).at(1)->text(), QStringLiteral("i2c_copy0.js"));
        EXPECT_TRUE(save_button(dialog)->isEnabled());
        EXPECT_EQ(dialog.getFilePath(), folder + QStringLiteral("i2c_copy0.js"));
        EXPECT_TRUE(dialog.windowTitle().endsWith(QStringLiteral(": Make copy of protocol")));
    }
    // With I2C_0 and i2c_copy0.js now taken, both proposals move on to number 1.
    install(QStringLiteral("i2c_copy0.js"), QStringLiteral("I2C_0"), QStringLiteral("1.0"));
    script::library::instance().rescan();
    DialogSaveDecoder dialog(folder + QStringLiteral("i2c.js"), QStringLiteral("I2C"), 2);
    EXPECT_EQ(edits(dialog).at(0)->text(), QStringLiteral("I2C_1"));
    EXPECT_EQ(edits(dialog).at(1)->text(), QStringLiteral("i2c_copy1.js"));
}

TEST_F(SaveScriptDialog, FileNamesOutsideThePatternOrInUseBlockSaving)
{
    install(QStringLiteral("i2c.js"), QStringLiteral("I2C"), QStringLiteral("1.0"));
    script::library::instance().rescan();
    struct file_case
    {
        const char* text;
        bool enabled;
        const char* path;
    };
    // Outer spaces are dropped and ".js" is added unless the text already ends in it, so "abcXjs"
    // becomes "abcXjs.js". A hyphen, a slash or an empty text is refused. "i2c" is refused like
    // "i2c.js", because the added ending leads to the same existing file. A null path means that
    // the path is not checked.
    const file_case cases[] = {
        {"new file", true, "new file.js"}, {"abcXjs", true, "abcXjs.js"},   {" abc", true, "abc.js"},
        {"abc.js", true, "abc.js"},        {"new-file.js", false, nullptr}, {"", false, nullptr},
        {"abc/js", false, nullptr},        {"../x", false, nullptr},        {"i2c.js", false, nullptr},
        {"i2c", false, nullptr},
    };
    DialogSaveDecoder dialog(folder + QStringLiteral("i2c.js"), QStringLiteral("I2C"), 2);
    // A free name comes first, so that the file text alone decides the outcome of each case.
    edits(dialog).at(0)->setText(QStringLiteral("Fresh name"));
    for (const file_case& c : cases) {
        edits(dialog).at(1)->setText(QLatin1String(c.text));
        EXPECT_EQ(save_button(dialog)->isEnabled(), c.enabled) << c.text;
        const QColor colour = edits(dialog).at(1)->palette().color(QPalette::Text);
        EXPECT_EQ(colour, c.enabled ? QColor(Qt::black) : QColor(Qt::red)) << c.text;
        if (c.path) {
            EXPECT_EQ(dialog.getFilePath(), folder + QLatin1String(c.path)) << c.text;
        }
    }
    // A name already in the library blocks it too.
    edits(dialog).at(1)->setText(QStringLiteral("other"));
    // The file is free at this point, so only the name can block. It matches the installed I2C
    // once its outer spaces are dropped.
    edits(dialog).at(0)->setText(QStringLiteral(" I2C "));
    EXPECT_FALSE(save_button(dialog)->isEnabled());
    EXPECT_EQ(edits(dialog).at(0)->palette().color(QPalette::Text), QColor(Qt::red));
}

TEST_F(SaveScriptDialog, SaveAsOffersReplacingTheSameScriptOnly)
{
    install(QStringLiteral("i2c.js"), QStringLiteral("I2C"), QStringLiteral("1.0"));
    install(QStringLiteral("spi.js"), QStringLiteral("SPI"), QStringLiteral("1.0"));
    script::library::instance().rescan();
    DialogSaveDecoder dialog(folder + QStringLiteral("i2c.js"), QStringLiteral("I2C"), 1);
    struct replace_case
    {
        const char* name;
        const char* file;
        const char* button;
        bool enabled;
    };
    // The dialog was opened on i2c.js, so that file may be replaced, under its old name or a new
    // one. The name I2C with any other file is refused, as the library would then hold it twice.
    // The button says "Replace" only for the script's own file.
    for (const replace_case& c :
         {replace_case{"I2C", "i2c.js", "Replace", true}, replace_case{"New", "i2c.js", "Replace", true},
          replace_case{"New", "new.js", "Save", true}, replace_case{"I2C", "spi.js", "Save", false},
          replace_case{"I2C", "new.js", "Save", false}}) {
        // Both edits are set before anything is checked, since the state in between mixes two
        // cases.
        edits(dialog).at(0)->setText(QLatin1String(c.name));
        edits(dialog).at(1)->setText(QLatin1String(c.file));
        EXPECT_EQ(save_button(dialog)->text(), QLatin1String(c.button)) << c.name << " " << c.file;
        EXPECT_EQ(save_button(dialog)->isEnabled(), c.enabled) << c.name << " " << c.file;
    }
}

} // namespace
