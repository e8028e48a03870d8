#pragma once

// What the dock page tests share: demo workspaces of each family, a page
// whose modal boxes and capture calls are answered and counted, and the
// page's members reached through the probe.

#include "common/demo_workspaces.h"
#include "highlevel/mainwindow/dock/dock_page_tools.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/simulated/sim_environment.h"
#include "vel_widgets/theme/vel_color.h"

#include <QImage>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace dock_test {

using namespace demo_workspaces;

// The page with its questions answered and its capture calls counted; a
// real start or abort only when asked for.
class TestPage : public DockPageTools
{
public:
    TestPage()
        : DockPageTools(nullptr)
    {
    }

    bool answer = false;
    bool realCapture = false;
    QStringList questions;
    QStringList messages;
    int starts = 0;
    int aborts = 0;

    void reset()
    {
        answer = false;
        realCapture = false;
        questions.clear();
        messages.clear();
        starts = 0;
        aborts = 0;
    }

protected:
    bool askYesNo(const QString& title, const QString&) override
    {
        questions << title;
        return answer;
    }
    void tellUser(int, const QString& title, const QString&) override { messages << title; }
    void startCapture() override
    {
        ++starts;
        if (realCapture)
            DockPageTools::startCapture();
    }
    void abortCapture() override
    {
        ++aborts;
        if (realCapture)
            DockPageTools::abortCapture();
    }
};

} // namespace dock_test

// The page's members, for the tests (the page's friend).
class DockPageToolsProbe
{
public:
    explicit DockPageToolsProbe(DockPageTools& page)
        : p(page)
    {
    }
    DockPageTools& p;

    QList<Vel_widgets::Vel_toolbox*> sections() const { return p.allSections(); }
    QList<Vel_widgets::Vel_toolbox*> deviceSections() const { return p.deviceSections(); }
    Vel_widgets::Vel_toolbox* deviceSectionOf(int type) const { return p.deviceSectionOf(type); }
    DockTriggerSection* triggerSectionOf(int type) const { return p.triggerSectionOf(type); }
    QList<DockTriggerSection*> triggerSections() const { return p.triggerSections(); }
    DockTriggerSection& trigSingle() const { return p.trigSingle_; }
    DockTriggerSection& trigRMx() const { return p.trigRMx_; }
    DockTriggerSection& trigVT7G() const { return p.trigVT7G_; }
    DockTriggerSection& trigRM5x() const { return p.trigRM5x_; }
    DockTriggerSection& trigPE6() const { return p.trigPE6_; }

    ButtonStartStop* startStop() const { return p.startStop_; }
    ButtonStartStop* serverButton() const { return p.serverButton_; }
    QScrollArea* scrollArea() const { return p.scrollArea_; }
    QWidget* content() const { return p.content_; }
    Vel_widgets::Vel_toolbox* wsBox() const { return p.wsBox_; }
    Vel_widgets::Vel_toolbox* ktBox() const { return p.ktBox_; }
    Vel_widgets::Vel_toolbox* rmxBox() const { return p.rmxBox_; }
    Vel_widgets::Vel_toolbox* vt7Box() const { return p.vt7Box_; }
    Vel_widgets::Vel_toolbox* rm5Box() const { return p.rm5Box_; }
    Vel_widgets::Vel_toolbox* protoBox() const { return p.protoBox_; }
    Vel_widgets::Vel_toolbox* viewBox() const { return p.viewBox_; }
    Vel_widgets::Vel_toolbox* annBox() const { return p.annBox_; }
    Vel_widgets::Vel_toolbox* ovlBox() const { return p.ovlBox_; }
    Vel_widgets::Vel_toolbox* sbBox() const { return p.sbBox_; }
    Vel_widgets::Vel_toolbox* pgBox() const { return p.pgBox_; }
    Vel_widgets::Vel_bubblelist* rmxClockList() const { return p.rmxClockList_; }
    Vel_widgets::Vel_bubblelist* rm5ClockList() const { return p.rm5ClockList_; }
    Vel_widgets::Vel_toolbutton* sbAdd() const { return p.sbAdd_; }
    Vel_widgets::Vel_toolbutton_editor* viewPacket() const { return p.viewPacket_; }
    Vel_widgets::Vel_toolbutton_editor* viewHex() const { return p.viewHex_; }
    Vel_widgets::Vel_toolbutton_editor* viewRaw() const { return p.viewRaw_; }
    Vel_widgets::Vel_toolbutton_editor* ovlDraw() const { return p.ovlDraw_; }
    Vel_widgets::Vel_toolbutton_editor* ovlEdit() const { return p.ovlEdit_; }
    Vel_widgets::Vel_toolbutton* ovlUndo() const { return p.ovlUndo_; }
    Vel_widgets::Vel_toolbutton* ovlRedo() const { return p.ovlRedo_; }
    Vel_widgets::Vel_checkbox* pgGenerateOnTrigger() const { return p.pgGenerateOnTrigger_; }
    Vel_widgets::Vel_toolbutton* pgAdd() const { return p.pgAdd_; }
    Vel_widgets::Vel_toolbutton* pgExit() const { return p.pgExit_; }
    Vel_widgets::Vel_toolbutton* pgResume() const { return p.pgResume_; }
    QWidget* ociList() const { return p.ociList_; }
    Vel_widgets::Vel_doublestatebutton* annShowHide() const { return p.annShowHide_; }

    void readWSMenuState() { p.readWSMenuState(); }
    void writeWSMenuState(Workspace* ws) { p.writeWSMenuState(ws); }
    void onTriggerRatioChanged(double ratio) { p.onTriggerRatioChanged(ratio); }
    void lockForLive() { p.lockForLive(); }
    void onReport() { p.onReport(); }
    void onCenterScreenOnTrigger(bool checked) { p.onCenterScreenOnTrigger(checked); }
    void onGenEdit() { p.onGenEdit(); }
    void onGenMove() { p.onGenMove(); }
    void showHidePV(bool b) { p.showHidePV(b); }
    void showHideHV(bool b) { p.showHideHV(b); }
    void onStartOCIOnTrigger(bool b) { p.onStartOCIOnTrigger(b); }
    void onStartStop(bool b) { p.onStartStop(b); }
    void updateButtonState() { p.updateButtonState(); }

    // True when the signal reaches that slot of the page (the connection is
    // then made again, so the page stays as it was).
    template <typename Sender, typename Signal>
    bool reaches(Sender* sender, Signal signal, void (DockPageTools::*slot)())
    {
        if (!QObject::disconnect(sender, signal, &p, slot))
            return false;
        QObject::connect(sender, signal, &p, slot);
        return true;
    }
    template <typename Sender, typename Signal>
    bool reachesInt(Sender* sender, Signal signal, void (DockPageTools::*slot)(int))
    {
        if (!QObject::disconnect(sender, signal, &p, slot))
            return false;
        QObject::connect(sender, signal, &p, slot);
        return true;
    }
    static auto summaryOfRMx() { return &DockPageTools::updateRMxTrigInfo; }
    static auto summaryOfVT7G() { return &DockPageTools::updateVT7GTrigInfo; }
    static auto summaryOfRM5x() { return &DockPageTools::updateRM5xTrigInfo; }
    static auto summaryOfPE6() { return &DockPageTools::updatePE6TrigInfo; }
    static auto summaryOfSingle() { return &DockPageTools::updateTrigInfo; }
    static auto rmxClockSlot() { return &DockPageTools::onRMxSamplingClockChanged; }
    static auto rm5xSequenceSlot() { return &DockPageTools::onRM5xTriggerSequenceChanged; }

    // Binding (binding_probe.cpp): drops the page's connections to the
    // twelve signals of a workspace and its parts, and tells how many each
    // signal had, in the order the page makes them.
    std::vector<std::pair<QString, int>> dropBindingConnections(Workspace& ws);
};

namespace dock_test {

// One page for the whole program: building it takes seconds under the
// sanitizers, and the family popups and trigger editors that tests open
// stay built. Each test binds its own workspace; TearDown unbinds, unlocks
// and resets it.
class DockPageTest : public ::testing::Test
{
public:
    static void dropSharedPage();

protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static TestPage& page() { return *shared_; }
    DockPageToolsProbe probe() { return DockPageToolsProbe(*shared_); }
    void bind(Workspace* ws) { page().initialize(ws); }

    static TestPage* shared_;
};

// Every QWidget under the page, bubbles and popups included, but the
// probe-set list and the KT sampling-rate slider, which binding refills per
// device.
int widgetCount(DockPageTools& page);

// The page laid out at the dock's size, shown and grabbed after the
// section animations have ended.
QImage grabPage(DockPageTools& page);

} // namespace dock_test
