/*
 * Swaps the global settings for ones in a temporary directory during each test, so the script
 * library sees what the test wrote, and puts the former ones back afterwards. A test usually makes
 * script text with decoder_script or builder_script, stores it with write, which also rescans the
 * library, and opens it in a wizard with choose or add_wizard. All of this needs SetUp to have
 * run. The simulated environment is the exception to the fresh start: one instance serves the
 * whole process.
 */
#pragma once

// What the wizard tests share: a script library of their own with the
// fixture scripts, a simulated demo workspace, and helpers that drive the
// decoder wizard like a user.

#include "common/no_secrets.h"
#include "common/wait_serving_events.h"
#include "features/scripting/decoder/decoder.h"
#include "features/scripting/library.h"
#include "features/scripting/source.h"
#include "global/app_settings.h"
#include "highlevel/scripts/wizard/common/scriptconfigform.h"
#include "highlevel/scripts/wizard/common/supportedprotocols/protocolssupportedlistview.h"
#include "highlevel/scripts/wizard/common/supportedprotocols/protocolssupportedthread.h"
#include "highlevel/scripts/wizard/decoder/decoderwizard.h"
#include "highlevel/scripts/wizard/decoder/decoderwizardpagelist.h"
#include "highlevel/scripts/wizard/decoder/decoderwizardpagesetting.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/simulated/sim_environment.h"
#include "script_library/modal_helper.h"
#include "scripts_wizard/choose_script.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/custom/veltreeview.h"
#include "vel_widgets/theme/vel_color.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPixmap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// GoogleTest finds this overload through the argument's namespace when it prints a failed
// comparison. QString is a global type, so the function must stay outside wizard_test.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace wizard_test {

using script_library_test::modal_answer;

inline sim::environment& environment()
{
    // Built on the first call and kept until the process ends, so whatever a test changes in it is
    // still there for the next one.
    static sim::environment env;
    return env;
}

const QString vt7g_demo = QStringLiteral("6405733-DEMO");
const QString kt4_demo = QStringLiteral("6403124-DEMO");
// All bits set: the id handed to a wizard that adds a script instead of editing an existing one.
constexpr script::id no_decoder = ~script::id(0);

// A decoder script: header, drawing body, evaluation body and more text.
inline QByteArray decoder_script(const QString& name, const QString& draw, const QString& eval = QString(),
                                 const QString& more = QString(), const QString& help = QString())
{
    // The single arg call fills all places in one pass, so a "%1" inside a drawing body is left
    // alone; chained calls would replace it. The evaluation body runs before the final return '',
    // so a body with its own return decides the answer, and an empty one accepts the page.
    return QStringLiteral("/*\n<NAME>%1</NAME>\n<VERSION>1.2</VERSION>\n<AUTHOR_NAME>Ann Vale</AUTHOR_NAME>\n"
                          "<HELP_URL>%5</HELP_URL>\n*/\n"
                          "function on_draw_gui_decoder(page) {\n%2}\n"
                          "function on_eval_gui_decoder(page) {\n%3\nreturn '';\n}\n"
                          "function on_decode_signals(resume) { return true; }\n%4")
        .arg(name, draw, eval, more, help)
        .toUtf8();
}

// A signal-builder script (or, with oci, a pattern-generator script) of
// `pages` GUI pages: header, drawing body and more text.
inline QByteArray builder_script(const QString& name, const QString& draw, int pages = 1, bool oci = false,
                                 const QString& more = QString(), const QString& help = QString())
{
    // Completes the names of the three page functions, for example on_draw_gui_signal_builder.
    const QString suffix = oci ? QStringLiteral("pattern_generator") : QStringLiteral("signal_builder");
    const QString run =
        oci ? QStringLiteral("function on_pattern_generate() { }\n")
            : QStringLiteral("function on_build_signals() { Zelvaro.builder_add_samples(0, 1, 10); }\n");
    // The extra text comes last, and in JavaScript a later function declaration replaces an
    // earlier one of the same name, so it can override any function written above it.
    return QStringLiteral("/*\n<NAME>%1</NAME>\n<VERSION>2.0</VERSION>\n<AUTHOR_NAME>Ann Vale</AUTHOR_NAME>\n"
                          "<HELP_URL>%6</HELP_URL>\n*/\n"
                          "function on_get_n_pages_gui_%3() { return %4; }\n"
                          "function on_draw_gui_%3(page) {\n%2}\n"
                          "function on_eval_gui_%3(page) { return ''; }\n%5%7")
        .arg(name, draw, suffix, QString::number(pages), run, help, more)
        .toUtf8();
}

// Base of the wizard tests. A derived class that overrides SetUp must call this one first, and in
// TearDown it must call this one last, after its workspaces are gone.
class fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        environment();
        ASSERT_TRUE(data.isValid());
        settings = std::make_unique<AppSettings>(data.path(), std::make_shared<NoSecrets>());
        // Kept before the swap, as TearDown needs it to restore the global pointer.
        previous = AppSettings::global();
        AppSettings::setGlobal(settings.get());
        // Asked for only after the swap, so that it names the folder of the temporary settings and
        // not that of the former ones.
        folder = script::library_folder();
        ASSERT_TRUE(QDir().mkpath(folder));
        // The library is one shared instance and may still list the scripts of an earlier test.
        script::library::instance().get_scripts(true);
    }
    void TearDown() override
    {
        // The settings object dies with the fixture, so the global pointer must leave it here. The
        // rescan follows the swap, to list the restored library instead of the temporary one.
        AppSettings::setGlobal(previous);
        script::library::instance().get_scripts(true);
    }

    // The folder and the file name are joined as they are, so the folder must end in a separator.
    // With rescan false the file is on disk, but the library has not been told to look again.
    void write(const QString& file, const QByteArray& text, bool rescan = true)
    {
        QFile out(folder + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
        // Closing flushes the text to disk before the rescan reads it.
        out.close();
        if (rescan)
            script::library::instance().get_scripts(true);
    }

    static Script_manager& scripts(Workspace& ws) { return ws.get_device()->get_script_manager(); }

    // Waits for the list's rows and makes the script of that file current.
    static bool choose(DecoderWizard& wizard, const QString& file)
    {
        return choose(wizard.listPage()->list(), file);
    }
    static bool choose(ProtocolsSupportedListView* list, const QString& file)
    {
        return wizard_test::choose_script(list, file);
    }

    // A shown add wizard on the first configuration page of that script.
    std::unique_ptr<DecoderWizard> add_wizard(Workspace& ws, const QString& file)
    {
        // The checks below are EXPECTs because ASSERT cannot be used in a function that returns a
        // value; after a failure the caller still gets a wizard, perhaps on the wrong page.
        auto wizard = std::make_unique<DecoderWizard>(&ws, no_decoder, -1, nullptr);
        wizard->show();
        EXPECT_TRUE(choose(*wizard, file));
        wizard->nextButton()->click();
        EXPECT_EQ(wizard->currentId(), 1);
        return wizard;
    }

    // Counts configuration pages from 0, so page 0 is the wizard's id 1. A number out of range
    // gives null, which field does not check for.
    static DecoderWizardPageSetting* page(DecoderWizard& wizard, int n) { return wizard.settingPages().value(n); }

    // Gives null when the widget with that id is not a T, so callers check the result before using
    // it.
    template <typename T>
    static T* field(DecoderWizard& wizard, int n, const char* id)
    {
        return qobject_cast<T*>(page(wizard, n)->form()->field(QLatin1String(id)));
    }

    static QString value(const script::decoder& dec, const QString& id)
    {
        // The cast is there only to call get_gui through a const reference; the value itself is
        // returned as a copy.
        auto& d = const_cast<script::decoder&>(dec);
        return d.get_gui().get_item(id).value;
    }

    QTemporaryDir data;
    std::unique_ptr<AppSettings> settings;
    AppSettings* previous = nullptr;
    QString folder;
};

// Clicks the button of the next message box with that text; notes the box text.
struct box_answer
{
    // Must exist before the step that opens the message box, since such a box blocks until it is
    // answered. The handler holds this object's address, so the object must not be copied or
    // moved.
    explicit box_answer(const QString& button)
        : answer([this, button](QMessageBox* box) {
              // The text and title are noted before the click, because the click ends the box.
              text = box->text();
              title = box->windowTitle();
              script_library_test::click_box_button(box, button);
          })
    {
    }
    QString text;
    QString title;
    // Declared after the strings its handler writes to, so it is built after them and destroyed
    // before them.
    modal_answer<QMessageBox> answer;
};

} // namespace wizard_test
