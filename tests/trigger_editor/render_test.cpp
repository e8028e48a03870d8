// The bubble with each page, drawn offscreen in both themes. With
// ZELVARO_RENDER_DIR set the pictures are written there to be looked at.

#include "editor_fixture.h"

#include <QDir>
#include <QImage>
#include <QStackedWidget>

using namespace editor_test;

namespace {

// Goes through the pages by their row in the mode list and grabs the whole editor for each. Nine
// rows in two themes make 18 pictures, each from a new workspace and editor, so no page sees what
// another one left behind.
TEST_F(EditorTest, EveryPageDrawsInBothThemes)
{
    struct row
    {
        QString serial;
        int page;
        const char* name;
    };
    // Some pages depend on the device, so page 8 is drawn for two models and page 2 for both
    // kt2_demo and vt7l_demo. Page 4, the multi-step page, has its own test below, as it needs
    // steps to show. The names must differ, or one picture would overwrite another.
    const row rows[] = {
        {kt2_demo, 0, "no_trigger"},     {kt2_demo, 1, "edge"},         {kt2_demo, 2, "logic"},
        {kt2_demo, 3, "pulse"},          {kt2_demo, 5, "bus"},          {kt2_demo, 7, "accessory"},
        {vt7l_demo, 8, "external_vt7g"}, {rm5_demo, 8, "external_rmx"}, {vt7l_demo, 2, "logic_vt7g"}};
    const QString folder = qEnvironmentVariable("ZELVARO_RENDER_DIR");
    for (const int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        Vel_widgets::Vel_color::instance()->setTheme(theme);
        for (const row& r : rows) {
            // Outlives the editor, which works on its raw pointer: locals are destroyed in reverse
            // order.
            auto workspace = make_workspace(r.serial);
            auto editor = open_editor(workspace.get(), 0);
            editor->themeChanged();
            editor->modeList()->setCurrentItem(r.page);
            editor->show();
            QApplication::processEvents();
            const QImage picture = editor->grab().toImage();
            // The mode list and the page stack have to share their numbering: row 5 of the list
            // must bring up page 5 of the stack.
            EXPECT_EQ(editor->pages()->currentIndex(), r.page);
            // Lower bounds rather than exact sizes, since the pages may ask for different room; a
            // collapsed layout would fall below them.
            EXPECT_GE(picture.width(), 800);
            EXPECT_GE(picture.height(), 450);
            if (!folder.isEmpty()) {
                QDir().mkpath(folder);
                picture.save(
                    folder +
                    QStringLiteral("/%1_%2.png").arg(QLatin1String(r.name)).arg(theme ? "dark" : "light"));
            }
        }
    }
}

} // namespace

#include "common/no_secrets.h"
#include "global/app_settings.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetmultistep.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetmultisteptemplatesmenu.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepsdata.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepslistwidget.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepswidget.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetsteptrash.h"

#include <QTemporaryDir>
#include <QTreeView>

namespace {

// The multi-step page with event, delay and invalid steps, its trash and
// its templates menu, in both themes.
TEST_F(EditorTest, MultiStepPageDrawsInBothThemes)
{
    QTemporaryDir data_folder;
    // Settings in a temporary folder keep the templates menu away from the real user's files. The
    // folder is declared first, so it is removed only after the settings object is gone.
    AppSettings settings(data_folder.path(), std::make_shared<NoSecrets>());
    AppSettings* previous = AppSettings::global();
    AppSettings::setGlobal(&settings);
    const QString folder = qEnvironmentVariable("ZELVARO_RENDER_DIR");
    auto save = [&](const QImage& picture, const char* name, int theme) {
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        picture.save(folder +
                     QStringLiteral("/%1_%2.png").arg(QLatin1String(name)).arg(theme ? "dark" : "light"));
    };

    // Builds an event step from channel and code pairs: {{0, rising}, {2, high}} is a rising edge
    // on channel 0 while channel 2 is high. Channels not named keep what newEventStep gives them.
    auto step = [](std::initializer_list<std::pair<int, std::uint8_t>> codes) {
        vnt::step_t s = VarnetStepsData::newEventStep();
        for (const auto& [c, code] : codes)
            s.conditions[static_cast<std::size_t>(c)] = code;
        return s;
    };
    vnt::step_t delay = VarnetStepsData::newDelayStep();
    delay.t_min = 10e-6;
    delay.t_max = 20e-6;
    // Both bounds are 5 µs, which leaves no room between them, so this delay is invalid although
    // the maximum is not below the minimum.
    vnt::step_t reversed = VarnetStepsData::newDelayStep();
    reversed.t_min = 5e-6;
    reversed.t_max = 5e-6;
    // Seven steps, two of them invalid: index 3 has edges on two channels, and index 5 is the
    // delay with equal bounds. That delay stands between two edges, so only its bounds are at
    // fault. The delay at index 1 has an edge on each side and 10 to 20 µs, and is valid.
    const std::vector<vnt::step_t> steps{step({{0, vnt::cond::rising}, {2, vnt::cond::high}}),
                                         delay,
                                         step({{1, vnt::cond::falling}, {3, vnt::cond::low}}),
                                         step({{0, vnt::cond::rising}, {1, vnt::cond::falling}}),
                                         step({{2, vnt::cond::rising}}),
                                         reversed,
                                         step({{4, vnt::cond::falling}})};

    for (const int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        Vel_widgets::Vel_color::instance()->setTheme(theme);
        {
            // Many channel rows: the time editors stand under the time symbol.
            auto vt7 = make_workspace(vt7l_demo);
            // The whole set is read, changed and written back, so its other settings stay as they
            // are. This comes before open_editor because nothing refreshes the editor afterwards.
            TriggerSet set = vt7->get_device()->get_trigger_set(0);
            set.steps = steps;
            vt7->get_device()->set_trigger_set(set, 0);
            auto editor = open_editor(vt7.get(), 0);
            editor->themeChanged();
            editor->modeList()->setCurrentItem(4);
            editor->resize(1000, 600);
            editor->show();
            QApplication::processEvents();
            // One more than the seven steps: the list holds an additional entry besides the
            // sequence.
            EXPECT_EQ(editor->multiStepPage()->stepsArea()->list()->count(), 8);
            save(editor->grab().toImage(), "multistep_vt7g", theme);
        }
        auto workspace = make_workspace(kt2_demo);
        TriggerSet set = workspace->get_device()->get_trigger_set(0);
        set.steps = steps;
        workspace->get_device()->set_trigger_set(set, 0);
        auto editor = open_editor(workspace.get(), 0);
        editor->themeChanged();
        editor->modeList()->setCurrentItem(4);
        editor->resize(1000, 520);
        editor->show();
        QApplication::processEvents();
        EXPECT_EQ(editor->pages()->currentIndex(), 4);
        EXPECT_FALSE(editor->okButton()->isEnabled()); // the invalid steps
        save(editor->grab().toImage(), "multistep", theme);

        PageVarnetMultiStep* page = editor->multiStepPage();
        VarnetStepsListWidget* list = page->stepsArea()->list();
        EXPECT_EQ(list->count(), 8);
        save(page->stepsArea()->grab().toImage(), "multistep_list", theme);

        // Made without a parent and shown as a window of its own, so it can be grabbed apart from
        // the page.
        VarnetStepTrash trash(nullptr);
        trash.show();
        QApplication::processEvents();
        save(trash.grab().toImage(), "multistep_trash", theme);

        VarnetMultiStepTemplatesMenu* menu = page->templatesMenu();
        // popup returns at once, where exec would block the test. It also emits aboutToShow, on
        // which the menu lists its templates, so the rows are there when expandAll opens them.
        menu->popup(editor->mapToGlobal(QPoint(20, 20)));
        QApplication::processEvents();
        menu->view()->expandAll();
        QApplication::processEvents();
        EXPECT_TRUE(menu->isVisible());
        save(menu->grab().toImage(), "multistep_templates", theme);
        menu->close();
    }
    // Has to happen before the local settings object is destroyed, or the global pointer would be
    // left dangling. The checks above are EXPECTs, which do not leave the test early, so this line
    // is reached even when one fails.
    AppSettings::setGlobal(previous);
}

} // namespace

#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetpulse.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepwidget.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/custom/veltimeedit.h"

namespace {

// A pulse width and a delay longer than a PE6 engine counts: the edit in
// error with the longest time under it, and the delay column in red.
TEST_F(EditorTest, TimesTheEngineCannotCountDrawInBothThemes)
{
    const QString folder = qEnvironmentVariable("ZELVARO_RENDER_DIR");
    // Takes the widget rather than a picture, so nothing is grabbed when no folder is set.
    auto save = [&](QWidget& widget, const char* name, int theme) {
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        widget.grab().toImage().save(
            folder + QStringLiteral("/%1_%2.png").arg(QLatin1String(name)).arg(theme ? "dark" : "light"));
    };
    vnt::step_t edge;
    edge.conditions[0] = vnt::cond::rising;
    // Stands between two edges with its bounds in order, so only the length can be at fault. At
    // 125 MHz / 255 the 5 ms maximum is about 2451 ticks, far above 511, while the 10 µs minimum
    // is about 5.
    vnt::step_t delay = VarnetStepsData::newDelayStep();
    delay.t_min = 10e-6;
    delay.t_max = 5e-3;
    vnt::step_t pulse;
    pulse.conditions[1] = vnt::cond::high_pulse;
    // A bound counts only while its "no" flag is off; without this line the 5 ms would be ignored.
    pulse.no_max = false;
    pulse.t_max = 5e-3;

    for (const int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        Vel_widgets::Vel_color::instance()->setTheme(theme);
        auto workspace = make_workspace(pe6_demo);
        TriggerSet set = workspace->get_device()->get_trigger_set(0);
        // The multi-step page shows the sequence in steps and the pulse page the single step, so
        // one trigger set serves both pictures.
        set.steps = {edge, delay, edge};
        set.step = pulse;
        workspace->get_device()->set_trigger_set(set, 0);
        auto editor = open_editor(workspace.get(), 0);
        editor->themeChanged();
        editor->show();

        editor->modeList()->setCurrentItem(3);
        QApplication::processEvents();
        EXPECT_TRUE(editor->pulsePage()->maxEdit()->hasError());
        // Only the start is compared, as the longest time follows in the text.
        EXPECT_TRUE(
            editor->pulsePage()->maxLabel()->text().startsWith(QStringLiteral("This device can time")));
        EXPECT_FALSE(editor->okButton()->isEnabled());
        save(*editor, "pulse_too_long_pe6", theme);

        editor->modeList()->setCurrentItem(4);
        QApplication::processEvents();
        // Column 1 is the delay; columns 0 and 2 are the edges around it.
        VarnetStepWidget* column = editor->multiStepPage()->stepsArea()->list()->column(1);
        EXPECT_TRUE(column->maxEdit()->hasError());
        EXPECT_FALSE(column->toolTip().isEmpty());
        // OK has to stay off on this page as well, now because of the delay.
        EXPECT_FALSE(editor->okButton()->isEnabled());
        save(*editor, "multistep_too_long_pe6", theme);
    }
}

} // namespace
