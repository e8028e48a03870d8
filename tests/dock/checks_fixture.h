/*
 * Gives each test its own settings directory and script library, a probe onto the page's private
 * members and a responder for modal boxes. SetUp makes the temporary settings global, then writes
 * three scripts into the library folder and has the library read them. A test makes workspaces,
 * binds one, calls the page's checks through the probe and keeps a BoxAnswers alive around any
 * call that opens a box. TearDown undoes this in order, since the page, the global settings and
 * the library instance are shared with later tests.
 */
#pragma once

// What the tests of the coherence warnings, the output-signal commands, the
// script lists and the device dialog share: the shared page, a private
// script library with a decoder that serves the state mode and one that
// does not, demo workspaces that outlive the page's binding, and answers
// to the page's message boxes in the order they come.

#include "dock_fixture.h"

#include "common/no_secrets.h"
#include "common/wait_serving_events.h"
#include "features/scripting/library.h"
#include "features/scripting/source.h"
#include "global/app_settings.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/scripts/wizard/common/supportedprotocols/protocolssupportedlistview.h"
#include "highlevel/scripts/wizard/common/supportedprotocols/protocolssupportedthread.h"
#include "highlevel/scripts/wizard/decoder/decoderwizard.h"
#include "highlevel/scripts/wizard/decoder/decoderwizardpagelist.h"
#include "highlevel/workspace/script_manager.h"
#include "scripts_wizard/choose_script.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/controls/vel_warningbutton.h"
#include "vel_widgets/custom/veltreeview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <vector>

class ScriptDockListWidget;
class DecoderDockListWidget;
class ScriptBuilderDockListWidget;

// The page's members the checks and commands reach (the page's friend).
class DockPageToolsChecksProbe
{
public:
    // Holds only a reference, so a probe is cheap to make for each call but must not outlive the
    // page.
    explicit DockPageToolsChecksProbe(DockPageTools& page) : p(page) {}
    DockPageTools& p;

    Vel_widgets::Vel_warningbutton* timings() const { return p.warnTimings_; }
    Vel_widgets::Vel_warningbutton* memory() const { return p.warnMemory_; }
    Vel_widgets::Vel_warningbutton* busses() const { return p.warnBusses_; }
    Vel_widgets::Vel_warningbutton* protocols() const { return p.warnProtocols_; }
    Vel_widgets::Vel_warningbutton* trigger() const { return p.warnTrigger_; }
    ButtonStartStop* startStop() const { return p.startStop_; }
    Vel_widgets::Vel_toolbutton* addBuilder() const { return p.sbAdd_; }
    Vel_widgets::Vel_toolbox* overlay() const { return p.ovlBox_; }
    Vel_widgets::Vel_toolbox* builderBox() const { return p.sbBox_; }
    Vel_widgets::Vel_toolbox* patternBox() const { return p.pgBox_; }
    QWidget* decoderList() const { return p.decoderList_; }
    QWidget* builderList() const { return p.builderList_; }
    QList<Vel_widgets::Vel_toolbox*> deviceSections() const { return p.deviceSections(); }
    DockTriggerSection* triggerSectionOf(int type) const { return p.triggerSectionOf(type); }

    void unsureKTSamplingRate(float rate) { p.unsureKTSamplingRate(rate); }
    void unsureKTSamples(qint64 count) { p.unsureKTSamples(count); }
    void ensureStateModeProtocols() { p.ensureStateModeProtocols(); }
    void ensureStateModeTrigger() { p.ensureStateModeTrigger(); }
    void ensureStateModeBusses() { p.ensureStateModeBusses(); }
    void onIncoherentModeBusses(bool b) { p.onIncoherentModeBusses(b); }
    // Goes through the page's own handlers instead of hiding the buttons, so the state that
    // follows a warning, such as the blocked start button, is reset with it.
    void hideAllWarnings()
    {
        p.onIncoherentSamplingRate(false);
        p.onIncoherentMemory(false);
        p.onIncoherentModeBusses(false);
        p.onIncoherentModeProtocols(false);
        p.onIncompatibleTrigger(false);
    }

    void onSignalEditorMenuToggle(bool b) { p.onSignalEditorMenuToggle(b); }
    void onGenDraw() { p.onGenDraw(); }
    void onGenBuild() { p.onGenBuild(); }
    void onGenExit() { p.onGenExit(); }
    void autoUnlockSignalBuilder() { p.autoUnlockSignalBuilder(); }
    void onOCIBuilderMenuToggle(bool b) { p.onOCIBuilderMenuToggle(b); }
    void onDecoderAdd() { p.onDecoderAdd(); }
};

namespace dock_test {

// Answers every kit message box that comes, in order, by the text of the
// button to click; records each box's title and text. A box beyond the
// answers is rejected. Polls through a timer: the test never sleeps.
class BoxAnswers
{
public:
    // Polling starts here and ends with the object, which owns the timer. The callback captures
    // this, so the object must stay where it was built.
    explicit BoxAnswers(QStringList buttons) : answers(std::move(buttons)), timer(std::make_unique<QTimer>())
    {
        // A modal box that blocks its caller runs an event loop of its own, and this timeout still
        // arrives there. The box is thus answered before the call that opened it returns.
        QObject::connect(timer.get(), &QTimer::timeout, [this] {
            auto* box = qobject_cast<Vel_widgets::Vel_messagebox*>(QApplication::activeModalWidget());
            // An answered box can still be up at the next tick; comparing with last keeps it from
            // using up a second answer. As a QPointer, last turns null when the box is deleted, so
            // a new box at the same address still counts as new.
            if (!box || !box->isVisible() || box == last)
                return;
            last = box;
            titles << box->windowTitle();
            texts << box->text();
            // One answer is spent per box even if no button has that text; the box is then
            // rejected.
            const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
            for (QAbstractButton* button : box->buttons()) {
                if (!answer.isEmpty() && button->text() == answer) {
                    button->click();
                    return;
                }
            }
            box->reject();
        });
        timer->start(5);
    }

    QStringList titles;
    QStringList texts;

private:
    QStringList answers;
    std::unique_ptr<QTimer> timer;
    QPointer<QWidget> last;
};

class ChecksTest : public DockPageTest
{
protected:
    void SetUp() override
    {
        DockPageTest::SetUp();
        ASSERT_TRUE(data.isValid());
        QCoreApplication::setApplicationName(QStringLiteral("Zelvaro"));
        settings = std::make_unique<AppSettings>(data.path(), std::make_shared<NoSecrets>());
        // Kept for TearDown: settings dies with this fixture, and the global pointer must not be
        // left pointing at it.
        previous = AppSettings::global();
        AppSettings::setGlobal(settings.get());
        const QString folder = script::library_folder();
        ASSERT_TRUE(QDir().mkpath(folder));
        write(folder + QStringLiteral("plain.js"), "/*\n<NAME>Plain</NAME>\n*/\n"
                                                   "function on_draw_gui_decoder(page) {}\n"
                                                   "function on_eval_gui_decoder(page) { return ''; }\n"
                                                   "function on_decode_signals(resume) { return true; }\n");
        // Has the same functions as plain.js and differs in its name and the state mode tag, so
        // the checks can tell the two apart only by what they declare.
        write(folder + QStringLiteral("state.js"),
              "/*\n<NAME>Stated</NAME>\n<STATEMODE_SUPPORT>1</STATEMODE_SUPPORT>\n*/\n"
              "function on_draw_gui_decoder(page) {}\n"
              "function on_eval_gui_decoder(page) { return ''; }\n"
              "function on_decode_signals(resume) { return true; }\n");
        write(folder + QStringLiteral("gen.js"),
              "/*\n<NAME>Clock</NAME>\n*/\n"
              "function on_get_n_pages_gui_signal_builder() { return 1; }\n"
              "function on_draw_gui_signal_builder(page) {}\n"
              "function on_eval_gui_signal_builder(page) { return ''; }\n"
              "function on_build_signals() { }\n");
        script::library::instance().get_scripts(true);
    }

    void TearDown() override
    {
        // No warning is left on the shared page for the next test.
        checks().hideAllWarnings();
        DockPageTest::TearDown();
        // Workspaces go while the settings they were made under are still the global ones.
        workspaces.clear();
        AppSettings::setGlobal(previous);
        script::library::instance().get_scripts(true);
    }

    // Returns void because ASSERT_TRUE needs it. A failed open ends only this function, with the
    // failure recorded, and the caller goes on. The file is closed on return, so its text is on
    // disk before the library reads it.
    static void write(const QString& path, const QByteArray& text)
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
    }

    // The fixture keeps ownership. Pointers from earlier calls stay valid when the vector grows,
    // because only the unique_ptrs move.
    Workspace* workspace(const QString& serial)
    {
        workspaces.push_back(make_workspace(serial));
        return workspaces.back().get();
    }
    static Script_manager& scripts(Workspace* ws) { return ws->get_device()->get_script_manager(); }
    DockPageToolsChecksProbe checks() { return DockPageToolsChecksProbe(page()); }
    // Unlike isVisible(), isHidden() does not depend on the parents being on screen, so the page
    // need not be shown.
    static bool shown(QWidget* w) { return !w->isHidden(); }
    // Enabled in its own right, whatever its section's state.
    static bool ownEnabled(QWidget* w) { return !w->testAttribute(Qt::WA_ForceDisabled); }

    // Selects the library's script of that file on the wizard's list page.
    static bool chooseDecoder(DecoderWizard& wizard, const QString& file)
    {
        return wizard_test::choose_script(wizard.listPage()->list(), file);
    }

    // Declared before settings and so destroyed after it: the directory still exists while the
    // settings object goes away.
    QTemporaryDir data;
    std::unique_ptr<AppSettings> settings;
    AppSettings* previous = nullptr;
    std::vector<std::unique_ptr<Workspace>> workspaces;
};

} // namespace dock_test
