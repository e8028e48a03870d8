// The dock and the view follow what the user changed at once: a protocol
// trigger that the decoder's new settings leave unbuildable says so in the
// summary and the status bar, a VT7G tab shows its own Start whatever the
// tab before showed, a new target voltage shows in the KT output legend,
// and leaving the pattern generator frees the sections it held.

#include "user_actions.h"

#include "dock_helpers.h"
#include "script_log_rows.h"
#include "wizard_actions.h"

#include "features/scripting/decoder/decoder.h"
#include "features/varnet/vnt_core.h"
#include "highlevel/mainwindow/devicepopups/kt_inout_widget.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetnoprotocols.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetwidget.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/mainwindow/dock/customdockwidget/decoderdockitem.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "highlevel/mainwindow/statusbar/mainwindow_statusbar.h"
#include "highlevel/scripts/wizard/common/scriptconfigform.h"
#include "highlevel/scripts/wizard/decoder/decoderwizard.h"
#include "highlevel/scripts/wizard/decoder/decoderwizardpagesetting.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_status.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/kt/kt_config.h"
#include "script_library/modal_helper.h"
#include "scripts_wizard/finish_decoder_wizard.h"
#include "vel_widgets/bubbles/vel_bubblelist.h"
#include "vel_widgets/bubbles/vel_bubblelist_item.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_toolbutton.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"

#include <QApplication>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace window_test;
using script_library_test::click_box_button;
using script_library_test::modal_answer;

namespace {

void click_tab(MainWindow& w, int index)
{
    QTabBar* tabs = w.tabBar().tabWidget()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(index).center());
}

// The summary of the shown trigger section.
QString trigger_summary(MainWindow& w)
{
    for (auto* info : w.toolsPage().findChildren<Vel_widgets::Vel_infobox*>()) {
        if (info->isVisibleTo(&w.toolsPage()) && (info->text().startsWith(QStringLiteral("Trigger on")) ||
                                                  info->text().startsWith(QStringLiteral("No trigger"))))
            return info->text();
    }
    return QString();
}

// The row of a decoder in the Protocols section, scrolled into view.
DecoderDockItem* decoder_row(MainWindow& w, script::id id)
{
    for (DecoderDockItem* row : w.toolsPage().findChildren<DecoderDockItem*>()) {
        if (row->getId() == id && row->isVisible()) {
            for (QWidget* up = row->parentWidget(); up != nullptr; up = up->parentWidget()) {
                if (auto* scroll = qobject_cast<QScrollArea*>(up))
                    scroll->ensureWidgetVisible(row);
            }
            return row;
        }
    }
    return nullptr;
}

// The editor button of the shown trigger section that reads `button`
// ("Edit trigger A"), every section open; the editor once it shows, null
// when it did not.
VarnetWidget* open_editor(MainWindow& w, const QString& button = QStringLiteral("Edit trigger A"))
{
    if (!window_test::open_sections(w.toolsPage()))
        return nullptr;
    QAbstractButton* edit = tools_control<QAbstractButton>(w, button);
    if (edit == nullptr)
        return nullptr;
    bring_into_view_in_place(*edit);
    QTest::mouseClick(edit, Qt::LeftButton);
    VarnetWidget* editor = nullptr;
    test_wait::until_serving_events([&] {
        for (auto* e : w.toolsPage().findChildren<VarnetWidget*>()) {
            if (e->isVisible())
                editor = e;
        }
        return editor != nullptr;
    });
    return editor;
}

// The item of the editor's mode list that reads so; null when none does.
Vel_widgets::Vel_tab_item* mode_item(VarnetWidget& editor, const QString& text)
{
    for (int i = 0; i < editor.modeList()->count(); ++i) {
        Vel_widgets::Vel_tab_item* item = editor.modeList()->getItem(i).lock().get();
        if (item != nullptr && !item->isHidden() && item->text() == text)
            return item;
    }
    return nullptr;
}

// "OK" of the editor, once it can be pressed; true once the editor closed.
bool press_ok(VarnetWidget& editor)
{
    if (!test_wait::until_serving_events([&] { return editor.okButton()->isEnabled(); }))
        return false;
    QTest::mouseClick(editor.okButton(), Qt::LeftButton);
    return test_wait::until_serving_events([&] { return !editor.isVisible(); });
}

// The VT7G section's "Probe set: ..." and the entry of `set` ("Set CD") in
// the list it opens; true once the list closed on it.
bool choose_probe_set(MainWindow& w, const QString& set)
{
    QAbstractButton* button = nullptr;
    for (auto* b : w.toolsPage().findChildren<Vel_widgets::Vel_toolbutton*>()) {
        if (b->isVisible() && b->text().startsWith(QStringLiteral("Probe set: ")))
            button = b;
    }
    if (button == nullptr)
        return false;
    bring_into_view_in_place(*button);
    QTest::mouseClick(button, Qt::LeftButton);
    Vel_widgets::Vel_bubblelist* list = nullptr;
    if (!test_wait::until_serving_events([&] {
            for (auto* each : button->findChildren<Vel_widgets::Vel_bubblelist*>()) {
                if (each->isVisible())
                    list = each;
            }
            return list != nullptr;
        }))
        return false;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == set) {
            QTest::mouseClick(list->item(i), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
            return test_wait::until_serving_events([&] { return !list->isVisible(); });
        }
    }
    return false;
}

// Every text the status bar's trigger label shows while it lives, read at
// each report of the workspace's status and after each refresh of the bar.
class trigger_label_watch
{
public:
    trigger_label_watch(MainWindow& w, Workspace& ws) : bar_(w.mainStatusBar())
    {
        const auto read = [this] { seen << bar_.triggerInfo(); };
        read();
        connections_ << QObject::connect(&ws, &Workspace::report, read);
        // Connected after the window's own refresh of the bar: read once it is done.
        connections_ << QObject::connect(&w.toolsPage(), &DockPageTools::updateSignalInfo, read);
    }
    ~trigger_label_watch()
    {
        for (const auto& c : connections_)
            QObject::disconnect(c);
    }
    trigger_label_watch(const trigger_label_watch&) = delete;
    trigger_label_watch& operator=(const trigger_label_watch&) = delete;

    QStringList seen;

private:
    MainWindowStatusBar& bar_;
    QList<QMetaObject::Connection> connections_;
};

} // namespace

// A VT7H's I2C trigger, set in the editor, met by the demo capture; then
// the decoder's SDA moves to C1, which the trigger does not see: the
// summary says the trigger is not armed, and after the next capture so
// does the status bar, which no longer reports it met.
TEST_F(WindowTest, AProtocolTriggerItsDecoderCanNoLongerBuildIsShownNotArmed)
{
    MainWindow& w = window();
    Workspace* ws = captured_demo(w, vt7h_demo, QStringLiteral("i2c.js"));
    ASSERT_NE(ws, nullptr);
    Script_manager& scripts = ws->get_device()->get_script_manager();
    ASSERT_EQ(scripts.decoders_count(), 1);
    const std::shared_ptr<script::decoder> decoder = scripts.get_decoder(0);

    // "Edit trigger A", the decoder's protocol item, "OK".
    VarnetWidget* editor = open_editor(w);
    ASSERT_NE(editor, nullptr);
    Vel_widgets::Vel_tab_item* protocol = mode_item(*editor, QStringLiteral("I2C"));
    ASSERT_NE(protocol, nullptr);
    QTest::mouseClick(protocol, Qt::LeftButton);
    ASSERT_TRUE(press_ok(*editor));
    ASSERT_EQ(ws->get_device()->get_trigger(0).mode.load(), vnt::mode_t::protocol);
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        return trigger_summary(w).startsWith(QStringLiteral("Trigger on protocol\nPre trigger"));
    })) << trigger_summary(w).toStdString();
    ASSERT_TRUE(run_demo(w, *ws));
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        return w.mainStatusBar().triggerInfo() == QStringLiteral("Trig'd on protocol\n");
    })) << w.mainStatusBar().triggerInfo().toStdString();

    // The decoder's settings: SDA on C1.
    Vel_widgets::Vel_toolbox* protocols = tools_section(w, QStringLiteral("Protocols"));
    ASSERT_NE(protocols, nullptr);
    if (!protocols->isChecked())
        QTest::mouseClick(protocols->header(), Qt::LeftButton);
    DecoderDockItem* row = nullptr;
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        row = decoder_row(w, decoder->get_id());
        return row != nullptr && sections_settled(w.toolsPage());
    }));
    const QPoint name(40, ScriptDockItem::row_height / 2);
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        point_at(*row, name);
        return row->hoverTarget() == ScriptDockItem::zone::name;
    }));
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, name);
    DecoderWizard* wizard = nullptr;
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        wizard = qobject_cast<DecoderWizard*>(QApplication::activeModalWidget());
        return wizard != nullptr && !wizard->settingPages().isEmpty();
    }));
    auto* sda = qobject_cast<ComboBoxChannels*>(
        wizard->settingPages().first()->form()->field(QStringLiteral("ch_sda")));
    ASSERT_NE(sda, nullptr);
    sda->setCurrentChannel(36);
    QPointer<DecoderWizard> closing(wizard);
    modal_answer<QMessageBox> rename([](QMessageBox* box) { click_box_button(box, QStringLiteral("No")); });
    while (wizard->currentId() != -1 && wizard->currentPage()->nextId() != -1)
        wizard->nextButton()->click();
    QTest::mouseClick(wizard->finishButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return closing.isNull();
    }));

    const QString not_armed = QStringLiteral("Trigger on protocol\nNot armed: see the script log");
    EXPECT_TRUE(test_wait::until_serving_events([&] { return trigger_summary(w).startsWith(not_armed); }))
        << trigger_summary(w).toStdString();
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        ButtonStartStop* button = start_button(w);
        return button != nullptr && button->isEnabled() && !button->isChecked();
    }));
    ASSERT_TRUE(run_demo(w, *ws));
    EXPECT_TRUE(test_wait::until_serving_events([&] { return w.mainStatusBar().triggerInfo() == not_armed; }))
        << w.mainStatusBar().triggerInfo().toStdString();
    keep_window_pictures(w, QStringLiteral("protocol_trigger_not_armed"));
    ws->set_modified(false);
}

// The walk of a VT7H demo as a user makes it: "Edit trigger A", "Protocol
// trigger", "Add a protocol decoder now", I2C with its defaults (SDA on A1,
// SCL on A2), OK; the summary tells of the protocol trigger and a capture
// meets it. "Set CD" gives the trigger channels C1 to D9 only: the summary
// says the trigger is not armed, the script log why, and the next capture
// never reports it met, from its start on (the last capture's text goes at
// once). "Set AB" arms it again, and the capture after meets it.
TEST_F(WindowTest, AProbeSetThatHidesAProtocolTriggersChannelsLeavesItNotArmed)
{
    MainWindow& w = window();
    auto* ws = new Workspace(vt7h_demo, nullptr);
    w.tabBar().onAdd(ws);
    Script_manager& scripts = ws->get_device()->get_script_manager();

    VarnetWidget* editor = open_editor(w);
    ASSERT_NE(editor, nullptr);
    Vel_widgets::Vel_tab_item* none = mode_item(*editor, QStringLiteral("Protocol trigger"));
    ASSERT_NE(none, nullptr);
    QTest::mouseClick(none, Qt::LeftButton);
    PageVarnetNoProtocols* page = editor->noProtocolsPage();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return page->isVisible(); }));
    modal_answer<DecoderWizard> wizard([](DecoderWizard* dialog) {
        if (!wizard_test::finish_with_script(*dialog, QStringLiteral("i2c.js")))
            dialog->reject();
    });
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return wizard.count() == 1 && editor->isVisible(); }));
    ASSERT_EQ(scripts.decoders_count(), 1);
    ASSERT_TRUE(press_ok(*editor));
    ASSERT_EQ(ws->get_device()->get_trigger(0).mode.load(), vnt::mode_t::protocol);

    const QString armed = QStringLiteral("Trigger on protocol\nPre trigger samples: ");
    const QString not_armed = QStringLiteral("Trigger on protocol\nNot armed: see the script log");
    const QString met = QStringLiteral("Trig'd on protocol\n");
    EXPECT_TRUE(test_wait::until_serving_events([&] { return trigger_summary(w).startsWith(armed); }))
        << trigger_summary(w).toStdString();
    ASSERT_TRUE(run_demo(w, *ws));
    EXPECT_TRUE(test_wait::until_serving_events([&] { return w.mainStatusBar().triggerInfo() == met; }))
        << w.mainStatusBar().triggerInfo().toStdString();

    const QString reason = QStringLiteral("I2C trigger: SDA and SCL must be on CH C1 to CH D9.");
    ASSERT_TRUE(script_log_rows(w).filter(reason).isEmpty());
    ASSERT_TRUE(choose_probe_set(w, QStringLiteral("Set CD")));
    EXPECT_TRUE(test_wait::until_serving_events([&] { return trigger_summary(w).startsWith(not_armed); }))
        << trigger_summary(w).toStdString();
    EXPECT_TRUE(test_wait::until_serving_events([&] { return !script_log_rows(w).filter(reason).isEmpty(); }))
        << script_log_rows(w).join(QLatin1Char('\n')).toStdString();

    {
        // Taken at once: the device is at rest again.
        ASSERT_TRUE(test_wait::until_serving_events(
            [&] { return ws->get_device()->get_dev_state() == Workspace_device::offline; }));
        trigger_label_watch label(w, *ws);
        ASSERT_TRUE(click_start_demo(w));
        EXPECT_EQ(w.mainStatusBar().triggerInfo().toStdString(), not_armed.toStdString())
            << "as the capture starts";
        ASSERT_TRUE(demo_run_ended(w, *ws));
        EXPECT_TRUE(test_wait::until_serving_events([&] { return w.mainStatusBar().triggerInfo() == not_armed; }))
            << w.mainStatusBar().triggerInfo().toStdString();
        label.seen.removeFirst(); // the last capture's, before the start
        for (const QString& text : label.seen)
            EXPECT_FALSE(text.contains(QStringLiteral("Trig'd"))) << text.toStdString();
    }
    keep_window_pictures(w, QStringLiteral("probe_set_not_armed"));

    ASSERT_TRUE(choose_probe_set(w, QStringLiteral("Set AB")));
    EXPECT_TRUE(test_wait::until_serving_events([&] { return trigger_summary(w).startsWith(armed); }))
        << trigger_summary(w).toStdString();
    ASSERT_TRUE(run_demo(w, *ws));
    EXPECT_TRUE(test_wait::until_serving_events([&] { return w.mainStatusBar().triggerInfo() == met; }))
        << w.mainStatusBar().triggerInfo().toStdString();
    keep_window_pictures(w, QStringLiteral("probe_set_armed_again"));
    ws->set_modified(false);
}

// The same on a KT4, whose trigger does not see the second channel of a
// pair joined as a differential input: I2C on CH1 and CH2 with its
// protocol trigger set; "Use CH1 and CH2 as differential pairs" applied in
// the in/out popup leaves the trigger not armed, with the reason in the
// script log, and a capture never reports it met; the pair undone arms it
// again.
TEST_F(WindowTest, ADifferentialPairOverAProtocolTriggersLineLeavesItNotArmed)
{
    MainWindow& w = window();
    auto* ws = new Workspace(kt4_demo, nullptr);
    w.tabBar().onAdd(ws);
    ASSERT_TRUE(window_test::open_sections(w.toolsPage()));
    ASSERT_TRUE(add_decoder_with_wizard(w, QStringLiteral("i2c.js")));
    Script_manager& scripts = ws->get_device()->get_script_manager();
    ASSERT_EQ(scripts.decoders_count(), 1);
    VarnetWidget* editor = open_editor(w, QStringLiteral("Edit trigger"));
    ASSERT_NE(editor, nullptr);
    Vel_widgets::Vel_tab_item* protocol = mode_item(*editor, scripts.get_decoder(0)->get_script_instance_name());
    ASSERT_NE(protocol, nullptr);
    QTest::mouseClick(protocol, Qt::LeftButton);
    ASSERT_TRUE(press_ok(*editor));
    const QString armed = QStringLiteral("Trigger on protocol\nPre trigger samples: ");
    const QString not_armed = QStringLiteral("Trigger on protocol\nNot armed: see the script log");
    EXPECT_TRUE(test_wait::until_serving_events([&] { return trigger_summary(w).startsWith(armed); }))
        << trigger_summary(w).toStdString();

    // "Config Inputs", the CH1/CH2 pair's tab, its box, Apply.
    const auto pair_first_channels = [&](bool joined) {
        QAbstractButton* inputs = tools_control<QAbstractButton>(w, QStringLiteral("Config Inputs"));
        if (inputs == nullptr)
            return false;
        bring_into_view_in_place(*inputs);
        QTest::mouseClick(inputs, Qt::LeftButton);
        KtInOutWidget* popup = nullptr;
        if (!test_wait::until_serving_events([&] {
                popup = w.toolsPage().findChild<KtInOutWidget*>();
                return popup != nullptr && popup->isVisible();
            }))
            return false;
        QTest::mouseClick(popup->channelList()->getItem(4).lock().get(), Qt::LeftButton);
        if (!test_wait::until_serving_events([&] { return popup->differentialBox()->isVisible(); }))
            return false;
        if (popup->differentialBox()->isChecked() != joined)
            QTest::mouseClick(popup->differentialBox(), Qt::LeftButton);
        QTest::mouseClick(popup->applyButton(), Qt::LeftButton);
        return test_wait::until_serving_events([&] { return !popup->isVisible(); }) &&
               (ws->get_device()->get_kt_config().diff_pair[0] != 0) == joined;
    };
    const QString reason = QStringLiteral("I2C trigger: SDA and SCL must be on CH1, CH3 to CH4.");
    ASSERT_TRUE(pair_first_channels(true));
    EXPECT_TRUE(test_wait::until_serving_events([&] { return trigger_summary(w).startsWith(not_armed); }))
        << trigger_summary(w).toStdString();
    EXPECT_TRUE(test_wait::until_serving_events([&] { return !script_log_rows(w).filter(reason).isEmpty(); }))
        << script_log_rows(w).join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(run_demo(w, *ws));
    EXPECT_TRUE(test_wait::until_serving_events([&] { return w.mainStatusBar().triggerInfo() == not_armed; }))
        << w.mainStatusBar().triggerInfo().toStdString();
    keep_window_pictures(w, QStringLiteral("kt_pair_not_armed"));

    ASSERT_TRUE(pair_first_channels(false));
    EXPECT_TRUE(test_wait::until_serving_events([&] { return trigger_summary(w).startsWith(armed); }))
        << trigger_summary(w).toStdString();
    ASSERT_TRUE(run_demo(w, *ws));
    EXPECT_TRUE(test_wait::until_serving_events(
        [&] { return w.mainStatusBar().triggerInfo() == QStringLiteral("Trig'd on protocol\n"); }))
        << w.mainStatusBar().triggerInfo().toStdString();
    ws->set_modified(false);
}

// A KT tab whose generator signals do not fill its memory shows "Memory
// incoherence" and keeps Start off; the VT7H tab clicked next has its own
// Start, usable at once.
TEST_F(WindowTest, AVt7gTabTakesNoGreyedStartFromTheTabBefore)
{
    MainWindow& w = window();
    auto* vt7 = new Workspace(vt7h_demo, nullptr);
    w.tabBar().onAdd(vt7);
    auto* kt = new Workspace(kt4_demo, nullptr);
    w.tabBar().onAdd(kt);
    ASSERT_EQ(w.tabBar().getCurrentWorkspace(), kt);
    {
        modal_answer<QMessageBox> yes([](QMessageBox* box) { click_box_button(box, QStringLiteral("Yes")); });
        ASSERT_TRUE(click_section(w, QStringLiteral("Signal builder")));
        ASSERT_EQ(yes.count(), 1);
    }
    ButtonStartStop* button = start_button(w);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(test_wait::until_serving_events(
        [&] { return warning_shown(w, QStringLiteral("Memory incoherence")) && !button->isEnabled(); }));

    click_tab(w, 0);
    ASSERT_EQ(w.tabBar().getCurrentWorkspace(), vt7);
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        button = start_button(w);
        return button != nullptr && button->currentText() == QStringLiteral("Start Demo") &&
               button->isEnabled();
    }));
    EXPECT_FALSE(warning_shown(w, QStringLiteral("Memory incoherence")));
    kt->set_modified(false);
    vt7->set_modified(false);
}

// Collects the regions the view repaints.
class repaint_watch : public QObject
{
public:
    explicit repaint_watch(QWidget& watched) { watched.installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

// A KT4 in generator mode drives its outputs at the target voltage, which
// their legend shows: a new voltage chosen in the dock repaints it at once,
// not when the pointer next crosses the view.
TEST_F(WindowTest, ANewKtTargetVoltageRepaintsTheOutputLegend)
{
    MainWindow& w = window();
    WorkspacePainter& view = w.waveformView();
    Workspace* ws = captured_demo(w, kt4_demo);
    ASSERT_NE(ws, nullptr);
    {
        modal_answer<QMessageBox> yes([](QMessageBox* box) { click_box_button(box, QStringLiteral("Yes")); });
        ASSERT_TRUE(click_section(w, QStringLiteral("Signal builder")));
        ASSERT_EQ(yes.count(), 1);
    }
    ASSERT_EQ(ws->get_device()->get_kt_config().mode, kt::opmode::gen);
    ASSERT_TRUE(open_sections(w.toolsPage()));
    QAbstractButton* voltage = nullptr;
    for (auto* button : w.toolsPage().findChildren<Vel_widgets::Vel_toolbutton*>()) {
        if (button->isVisible() && button->text().startsWith(QStringLiteral("Target voltage")))
            voltage = button;
    }
    ASSERT_NE(voltage, nullptr);
    QTest::mouseClick(voltage, Qt::LeftButton);
    Vel_widgets::Vel_bubblelist* list = nullptr;
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        for (auto* each : voltage->findChildren<Vel_widgets::Vel_bubblelist*>()) {
            if (each->isVisible())
                list = each;
        }
        return list != nullptr && list->count() == 5;
    }));
    // The view at rest; what it repaints from here on is collected.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !view.geometry().animating(); }));
    QCoreApplication::processEvents();
    repaint_watch watch(view);
    QTest::mouseClick(list->item(4), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    ASSERT_EQ(ws->get_device()->get_kt_config().target_voltage, 5.0);
    const QRect legend(QPoint(21, view.channel_top(0)),
                       QPoint(view.legend_width() - 1, view.channel_bottom(0)));
    EXPECT_TRUE(test_wait::until_serving_events([&] { return watch.painted.contains(legend); }));
    ws->set_modified(false);
}

// "Exit Pattern generator" on a VT7H puts the sections back as closing the
// section does: a capture run with the pattern generator open gave the
// workspace samples, and the signal overlay and the input configuration
// are usable at once.
TEST_F(WindowTest, LeavingThePatternGeneratorFreesTheOtherSectionsAtOnce)
{
    MainWindow& w = window();
    auto* ws = new Workspace(vt7h_demo, nullptr);
    w.tabBar().onAdd(ws);
    Vel_widgets::Vel_toolbox* overlay = tools_section(w, QStringLiteral("Signal overlay"));
    ASSERT_NE(overlay, nullptr);
    ASSERT_FALSE(overlay->isEnabled()) << "nothing to draw over yet";

    ASSERT_TRUE(click_section(w, QStringLiteral("Pattern generator")));
    ASSERT_TRUE(test_wait::until_serving_events([&] { return sections_settled(w.toolsPage()); }));
    ASSERT_TRUE(run_demo(w, *ws));
    QAbstractButton* exit = tools_control<QAbstractButton>(w, QStringLiteral("Exit Pattern generator"));
    ASSERT_NE(exit, nullptr);
    QAbstractButton* inputs = tools_control<QAbstractButton>(w, QStringLiteral("Configure inputs"));
    ASSERT_NE(inputs, nullptr);
    EXPECT_FALSE(inputs->isEnabled()) << "greyed while the pattern generator is open";

    QTest::mouseClick(exit, Qt::LeftButton);
    EXPECT_EQ(ws->get_device()->get_vt7g_config().oci_builder_active, 0);
    EXPECT_TRUE(overlay->isEnabled());
    EXPECT_TRUE(inputs->isEnabled());
    keep_window_pictures(w, QStringLiteral("pattern_generator_left"));
    ws->set_modified(false);
}
