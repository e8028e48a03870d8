// The tools page follows the current workspace through the workspace dock:
// the workspace's signals reach it from the bound workspace only, the file
// buttons, the VT7G probe sets and the start/stop button follow the bound
// workspace and its status, and the dock shows or hides with its page.

#include "workspace_dock_fixture.h"

#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/status.h"
#include "common/wait_serving_events.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/bubbles/vel_bubblelist.h"
#include "vel_widgets/bubbles/vel_bubblelist_item.h"
#include "vel_widgets/controls/vel_toolbutton.h"
#include "vel_widgets/controls/vel_warningbutton.h"
#include "vel_widgets/sections/vel_toolbox.h"

#include <QDialog>
#include <QMessageBox>
#include <QSignalSpy>

using namespace dock_test;
using script_library_test::modal_answer;
using Vel_widgets::Vel_toolbox;

namespace {

// Returns the first button whose text matches exactly. Without a match the test is marked failed
// but goes on, and the caller gets null.
Vel_widgets::Vel_toolbutton* bindingToolButton(DockPageTools& page, const QString& text)
{
    for (auto* b : page.findChildren<Vel_widgets::Vel_toolbutton*>()) {
        if (b->text() == text)
            return b;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

} // namespace

// The path a, b, a exposes both binding mistakes: a page that connects again without having
// disconnected would count 2 on a, and one that forgets to disconnect on leaving would count 1 on
// b.
TEST_F(WorkspaceDockTest, SwitchingAwayAndBackLeavesEachConnectionOnceOnTheBoundWorkspace)
{
    auto a = make_workspace(kt2_demo);
    auto b = make_workspace(rm5_demo);
    show(a.get());
    show(b.get());
    show(a.get());
    ASSERT_EQ(tools().workspace(), a.get());

    const auto onA = probe().dropBindingConnections(*a);
    const auto onB = probe().dropBindingConnections(*b);
    // One entry for each signal the probe drops. Both lists are filled in the same order, so index
    // i names the same signal in onA and onB.
    ASSERT_EQ(onA.size(), 12u);
    for (std::size_t i = 0; i < onA.size(); ++i) {
        EXPECT_EQ(onA[i].second, 1) << onA[i].first.toStdString();
        EXPECT_EQ(onB[i].second, 0) << onB[i].first.toStdString();
    }
}

// Each round binds a workspace with a given number of groups, reads the list the page built, then
// binds another family to see the list emptied.
TEST_F(WorkspaceDockTest, ProbeSetsNameEveryVt7gGroupAndHideForOne)
{
    struct kase
    {
        std::size_t groups;
        QStringList entries;
    };
    const kase cases[] = {
        {1, {QStringLiteral("Set AB")}},
        {2, {QStringLiteral("Set AB"), QStringLiteral("Set CD")}},
        {3, {QStringLiteral("Set AB"), QStringLiteral("Set CD"), QStringLiteral("Set EF")}},
    };
    for (const kase& k : cases) {
        auto ws = make_workspace(vt7h_demo);
        // The device's own configuration is changed in its groups alone, taken from a
        // configuration built for that count, and written back before the workspace is shown, so
        // the page finds it when it binds.
        vt7g::config cfg = ws->get_device()->get_vt7g_config();
        cfg.groups = vt7g::config(k.groups).groups;
        ws->get_device()->set_vt7g_config(cfg);
        show(ws.get());
        Vel_widgets::Vel_bubblelist* list = probe().trigVT7G().probeSetList;
        QStringList entries;
        for (int i = 0; i < list->count(); ++i)
            entries << list->item(i)->text();
        EXPECT_EQ(entries, k.entries) << k.groups;
        // A single set leaves nothing to choose, so the selector is hidden for 1 group and shown
        // for 2 and 3.
        EXPECT_EQ(probe().trigVT7G().probeSet->isHidden(), k.groups == 1) << k.groups;
        // Another family empties the list.
        auto kt = make_workspace(kt2_demo);
        show(kt.get());
        EXPECT_EQ(list->count(), 0);
        // Unbinds before both workspaces of this round are destroyed at the end of the loop body.
        show(nullptr);
    }
    // The index counts from 0: 0 is AB, 1 is CD, 2 is EF, so 3 gives GH, a set the table above
    // doesn't reach.
    EXPECT_EQ(DockPageTools::probeSetName(3), QStringLiteral("Set GH"));
}

TEST_F(WorkspaceDockTest, FileButtonsFollowTheWorkspaceItsSamplesAndTheServerLock)
{
    // Reads the four buttons afresh at each call, in the order Save, Save as, Duplicate workspace,
    // Export as CSV. The expected lists below follow that order.
    const auto state = [&] {
        QList<bool> enabled;
        for (const char* text : {"Save", "Save as", "Duplicate workspace", "Export as CSV"})
            enabled << bindingToolButton(tools(), QLatin1String(text))->isEnabled();
        return enabled;
    };
    show(nullptr);
    EXPECT_EQ(state(), (QList<bool>{false, false, false, false}));
    EXPECT_FALSE(probe().startStop()->isEnabled());
    EXPECT_FALSE(probe().startStop()->isDemo());
    EXPECT_FALSE(probe().startStop()->isGenerate());

    auto ws = make_workspace(kt2_demo);
    show(ws.get());
    // Nothing captured yet: nothing to export.
    EXPECT_EQ(state(), (QList<bool>{true, true, true, false}));
    EXPECT_TRUE(probe().startStop()->isDemo());

    fillSamples(*ws, 1000);
    // Leaving and returning makes the page evaluate its buttons again, now that the workspace
    // holds samples.
    show(nullptr);
    show(ws.get());
    EXPECT_EQ(state(), (QList<bool>{true, true, true, true}));

    tools().lockForServerMode(true);
    // The workspace is bound again while the lock is on: binding alone would enable all four
    // buttons, as just seen, so the lock has to outlast it.
    show(nullptr);
    show(ws.get());
    EXPECT_EQ(state(), (QList<bool>{false, false, false, false}));
}

TEST_F(WorkspaceDockTest, StatusReportsLockAndCheckWithoutEverClicking)
{
    auto ws = make_workspace(kt2_demo);
    show(ws.get());
    ButtonStartStop* button = probe().startStop();
    // In Qt, setChecked doesn't emit clicked, while click does. A count of 0 therefore shows that
    // the page follows the status without triggering the action of a user's click, which could
    // start or stop a run.
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    hw::status& status = ws->get_device()->get_hw_status();

    struct kase
    {
        hw::state_t state;
        bool checked;
        // Expected state of the device's settings section, read from the KT box since the
        // workspace is a KT2.
        bool deviceUsable;
        // Expected state of the protocols section, which differs from the device section while
        // generating or streaming.
        bool protocolsUsable;
        bool startEnabled;
    };
    const kase cases[] = {
        // An error keeps the run shown (checked) and the page locked.
        {hw::state_t::unknown_error, true, false, false, true},
        {hw::state_t::idle, false, true, true, true},
        {hw::state_t::preparing, true, false, false, true},
        {hw::state_t::waiting_trigger, true, false, false, true},
        // A second identical report changes nothing.
        {hw::state_t::waiting_trigger, true, false, false, true},
        {hw::state_t::aborting, true, false, false, false},
        {hw::state_t::idle, false, true, true, true},
        // A live run keeps the decoders usable.
        {hw::state_t::generating, true, false, true, true},
        {hw::state_t::streaming, true, false, true, true},
        {hw::state_t::idle, false, true, true, true},
    };
    // The rows run in order on one workspace, so each also tests the step from the row before. For
    // example, aborting disables Start, and the idle row after it must enable Start and both
    // sections again.
    for (const kase& k : cases) {
        status.set(k.state);
        // The status is set first because the signal is emitted without arguments: the page has to
        // read the new state from the device.
        emit ws->report();
        const int code = static_cast<int>(k.state);
        EXPECT_EQ(button->isChecked(), k.checked) << code;
        EXPECT_EQ(probe().ktBox()->isEnabled(), k.deviceUsable) << code;
        EXPECT_EQ(probe().protoBox()->isEnabled(), k.protocolsUsable) << code;
        EXPECT_EQ(button->isEnabled(), k.startEnabled) << code;
    }
    EXPECT_EQ(clicks.count(), 0);

    // Without a workspace a checked button is unchecked, again silently.
    status.set(hw::state_t::unknown_error);
    emit ws->report();
    ASSERT_TRUE(button->isChecked());
    show(nullptr);
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(clicks.count(), 0);
    status.set(hw::state_t::idle);
}

// The device stays idle throughout, so the warning alone decides whether Start is usable. Three
// device families are tried.
TEST_F(WorkspaceDockTest, AVisibleWarningKeepsStartDisabledWhenTheDeviceIsIdle)
{
    for (const QString& serial : {rm5_demo, vt7h_demo, rm3_demo}) {
        auto ws = make_workspace(serial);
        show(ws.get());
        Vel_widgets::Vel_warningbutton* busses = warning(QStringLiteral("Incompatible busses"));
        // Shown by hand, so the test depends on the warning's visibility and needs no really
        // incompatible configuration. The report that follows makes the page evaluate Start again.
        busses->show();
        emit ws->report();
        EXPECT_FALSE(probe().startStop()->isEnabled()) << serial.toStdString();
        EXPECT_TRUE(tools().hasBlockingWarning());
        busses->hide();
        emit ws->report();
        EXPECT_TRUE(probe().startStop()->isEnabled()) << serial.toStdString();
        EXPECT_FALSE(tools().hasBlockingWarning());
    }
}

// Every stored field gets a value of its own, the three ports included, so a field that is lost or
// swapped on the way back into the settings shows up below.
TEST_F(WorkspaceDockTest, LeavingServerModeClearsOnlyTheEnableFlag)
{
    ServerSet set;
    set.enable = true;
    set.launch_at_start = true;
    set.ipv4 = QStringLiteral("10.1.2.3");
    set.port_cmd = 1001;
    set.port_raw = 1002;
    set.port_signal = 1003;
    settings->setServerSet(set);
    // Locking first leaves the server button shown and checked, so the click below is the one that
    // switches server mode off.
    tools().lockForServerMode(true);

    QString title;
    // Armed before the click: the message box has to be answered while the click is still being
    // handled, and the count is checked right after it.
    modal_answer<QMessageBox> ok([&](QMessageBox* box) {
        title = box->windowTitle();
        script_library_test::click_box_button(box, QStringLiteral("Ok"));
    });
    probe().serverButton()->click();
    EXPECT_EQ(ok.count(), 1);
    EXPECT_EQ(title, QStringLiteral("Disabling Server connection"));

    const ServerSet stored = settings->getServerSet();
    EXPECT_FALSE(stored.enable);
    EXPECT_TRUE(stored.launch_at_start);
    EXPECT_EQ(stored.ipv4, set.ipv4);
    EXPECT_EQ(stored.port_cmd, set.port_cmd);
    EXPECT_EQ(stored.port_raw, set.port_raw);
    EXPECT_EQ(stored.port_signal, set.port_signal);
}

TEST_F(WorkspaceDockTest, ProtocolShortcutOpensTheWizardOnlyWhileProtocolsIsUsable)
{
    auto ws = make_workspace(kt2_demo);
    show(ws.get());
    {
        // The braces end this answerer before the second attempt creates its own, so each count
        // covers one use of the shortcut.
        modal_answer<QDialog> wizard([](QDialog* d) { d->reject(); });
        tools().onShortCutProtocol();
        // The wizard opens modal but does not block: it is answered once
        // events are served.
        EXPECT_TRUE(test_wait::until_serving_events([&] { return wizard.count() == 1; }));
        // The shortcut also opens the protocols section, besides starting the wizard.
        EXPECT_TRUE(probe().protoBox()->isChecked());
    }
    // An error status locks the protocols section, which gives the second attempt its unusable
    // state.
    ws->get_device()->get_hw_status().set(hw::state_t::unknown_error);
    emit ws->report();
    ASSERT_FALSE(probe().protoBox()->isEnabled());
    {
        modal_answer<QDialog> wizard([](QDialog* d) { d->reject(); });
        tools().onShortCutProtocol();
        EXPECT_EQ(wizard.count(), 0);
    }
    ws->get_device()->get_hw_status().set(hw::state_t::idle);
}

TEST_F(WorkspaceDockTest, DockFollowsTheCurrentWorkspacesPageOnly)
{
    auto a = make_workspace(kt2_demo);
    auto b = make_workspace(rm5_demo);
    show(nullptr);
    EXPECT_FALSE(dock().isHidden());

    // Set before the workspace is shown, so the dock has to take the page over on binding, without
    // a change signal to go by.
    a->get_ui()->set_dock_page(ws_dock_page_t::hidden);
    show(a.get());
    EXPECT_TRUE(dock().isHidden());
    show(b.get());
    EXPECT_FALSE(dock().isHidden());

    // A workspace no longer current moves the dock no more.
    a->get_ui()->set_dock_page(ws_dock_page_t::tools);
    // A's page was hidden already, so it goes to tools first: only then is this a real change that
    // a leftover connection would pass on to the dock.
    a->get_ui()->set_dock_page(ws_dock_page_t::hidden);
    EXPECT_FALSE(dock().isHidden());

    // The page change reaches the page's view buttons through the workspace.
    QSignalSpy toolButtons(b.get(), &Workspace::updateToolButtonState);
    b->get_ui()->set_dock_page(ws_dock_page_t::hidden);
    EXPECT_TRUE(dock().isHidden());
    // Exactly one signal for one page change; a repeated one would point to the change being
    // passed on twice.
    EXPECT_EQ(toolButtons.count(), 1);
    b->get_ui()->set_dock_page(ws_dock_page_t::tools);
    EXPECT_FALSE(dock().isHidden());
    // Toggling B left A's page as it was.
    EXPECT_EQ(a->get_ui()->get_dock_page(), ws_dock_page_t::hidden);

    // Closing hides the current workspace's page.
    dock().close();
    // Closing has to be written back to the workspace, otherwise its stored page would still say
    // tools while the dock is hidden.
    EXPECT_EQ(b->get_ui()->get_dock_page(), ws_dock_page_t::hidden);
    EXPECT_TRUE(dock().isHidden());

    // The last workspace closed: the dock comes back.
    show(nullptr);
    // B's page is still hidden here, so the dock must not keep the last workspace's choice once
    // none is bound.
    EXPECT_FALSE(dock().isHidden());
}

TEST_F(WorkspaceDockTest, DockIsAFixedPanelWithoutTitleBar)
{
    EXPECT_EQ(dock().features(), QDockWidget::NoDockWidgetFeatures);
    EXPECT_EQ(dock().allowedAreas(), Qt::LeftDockWidgetArea);
    EXPECT_EQ(dock().contextMenuPolicy(), Qt::PreventContextMenu);
    // Equal minimum and maximum fix the width at 250 pixels.
    EXPECT_EQ(dock().minimumWidth(), 250);
    EXPECT_EQ(dock().maximumWidth(), 250);
    ASSERT_NE(dock().titleBarWidget(), nullptr);
    // A title bar widget of our own replaces the native one, and a height limit of 0 makes it take
    // no room.
    EXPECT_EQ(dock().titleBarWidget()->maximumHeight(), 0);
    EXPECT_EQ(dock().widget(), &tools());
}
