/*
 * Checks that the dock's decoder and builder lists follow the bound workspace and that actions on
 * their rows reach its scripts. The script manager's signals refresh the lists and set the status
 * of the rows; the signals of a row go the other way, to removal, relaunch or visibility. The
 * tests emit these signals by hand or call the list's handlers directly, then compare the list
 * with the script manager, the display entries and the modified mark. Scripts are added before the
 * workspace is bound, so binding has to create their rows. Where a question is expected, its
 * answer is set up before the action that asks it.
 */
#include "checks_fixture.h"

#include "features/extended_channels/vac_manager.h"
#include "features/scripting/builder/builder.h"
#include "features/scripting/decoder/decoder.h"
#include "highlevel/mainwindow/dock/customdockwidget/builderdockitem.h"
#include "highlevel/mainwindow/dock/customdockwidget/decoderdockitem.h"
#include "highlevel/mainwindow/dock/customdockwidget/decoderdocklistwidget.h"
#include "highlevel/mainwindow/dock/customdockwidget/scriptbuilderdocklistwidget.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QThread>

#include <vector>

using namespace dock_test;

namespace {

class Lists : public ChecksTest
{
protected:
    // The cast is unchecked, so it depends on decoderList() returning exactly this widget type.
    // The same goes for the builder list below.
    DecoderDockListWidget& decoders() { return *static_cast<DecoderDockListWidget*>(checks().decoderList()); }
    ScriptBuilderDockListWidget& builders()
    {
        return *static_cast<ScriptBuilderDockListWidget*>(checks().builderList());
    }
};

// Rebinding and theme changes leave each list one watch, on the workspace
// bound last.
TEST_F(Lists, EachListWatchesOnlyTheBoundWorkspaceOnce)
{
    Workspace* a = workspace(kt1_demo);
    Workspace* b = workspace(kt2_demo);
    bind(a);
    bind(b);
    // Workspace a is bound twice with b in between, so a connection left over from the first
    // binding would refresh the list twice for one signal.
    bind(a);
    page().themeChanged();
    // The theme is really switched between the two calls, so the lists go through themeChanged()
    // both before and after a change of colours.
    Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::dark_theme);
    page().themeChanged();

    for (ScriptDockListWidget* list :
         {static_cast<ScriptDockListWidget*>(&decoders()), static_cast<ScriptDockListWidget*>(&builders())}) {
        SCOPED_TRACE(list->metaObject()->className());
        EXPECT_EQ(list->workspace(), a);
        QSignalSpy refreshed(list, &ScriptDockListWidget::sizeAdjusted);
        emit scripts(a).script_list_changed();
        // 0 would mean that the watch was lost on rebinding, 2 that it was doubled. The same count
        // after the signal from b shows that b is no longer watched.
        EXPECT_EQ(refreshed.count(), 1);
        emit scripts(b).script_list_changed();
        EXPECT_EQ(refreshed.count(), 1);
    }

    bind(nullptr);
    QSignalSpy refreshed(&decoders(), &ScriptDockListWidget::sizeAdjusted);
    emit scripts(a).script_list_changed();
    EXPECT_EQ(refreshed.count(), 0);
}

// A script announces its status on its own worker; the bound workspace's
// script manager passes it on from the GUI thread to the script's row, rows
// made again by rebindings and theme changes included. (A row that listened
// to the script itself could be dropped in the middle of such an
// announcement, which leaves Qt's record of the connection behind.)
TEST_F(Lists, RowsTakeTheirScriptsStatusFromTheBoundManagerOnTheGuiThread)
{
    Workspace* a = workspace(vt7l_demo);
    Workspace* b = workspace(kt2_demo);
    const auto decoder = scripts(a).add_decoder(QStringLiteral("state.js"));
    ASSERT_NE(decoder, nullptr);
    bind(a);
    bind(b);
    bind(a);
    page().themeChanged();
    // Fatal on failure, because the row at index 0 is used from here on.
    ASSERT_EQ(decoders().rowCount(), 1);
    ScriptDockItem* row = decoders().rowAt(0);

    std::vector<script::status> relayed;
    int off_gui_thread = 0;
    // The row is the context object of the connection, so the connection ends when the row is
    // destroyed.
    QObject::connect(&scripts(a), &Script_manager::script_status_changed, row,
                     [&](quint64 id, script::status status) {
                         EXPECT_EQ(id, decoder->get_id());
                         relayed.push_back(status);
                         if (QThread::currentThread() != qApp->thread())
                             ++off_gui_thread;
                     });
    decoder->start();
    // The statuses arrive through the event loop, so the wait has to serve events. That the
    // decoder has stopped is not enough by itself, as its last status may still be on the way,
    // hence the check for a closing idle.
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        return !decoder->is_running() && !relayed.empty() && relayed.back() == script::status::idle;
    }));
    // A run announces at least one status before its final idle. The exact number is left open.
    EXPECT_GE(relayed.size(), 2u);
    EXPECT_EQ(off_gui_thread, 0);
    EXPECT_EQ(row->getStatus(), script::status::idle);

    // The row follows what the manager passes on; another manager's
    // announcements do not reach it.
    emit scripts(a).script_status_changed(decoder->get_id(), script::status::running);
    // The decoder itself is idle by now, so "running" can only come from the signal emitted by
    // hand.
    EXPECT_EQ(row->getStatus(), script::status::running);
    EXPECT_TRUE(row->isAnimating());
    // The id is the same as before, so only the sending manager differs. A row that went by the id
    // alone would wrongly turn idle here.
    emit scripts(b).script_status_changed(decoder->get_id(), script::status::idle);
    EXPECT_EQ(row->getStatus(), script::status::running);
    emit scripts(a).script_status_changed(decoder->get_id(), script::status::idle);
    EXPECT_FALSE(row->isAnimating());
}

TEST_F(Lists, DeletingADecoderAsksAndOnlyOkStopsAndRemovesIt)
{
    Workspace* ws = workspace(vt7l_demo);
    const auto decoder = scripts(ws).add_decoder(QStringLiteral("state.js"));
    bind(ws);
    const auto id = decoder->get_id();
    ASSERT_EQ(decoders().rowCount(), 1);
    EXPECT_TRUE(ws->get_ui()->is_decoder_shown(static_cast<qint64>(id)));
    // Clears the mark left by the setup, so that it tells the cancelled removal from the confirmed
    // one.
    ws->set_modified(false);

    {
        BoxAnswers cancel({QStringLiteral("Cancel")});
        // The cancelled attempt goes through the row's signal, while the confirmed one below calls
        // the list's handler directly, so both ways in are covered.
        emit static_cast<DecoderDockItem*>(decoders().rowAt(0))->deleteDec(id);
        EXPECT_EQ(cancel.titles, QStringList{QStringLiteral("Zelvaro: Protocols")});
        EXPECT_EQ(scripts(ws).decoders_count(), 1);
        EXPECT_EQ(decoders().rowCount(), 1);
        EXPECT_FALSE(modified(*ws));
    }
    BoxAnswers ok({QStringLiteral("Ok")});
    decoders().onDecoderRemove(id);
    EXPECT_EQ(ok.titles.size(), 1);
    EXPECT_EQ(scripts(ws).decoders_count(), 0);
    EXPECT_EQ(decoders().rowCount(), 0);
    EXPECT_FALSE(decoders().isVisible());
    EXPECT_TRUE(modified(*ws));
    // Its display entry went with it: a new entry of that id starts shown.
    EXPECT_FALSE(ws->get_ui()->is_decoder_shown(static_cast<qint64>(id)));
}

TEST_F(Lists, TogglingVisibilityTwiceRestoresTheDisplayList)
{
    Workspace* ws = workspace(vt7l_demo);
    const auto decoder = scripts(ws).add_decoder(QStringLiteral("state.js"));
    bind(ws);
    const auto id = static_cast<qint64>(decoder->get_id());
    auto* row = static_cast<DecoderDockItem*>(decoders().rowAt(0));
    ASSERT_NE(row, nullptr);
    // signalChanged is overloaded, so the bool version has to be named. Its argument is checked at
    // the end.
    QSignalSpy changed(ws, QOverload<bool>::of(&Workspace::signalChanged));
    emit row->tglVisible(decoder->get_id());
    EXPECT_FALSE(ws->get_ui()->is_decoder_shown(id));
    EXPECT_FALSE(row->isResultVisible());
    emit row->tglVisible(decoder->get_id());
    EXPECT_TRUE(ws->get_ui()->is_decoder_shown(id));
    EXPECT_TRUE(row->isResultVisible());
    // Fatal on failure, because the first recorded emission is read next.
    ASSERT_EQ(changed.count(), 2);
    // A repaint of the overlays, not a change of the signals.
    EXPECT_FALSE(changed.at(0).at(0).toBool());
}

TEST_F(Lists, RelaunchingADecoderClearsItsAnalogChannelsFirst)
{
    Workspace* ws = workspace(vt7l_demo);
    const auto decoder = scripts(ws).add_decoder(QStringLiteral("state.js"));
    bind(ws);
    vac::manager& analog = ws->get_device()->get_vac_manager();
    // A channel is keyed by the script's id and a number. The second key uses the next id, so it
    // stands for another script's channel, which the relaunch must leave alone.
    const vac::vac_id_t own{static_cast<qint64>(decoder->get_id()), 0};
    const vac::vac_id_t other{static_cast<qint64>(decoder->get_id()) + 1, 0};
    analog.add(own, QStringLiteral("V"), 10, Qt::red, QStringLiteral("own"));
    analog.add(other, QStringLiteral("V"), 10, Qt::blue, QStringLiteral("other"));
    analog.append_sample(own, 1, 1.5);
    analog.append_sample(other, 1, 2.5);
    const QList<qint64> ids = analog.get_unique_ids();
    ASSERT_EQ(ids.size(), 2);
    // index_of() gives the position of a key, which is used here as an index into the list of
    // unique ids. This needs both to have the same order, so ids is taken after both channels are
    // added.
    const auto pointsOf = [&](const vac::vac_id_t& key) {
        return analog.get_points_count(ids.at(analog.index_of(key)));
    };
    // Appended samples are not counted at once. Without this wait, a count of 0 after the relaunch
    // would prove nothing.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return pointsOf(own) > 0 && pointsOf(other) > 0; }));

    // Atomic, because the observer may raise it on another thread while this one polls it.
    std::atomic<int> runs{0};
    decoder->set_run_observer([&](script::decoder::run_event event) {
        if (event == script::decoder::run_event::run_ending)
            ++runs;
    });
    emit static_cast<DecoderDockItem*>(decoders().rowAt(0))->relaunchDec(decoder->get_id());
    // Read straight after the emit, before events are served again, so the old points must be gone
    // by the time the relaunch call returns.
    EXPECT_EQ(pointsOf(own), 0);
    EXPECT_GT(pointsOf(other), 0);
    EXPECT_TRUE(test_wait::until_serving_events([&] { return runs.load() >= 1; }));
    // Stops the decoder while runs, which the observer holds by reference, is still in scope.
    decoder->stop();
}

TEST_F(Lists, BuilderRowsRemoveAfterTheirOwnQuestionAndRelaunch)
{
    Workspace* ws = workspace(kt1_demo);
    const auto builder = scripts(ws).add_builder(QStringLiteral("gen.js"));
    ASSERT_NE(builder, nullptr);
    bind(ws);
    ASSERT_EQ(builders().rowCount(), 1);
    auto* row = static_cast<BuilderDockItem*>(builders().rowAt(0));

    // The row's relaunch reaches the builder: it runs again.
    QSignalSpy status(builder.get(), &script::base::status_changed);
    // The spy listens to the builder itself, so a status after this signal shows that the row's
    // request got through to it.
    emit row->relaunchBld(builder->get_id());
    EXPECT_TRUE(test_wait::until_serving_events([&] { return status.count() > 0; }));
    builder->stop();

    // An id no builder has only refreshes the list.
    {
        QSignalSpy refreshed(&builders(), &ScriptDockListWidget::sizeAdjusted);
        BoxAnswers none({});
        builders().onScriptBuilderRemove(builder->get_id() + 1000);
        // Serves pending events before counting, so a refresh that is delivered late is included
        // and a second one would be noticed.
        QCoreApplication::processEvents();
        EXPECT_TRUE(none.titles.isEmpty());
        EXPECT_EQ(refreshed.count(), 1);
    }
    // Starts the removal from an unmodified workspace, so that Cancel must leave the mark clear
    // and Ok must set it.
    ws->set_modified(false);
    {
        BoxAnswers cancel({QStringLiteral("Cancel")});
        emit row->deleteBld(builder->get_id());
        EXPECT_EQ(cancel.titles, QStringList{QStringLiteral("Zelvaro: Script Builder")});
        EXPECT_EQ(cancel.texts,
                  QStringList{QStringLiteral("Are you sure you want to delete this script builder?")});
        EXPECT_EQ(scripts(ws).builders_count(), 1);
        EXPECT_FALSE(modified(*ws));
    }
    BoxAnswers ok({QStringLiteral("Ok")});
    builders().onScriptBuilderRemove(builder->get_id());
    EXPECT_EQ(scripts(ws).builders_count(), 0);
    EXPECT_EQ(builders().rowCount(), 0);
    EXPECT_TRUE(modified(*ws));
}

} // namespace
