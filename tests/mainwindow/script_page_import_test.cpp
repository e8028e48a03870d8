// A protocol script whose configuration page imports itself, added from the
// tools page as a user does: the wizard shows what the page drew before the
// import, and the script log has the import error.

#include "dock_helpers.h"
#include "script_log_rows.h"
#include "user_actions.h"

#include "features/scripting/library.h"
#include "highlevel/mainwindow/logview/terminallog/terminal_log_data_row.h"
#include "highlevel/scripts/wizard/decoder/decoderwizard.h"
#include "highlevel/scripts/wizard/decoder/decoderwizardpagelist.h"
#include "highlevel/scripts/wizard/decoder/decoderwizardpagesetting.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "scripts_wizard/choose_script.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

using namespace window_test;

// Writes a small script to the user script folder, has the library list it, then clicks through
// the tools page and the wizard up to the script's settings page. The page function draws one
// field, imports its own file and draws a second field, so the form must hold "ch" but not
// "after", and the log must carry the failure. The file has to be complete before the library
// looks for it, and the wizard is cancelled at the end, which must leave the workspace without a
// decoder.
TEST_F(WindowTest, AProtocolPageImportingItselfIsReportedInTheScriptLog)
{
    MainWindow& w = window();
    ASSERT_TRUE(QDir().mkpath(settings().userScriptFolder()));
    {
        // The block ends the file's life here: QFile closes and flushes when destroyed, so the
        // library below reads the whole script.
        QFile script(settings().userScriptFolder() + QStringLiteral("self.js"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(
            "/*\n<NAME>Self</NAME>\n<VERSION>1.0</VERSION>\n<AUTHOR_NAME>Ann Vale</AUTHOR_NAME>\n*/\n"
            "function on_draw_gui_decoder(page) {\n"
            "  Zelvaro.gui_add_ch_selector('ch', 'Data', 'DATA');\n"
            "  Zelvaro.gui_import_from_decoder('self.js');\n"
            "  Zelvaro.gui_add_text_input('after', 'After', 'a');\n"
            "}\n"
            "function on_decode_signals(resume) { return true; }\n");
    }
    script::library::instance().get_scripts(true);
    auto* ws = new Workspace(kt4_demo, nullptr);
    w.tabBar().onAdd(ws);
    ws->get_ui()->set_log_visible(true);
    ASSERT_TRUE(open_sections(w.toolsPage()));

    QAbstractButton* add = nullptr;
    // Hidden buttons with the same text are passed over; if several visible ones match, the last
    // one found is clicked.
    for (QAbstractButton* button : w.toolsPage().findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->text() == QStringLiteral("Add new"))
            add = button;
    }
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    DecoderWizard* wizard = nullptr;
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        wizard = qobject_cast<DecoderWizard*>(QApplication::activeModalWidget());
        return wizard != nullptr;
    }));
    // The wizard is destroyed after the cancel; a QPointer turns null then, where the plain
    // pointer would dangle.
    QPointer<DecoderWizard> closing(wizard);
    ASSERT_TRUE(wizard_test::choose_script(wizard->listPage()->list(), QStringLiteral("self.js")));
    QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
    ASSERT_EQ(wizard->currentId(), 1);
    ScriptConfigForm* form = wizard->settingPages().value(0)->form();
    EXPECT_NE(form->field(QStringLiteral("ch")), nullptr);
    EXPECT_EQ(form->field(QStringLiteral("after")), nullptr);
    const QString error = QStringLiteral("Script error: Error: Importing decoder GUI from self.js failed.");
    // The filter matches part of a row, so other text around the message does no harm. When the
    // wait fails, the rows of every level are printed.
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        return !script_log_rows(w, SRC_CRITICAL_MSG).filter(error).isEmpty();
    })) << script_log_rows(w).join(QLatin1Char('\n')).toStdString();
    keep_window_pictures(w, QStringLiteral("page_import_error"));

    QTest::mouseClick(wizard->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        // Qt holds back a deleteLater until control returns to the right event loop, which may not
        // happen inside this wait, so the pending deletions are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return closing.isNull();
    }));
    EXPECT_EQ(ws->get_device()->get_script_manager().decoders_count(), 0);
    ws->set_modified(false);
}
