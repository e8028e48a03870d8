/*
 * Runs the code that opens a script in an outside editor and checks which arguments reach the
 * started program and when a message box comes up. A test writes the editor settings, calls a
 * static function of the dialog class, then reads the file left by the recorder or counts the
 * boxes that a modal_answer met. SetUp points PATH at an empty temporary folder, so "code" can be
 * found only in a test that installs it there.
 */
#include "highlevel/scripts/manager/decodersmanagerdialog.h"
#include "modal_helper.h"
#include "scripting/script_test_support.h"
#include "url_catcher.h"

#include "common/built_file.h"
#include "common/wait_serving_events.h"

#include <QDesktopServices>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using script_library_test::modal_answer;

// The argument recorder stands in for the editor, as "editor_path" or as the
// "code" command on a PATH of the test's own.
class OutsideEditor : public script_test::library_folder_fixture
{
protected:
    void SetUp() override
    {
        library_folder_fixture::SetUp();
        ASSERT_TRUE(bin.isValid());
        // The old PATH is read before it is overwritten below: the environment belongs to the
        // whole process, and TearDown has to give it back to the tests that follow.
        saved_path = qgetenv("PATH");
        recorded = data.path() + QStringLiteral("/recorded.txt");
        qputenv("ZELVARO_RECORDED_ARGUMENTS", recorded.toLocal8Bit());
        qputenv("PATH", bin.path().toLocal8Bit());
        catcher = std::make_unique<script_library_test::url_catcher>();
    }

    // Undoes SetUp in reverse order, with the base class last.
    void TearDown() override
    {
        catcher.reset();
        qputenv("PATH", saved_path);
        qunsetenv("ZELVARO_RECORDED_ARGUMENTS");
        library_folder_fixture::TearDown();
    }

    void install_code_command()
    {
        // QFile::copy refuses to overwrite, so this works once per test; each test has a fresh bin
        // folder.
        ASSERT_TRUE(
            QFile::copy(builtFile(ZELVARO_ARGUMENT_RECORDER), bin.path() + QStringLiteral("/code")));
        QFile::setPermissions(bin.path() + QStringLiteral("/code"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void set_editor(bool ask, bool use_code, const QString& path)
    {
        ScriptEditorSet set;
        set.ask_atom_at_launch = ask;
        set.use_atom_as_editor = use_code;
        set.editor_path = path;
        settings->setScriptEditorSet(set);
    }

    // The arguments of the one recorded start.
    QStringList recorded_arguments()
    {
        // Polls because the started program writes on its own time: the file may be absent or half
        // written. Only the "--end--" line proves it complete, and the lines before it are the
        // arguments.
        QStringList lines;
        EXPECT_TRUE(test_wait::until_serving_events([&] {
            QFile file(recorded);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
            return lines.contains(QStringLiteral("--end--"));
        }));
        return lines.mid(0, lines.indexOf(QStringLiteral("--end--")));
    }

    QTemporaryDir bin;
    QByteArray saved_path;
    QString recorded;
    std::unique_ptr<script_library_test::url_catcher> catcher;
};

TEST_F(OutsideEditor, TheFileIsTheOneArgumentOfEitherEditor)
{
    // A shell would split this name at the space, "&" and ";" and expand "$(x)". Getting it back
    // as one argument shows that it is passed on untouched.
    const QString file = folder + QStringLiteral("a b&c;$(x).js");
    install_code_command();
    struct editor_case
    {
        const char* what;
        bool use_code;
        QString path;
    };
    for (const editor_case& c : {editor_case{"editor_path", false, builtFile(ZELVARO_ARGUMENT_RECORDER)},
                                 editor_case{"code", true, QString()}}) {
        // Without this, the wait of the second case would end at once on the recording of the
        // first.
        QFile::remove(recorded);
        set_editor(true, c.use_code, c.path);
        // Made before the call, since exec() would not return until something answers the box.
        modal_answer<QMessageBox> offer([](QMessageBox* box) { box->reject(); });
        DecodersManagerDialog::openFileWithVSCode(file);
        EXPECT_EQ(recorded_arguments(), QStringList{file}) << c.what;
        EXPECT_EQ(offer.count(), 0) << c.what; // "code" is there: no offer
    }
}

TEST_F(OutsideEditor, NoLookUpWhenTheSettingsSaySo)
{
    set_editor(false, true, QString()); // "code" is missing from the PATH
    modal_answer<QMessageBox> offer([](QMessageBox* box) { box->reject(); });
    DecodersManagerDialog::ensureIfVSCodeIsUsed();
    QCoreApplication::processEvents();
    EXPECT_EQ(offer.count(), 0);
}

TEST_F(OutsideEditor, MissingCodeIsOfferedAndNoOpensNoPage)
{
    set_editor(true, true, QString());
    QString offered;
    // The handler writes to a captured reference, so the string is declared first and outlives it.
    modal_answer<QMessageBox> offer([&](QMessageBox* box) {
        offered = box->text();
        script_library_test::click_box_button(box, QStringLiteral("No"));
    });
    DecodersManagerDialog::openFileWithVSCode(folder + QStringLiteral("x.js"));
    EXPECT_EQ(offer.count(), 1);
    EXPECT_TRUE(offered.startsWith(QStringLiteral("We recommend using VSCode text editor")));
    EXPECT_TRUE(catcher->opened.isEmpty());
    EXPECT_FALSE(QFile::exists(recorded));
}

} // namespace
