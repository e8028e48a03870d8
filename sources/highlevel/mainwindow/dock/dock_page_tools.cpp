/*
 * Builds the dock's tool column, a scrolled stack of collapsible sections, and connects its
 * controls to the page's slots. The constructor makes the controls, then lays them out and
 * connects them, then writes texts and log names; this order is fixed, as each step uses what the
 * one before made. Sections exist for every device family from the start, while the costlier
 * family popups and trigger editors are built on first use. The device's type number, 2 to 8,
 * selects the device section, the trigger section and the popups. Header clicks store the
 * sections' open states in the bound workspace.
 */
#include "highlevel/mainwindow/dock/dock_page_tools.h"

#include "features/scripting/base.h"
#include "global/workspace_settings/trigger_set.h"
#include "highlevel/mainwindow/devicepopups/clear_set_channel_widget.h"
#include "highlevel/mainwindow/devicepopups/device_memory_widget.h"
#include "highlevel/mainwindow/devicepopups/gen_draw_widget.h"
#include "highlevel/mainwindow/devicepopups/kt_inout_widget.h"
#include "highlevel/mainwindow/devicepopups/pa2_capture_period_widget.h"
#include "highlevel/mainwindow/devicepopups/pe6_capture_period_widget.h"
#include "highlevel/mainwindow/devicepopups/pe6_logic_level_widget.h"
#include "highlevel/mainwindow/devicepopups/pe6_sampling_rate_widget.h"
#include "highlevel/mainwindow/devicepopups/rm5x_capture_period_widget.h"
#include "highlevel/mainwindow/devicepopups/rm5x_input_widget.h"
#include "highlevel/mainwindow/devicepopups/rm5x_logic_level_widget.h"
#include "highlevel/mainwindow/devicepopups/rm5x_sampling_rate_widget.h"
#include "highlevel/mainwindow/devicepopups/rmx_input_widget.h"
#include "highlevel/mainwindow/devicepopups/rmx_logic_level_widget.h"
#include "highlevel/mainwindow/devicepopups/vt7g_capture_period_widget.h"
#include "highlevel/mainwindow/devicepopups/vt7g_input_widget.h"
#include "highlevel/mainwindow/devicepopups/vt7g_logic_level_widget.h"
#include "highlevel/mainwindow/devicepopups/vt7g_sampling_rate_widget.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetwidget.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/mainwindow/dock/customdockwidget/decoderdocklistwidget.h"
#include "highlevel/mainwindow/dock/customdockwidget/ocibuilderdocklistwidget.h"
#include "highlevel/mainwindow/dock/customdockwidget/scriptbuilderdocklistwidget.h"
#include "highlevel/mainwindow/dock/item_triggerposition.h"
#include "highlevel/mainwindow/splitterview/csvexport/export_to_csv_widget.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/bubbles/vel_bubblebox.h"
#include "vel_widgets/bubbles/vel_bubbleinfo.h"
#include "vel_widgets/bubbles/vel_bubblelist.h"
#include "vel_widgets/bubbles/vel_bubbleslider.h"
#include "vel_widgets/bubbles/vel_bubbleslider_sample.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_doublestatebutton.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_scrollbar.h"
#include "vel_widgets/controls/vel_separator.h"
#include "vel_widgets/controls/vel_single_new.h"
#include "vel_widgets/controls/vel_toolbutton.h"
#include "vel_widgets/controls/vel_toolbutton_editor.h"
#include "vel_widgets/controls/vel_warningbutton.h"
#include "vel_widgets/sections/vel_laid_out.h"
#include "vel_widgets/sections/vel_toolbox.h"
#include "vel_widgets/sections/vel_toolbox_button.h"
#include "vel_widgets/theme/vel_color.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Vel_widgets;

namespace {

Vel_toolbutton* newToolButton(QWidget* parent, Vel_icon_id icon, const QString& text)
{
    return new Vel_toolbutton(parent, icon, text, false);
}

// The views and the two overlay tools use this kind of button: being checkable, it stays down
// while its view or tool is on.
Vel_toolbutton_editor* newViewButton(QWidget* parent, Vel_icon_id icon, const QString& text)
{
    auto* button = new Vel_toolbutton_editor(parent, icon, text, false);
    button->setCheckable(true);
    return button;
}

// A list bubble opened by its button, with its entries.
Vel_bubblelist* newListBubble(Vel_toolbutton* button, const QStringList& entries)
{
    // An empty list of entries is allowed and gives a bubble without items, as the probe set list
    // of a trigger section starts.
    auto* list = new Vel_bubblelist(button);
    for (const QString& entry : entries)
        list->addItem(entry, true);
    // The bubble opens on the press, not on the release, and needs no slot of the page.
    QObject::connect(button, &QPushButton::pressed, list, &QWidget::show);
    return list;
}

// A popup bubble on the button's right side, hidden when its popup is done.
template <typename Popup>
Popup* addPopup(Vel_bubblebox* bubble)
{
    // A popup type must have an onHide signal, or the template does not compile. The same helper
    // serves popups made at the start and those made on first use.
    auto* popup = new Popup(bubble);
    bubble->addWidget(popup);
    QObject::connect(popup, &Popup::onHide, bubble, &QWidget::hide);
    return popup;
}

template <typename Popup>
Popup* newPopupBubble(Vel_toolbutton* button, Vel_bubblebox*& bubble)
{
    // The caller's pointer is set through the reference, so that one call yields both the bubble
    // and, as the result, the popup in it. This form is for popups that belong to no device family
    // and are there from the start.
    bubble = new Vel_bubblebox(button, 0);
    return addPopup<Popup>(bubble);
}

// The bubble of a family's popup; the popup comes when one of the family's
// popups is first opened (DockPageTools::familyPopup).
Vel_bubblebox* newBubble(Vel_toolbutton* button)
{
    return new Vel_bubblebox(button, 0);
}

Vel_separator* newSeparator(QWidget* parent)
{
    return new Vel_separator(1, parent);
}

} // namespace

DockPageTools::DockPageTools(QWidget* parent, Vel_widgets::Style_rules rules)
    : QWidget(parent), styleRules_(rules)
{
    buildControls();
    // Set before buildPanel() makes the connections, because the slots they lead to test this
    // pointer.
    workspace_ = nullptr;
    buildPanel();
    retranslate();
    // The style sheets went on in buildControls(), before the controls, and
    // every control takes the theme as it is built.
}

DockPageTools::~DockPageTools()
{
    // The bound workspace may outlive the page: nothing of it reaches the
    // page's slots once the page goes.
    for (const auto& connection : wsConnections_)
        disconnect(connection);
}

// Turns a type number into a position in familyBuilt_: types 2 to 8 become 0 to 6, so type 5 gives
// 3. Other types, among them the 0 that deviceType() returns without a workspace, give -1, which
// must be tested before the result is used as an index.
int DockPageTools::familyIndex(int type)
{
    return type >= 2 && type <= 8 ? type - 2 : -1;
}

// Qt appends each new widget to the Tab order, so the controls are made in the order in which they
// are shown. A control added here needs its place in that order as well as in the matching
// addSection() call of buildPanel(), and its text in retranslate().
void DockPageTools::buildControls()
{
    pageLayout_ = new QVBoxLayout(this);
    frame_ = new QWidget(this);
    frameLayout_ = new QVBoxLayout(frame_);
    // Two buttons of one class: buildPanel() puts this one into server mode and hides it, the
    // other is the ordinary start and stop button.
    serverButton_ = new ButtonStartStop(frame_);
    startStop_ = new ButtonStartStop(frame_);
    warnTimings_ = new Vel_warningbutton(frame_, tr("Timings incoherence"));
    warnMemory_ = new Vel_warningbutton(frame_, tr("Memory incoherence"));
    warnBusses_ = new Vel_warningbutton(frame_, tr("Incompatible busses"));
    warnProtocols_ = new Vel_warningbutton(frame_, tr("Incompatible protocoles"));
    warnTrigger_ = new Vel_warningbutton(frame_, tr("Incompatible trigger"));
    scrollArea_ = new QScrollArea(frame_);
    // Not a stop of its own: Tab goes through the controls in it, and the
    // column scrolls to the one with the focus.
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    scrollBar_ = new Vel_scrollbar(scrollArea_);
    // Made without a parent; the scroll area becomes its owner when buildPanel() calls
    // setWidget().
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("DockToolContent"));
    contentLayout_ = new QVBoxLayout;
    // Styled while still empty: a style sheet set on a filled page restyles
    // every control and popup below it.
    if (styleRules_ == Style_rules::on_self)
        setStyleSheet(styleRules());

    // Workspace.
    wsBox_ = new Vel_toolbox(content_, tr("Workspace"));
    // A section's layout stays empty and without a parent until addSection() fills it and hands it
    // to the section's box.
    wsLayout_ = new QVBoxLayout;
    wsNew_ = newToolButton(wsBox_, Vel_icon_id::plus, tr("New"));
    wsOpen_ = newToolButton(wsBox_, Vel_icon_id::folder_open, tr("Open"));
    wsSave_ = newToolButton(wsBox_, Vel_icon_id::save, tr("Save"));
    wsSaveAs_ = newToolButton(wsBox_, Vel_icon_id::save, tr("Save as"));
    wsDuplicate_ = newToolButton(wsBox_, Vel_icon_id::clone, tr("Duplicate workspace"));
    wsSeparator_ = newSeparator(wsBox_);
    wsExport_ = newToolButton(wsBox_, Vel_icon_id::table, tr("Export as CSV"));
    // Built right away, unlike the device popups, since buildPanel() connects to one of its
    // signals.
    exportWidget_ = newPopupBubble<ExportToCsvWidget>(wsExport_, exportBubble_);

    // Device (KT).
    ktBox_ = new Vel_toolbox(content_, tr("Device"));
    ktLayout_ = new QVBoxLayout;
    ktMode_ = newToolButton(ktBox_, Vel_icon_id::compass, tr("Mode:"));
    ktModeList_ = newListBubble(ktMode_, {tr("Capture mode"), tr("Generator mode"), tr("Mixed mode")});
    ktModeList_->setLogName(QStringLiteral("Mainwindow/Dock/Device_KT/Mode/"));
    ktTargetVoltage_ = newToolButton(ktBox_, Vel_icon_id::wrench, tr("Target voltage:"));
    // Quantities such as voltages and rates are plain literals and stay out of translation, unlike
    // the mode names above.
    ktTargetVoltageList_ = newListBubble(ktTargetVoltage_, {QStringLiteral("1.8 V"), QStringLiteral("2.8 V"),
                                                            QStringLiteral("3.3 V"), QStringLiteral("3.6 V"),
                                                            QStringLiteral("5 V")});
    ktTargetVoltageList_->setLogName(QStringLiteral("Mainwindow/Dock/Device_KT/Target_Voltage/"));
    ktTargetVoltageInfo_ = new Vel_bubbleinfo(ktTargetVoltage_);
    ktTargetVoltageInfo_->setText(tr("This capability is only available for devices KT2, KT3 and KT4."));
    ktSamplingRate_ = newToolButton(ktBox_, Vel_icon_id::bolt, tr("Sampling rate:"));
    ktSamplingRateSlider_ = new Vel_bubbleslider(ktSamplingRate_);
    ktSamplingRateSlider_->setValues({QStringLiteral("200 MHz"), QStringLiteral("100 MHz"), QStringLiteral("50 MHz"),
                                      QStringLiteral("25 MHz"), QStringLiteral("10 MHz"), QStringLiteral("5 MHz"),
                                      QStringLiteral("1 MHz"), QStringLiteral("500 kHz"), QStringLiteral("250 kHz"),
                                      QStringLiteral("100 kHz"), QStringLiteral("50 kHz"), QStringLiteral("10 kHz")});
    connect(ktSamplingRate_, &QPushButton::pressed, ktSamplingRateSlider_, &QWidget::show);
    ktMemory_ = newToolButton(ktBox_, Vel_icon_id::microchip, tr("Memory configuration"));
    ktMemoryBubble_ = newBubble(ktMemory_);
    ktInOut_ = newToolButton(ktBox_, Vel_icon_id::exchange, tr("Configure in/out"));
    ktInOutBubble_ = newBubble(ktInOut_);
    ktInfo_ = new Vel_infobox(ktBox_, tr("Total capture time\nTotal generator time\nResolution"));

    // Device (Mirrow).
    rmBox_ = new Vel_toolbox(content_, tr("Device"));
    rmLayout_ = new QVBoxLayout;
    rmSamples_ = newToolButton(rmBox_, Vel_icon_id::dashboard, tr("Number of samples"));
    rmSamplesSlider_ = new Vel_bubbleslider_sample(rmSamples_);
    // The steps follow a 1, 2, 5 pattern from the largest count down.
    rmSamplesSlider_->setValues({QStringLiteral("1T"), QStringLiteral("500G"), QStringLiteral("200G"),
                                 QStringLiteral("100G"), QStringLiteral("50G"), QStringLiteral("20G"),
                                 QStringLiteral("10G"), QStringLiteral("5G"), QStringLiteral("2G"),
                                 QStringLiteral("1G"), QStringLiteral("500M"), QStringLiteral("200M"),
                                 QStringLiteral("100M")});
    connect(rmSamples_, &QPushButton::pressed, rmSamplesSlider_, &QWidget::show);
    rmLogicLevel_ = newToolButton(rmBox_, Vel_icon_id::wrench, tr("Logic level"));
    rmLogicLevelBubble_ = new Vel_bubblebox(rmLogicLevel_, 0);
    rmInputs_ = newToolButton(rmBox_, Vel_icon_id::bars, tr("Configure inputs"));
    rmInputsBubble_ = new Vel_bubblebox(rmInputs_, 0);
    rmInfo_ = new Vel_infobox(rmBox_, tr("Sampling rate: 100 Mhz\nResolution: 10 ns\nTotal capture time:"));

    // Device (RM3x).
    rmxBox_ = new Vel_toolbox(content_, tr("Device"));
    rmxLayout_ = new QVBoxLayout;
    rmxSamples_ = newToolButton(rmxBox_, Vel_icon_id::dashboard, tr("Number of samples"));
    rmxSamplesSlider_ = new Vel_bubbleslider_sample(rmxSamples_);
    // The first thirteen steps are twice those of the Mirrow list, which fits twice the sampling
    // rate: 1T samples at 100 MHz and 2T samples at 200 MHz both last 10,000 seconds. Three
    // smaller steps follow.
    rmxSamplesSlider_->setValues({QStringLiteral("2T"), QStringLiteral("1T"), QStringLiteral("400G"),
                                  QStringLiteral("200G"), QStringLiteral("100G"), QStringLiteral("40G"),
                                  QStringLiteral("20G"), QStringLiteral("10G"), QStringLiteral("4G"),
                                  QStringLiteral("2G"), QStringLiteral("1G"), QStringLiteral("400M"),
                                  QStringLiteral("200M"), QStringLiteral("100M"), QStringLiteral("40M"),
                                  QStringLiteral("20M")});
    connect(rmxSamples_, &QPushButton::pressed, rmxSamplesSlider_, &QWidget::show);
    rmxLogicLevel_ = newToolButton(rmxBox_, Vel_icon_id::wrench, tr("Logic level"));
    rmxLogicLevelBubble_ = newBubble(rmxLogicLevel_);
    rmxInputs_ = newToolButton(rmxBox_, Vel_icon_id::bars, tr("Configure inputs"));
    rmxInputsBubble_ = newBubble(rmxInputs_);
    rmxClock_ = newToolButton(rmxBox_, Vel_icon_id::bolt, tr("Sampling clock"));
    // One internal clock and three edge choices on channel 9. The RM5x list offers the same four
    // choices in the same order, and both lists report to the same slot.
    rmxClockList_ = newListBubble(rmxClock_, {tr("200MHz internal (default)"), tr("External falling (CH 9)"),
                                              tr("External rising (CH 9)"), tr("External dual edge (CH 9)")});
    rmxInfo_ = new Vel_infobox(rmxBox_, tr("Sampling rate: 200 Mhz\nResolution: 5 ns\nTotal capture time:"));

    // Device (VT7G).
    vt7Box_ = new Vel_toolbox(content_, tr("Device"));
    vt7Layout_ = new QVBoxLayout;
    vt7Period_ = newToolButton(vt7Box_, Vel_icon_id::dashboard, tr("Capture period"));
    vt7PeriodBubble_ = newBubble(vt7Period_);
    vt7Threshold_ = newToolButton(vt7Box_, Vel_icon_id::wrench, tr("Input threshold"));
    vt7ThresholdBubble_ = newBubble(vt7Threshold_);
    vt7Inputs_ = newToolButton(vt7Box_, Vel_icon_id::bars, tr("Configure inputs"));
    vt7InputsBubble_ = newBubble(vt7Inputs_);
    vt7Clock_ = newToolButton(vt7Box_, Vel_icon_id::bolt, tr("Sampling clock"));
    // Two channels can carry the external clock here, so there are seven entries: the internal
    // clock, three edge choices for channel 9 and three for channel 18. The list therefore has a
    // slot of its own.
    vt7ClockList_ = newListBubble(vt7Clock_, {tr("Internal (default)"), tr("External falling (CH 9)"),
                                              tr("External rising (CH 9)"), tr("External dual edge (CH 9)"),
                                              tr("External falling (CH 18)"), tr("External rising (CH 18)"),
                                              tr("External dual edge (CH 18)")});
    vt7SamplingRate_ = newToolButton(vt7Box_, Vel_icon_id::bolt, tr("Sampling rate"));
    vt7SamplingRateBubble_ = newBubble(vt7SamplingRate_);
    vt7Info_ = new Vel_infobox(vt7Box_, tr("Sampling rate: 1 Ghz\nResolution: 5 ns\nTotal capture time:"));

    // Device (PA2).
    pa2Box_ = new Vel_toolbox(content_, tr("Device"));
    pa2Layout_ = new QVBoxLayout;
    pa2TargetVoltage_ = newToolButton(pa2Box_, Vel_icon_id::wrench, tr("Target voltage:"));
    pa2TargetVoltageList_ = newListBubble(
        pa2TargetVoltage_, {QStringLiteral("1.8 V"), QStringLiteral("2.5 V"), QStringLiteral("3.3 V")});
    pa2SamplingRate_ = newToolButton(pa2Box_, Vel_icon_id::bolt, tr("Sampling rate:"));
    pa2SamplingRateList_ = newListBubble(pa2SamplingRate_, {QStringLiteral("25 MHz"), QStringLiteral("10 MHz"),
                                                            QStringLiteral("5 MHz"), QStringLiteral("1 MHz")});
    pa2Samples_ = newToolButton(pa2Box_, Vel_icon_id::dashboard, tr("Number of samples"));
    pa2SamplesBubble_ = newBubble(pa2Samples_);
    pa2Info_ = new Vel_infobox(pa2Box_, tr("Sampling rate: 1 Ghz\nResolution: 5 ns\nTotal capture time:"));

    // Device (RM5x).
    rm5Box_ = new Vel_toolbox(content_, tr("Device"));
    rm5Layout_ = new QVBoxLayout;
    rm5Samples_ = newToolButton(rm5Box_, Vel_icon_id::dashboard, tr("Number of samples"));
    rm5SamplesBubble_ = newBubble(rm5Samples_);
    rm5LogicLevel_ = newToolButton(rm5Box_, Vel_icon_id::wrench, tr("Logic level"));
    rm5LogicLevelBubble_ = newBubble(rm5LogicLevel_);
    rm5Inputs_ = newToolButton(rm5Box_, Vel_icon_id::bars, tr("Configure inputs"));
    rm5InputsBubble_ = newBubble(rm5Inputs_);
    rm5Clock_ = newToolButton(rm5Box_, Vel_icon_id::bolt, tr("Sampling clock"));
    rm5ClockList_ = newListBubble(rm5Clock_, {tr("Internal clock (default)"), tr("External falling (CH 9)"),
                                              tr("External rising (CH 9)"), tr("External dual edge (CH 9)")});
    rm5SamplingRate_ = newToolButton(rm5Box_, Vel_icon_id::bolt, tr("Sampling rate"));
    rm5SamplingRateBubble_ = newBubble(rm5SamplingRate_);
    rm5Info_ = new Vel_infobox(rm5Box_, tr("Sampling rate: 200 MHz\nResolution: 5 ns\nTotal capture time:"));

    // Device (PE6).
    pe6Box_ = new Vel_toolbox(content_, tr("Device"));
    pe6Layout_ = new QVBoxLayout;
    pe6Samples_ = newToolButton(pe6Box_, Vel_icon_id::dashboard, tr("Number of samples"));
    pe6SamplesBubble_ = newBubble(pe6Samples_);
    pe6LogicLevel_ = newToolButton(pe6Box_, Vel_icon_id::wrench, tr("Logic level"));
    pe6LogicLevelBubble_ = newBubble(pe6LogicLevel_);
    pe6SamplingRate_ = newToolButton(pe6Box_, Vel_icon_id::bolt, tr("Sampling rate"));
    pe6SamplingRateBubble_ = newBubble(pe6SamplingRate_);
    pe6Info_ = new Vel_infobox(pe6Box_, tr("Sampling rate: 10 MHz\nResolution: 5 ns\nTotal capture time:"));

    // The five trigger sections share one shape.
    const auto buildTrigger = [this](DockTriggerSection& s, bool twoSlots, bool probeSet, bool trigOut) {
        // Only the controls that the flags ask for are made. Elsewhere a null pointer means that
        // the section goes without the control: addSection() skips it, and retranslate() and
        // triggerEditor() test for it.
        s.box = new Vel_toolbox(content_, tr("Trigger"));
        s.layout = new QVBoxLayout;
        s.mode = newToolButton(s.box, Vel_icon_id::bolt, tr("Mode"));
        s.modeList = newListBubble(s.mode, {tr("Single run (default)"), tr("Normal mode")});
        // The list is made empty here and gets no entry in this function.
        if (probeSet) {
            s.probeSet = newToolButton(s.box, Vel_icon_id::sequence, tr("Porbe set:"));
            s.probeSetList = newListBubble(s.probeSet, {});
        }
        // The first slot exists in every trigger section and is called A only where there is a B
        // beside it.
        s.editA = newToolButton(s.box, Vel_icon_id::cog, twoSlots ? tr("Edit trigger A") : tr("Edit trigger"));
        s.bubbleA = newBubble(s.editA);
        // The second slot and the sequence come together, since a sequence orders two triggers.
        // Later code relies on this: the connections and the texts use editB and sequence of a
        // two-slot section without testing them.
        if (twoSlots) {
            s.editB = newToolButton(s.box, Vel_icon_id::cog, tr("Edit trigger B"));
            s.bubbleB = newBubble(s.editB);
            s.sequence = newToolButton(s.box, Vel_icon_id::sequence, tr("Sequence"));
            s.sequenceList = newListBubble(
                s.sequence, {tr("A or B"), tr("A then B"), tr("B then A"), tr("A and B (in any order)")});
        }
        s.center = new Vel_checkbox(s.box, tr("Center on trigger"), false);
        s.position = new item_triggerposition(s.box);
        s.position->setText(tr("Position"));
        if (trigOut) {
            s.separator = newSeparator(s.box);
            s.trigOut = newToolButton(s.box, Vel_icon_id::cog, tr("Trig'out: "));
            s.trigOutList = newListBubble(s.trigOut, {tr("Falling edge"), tr("Rising edge")});
        }
        s.info = new Vel_infobox(s.box, tr("No trigger"));
        // The summary quotes the file's bus value as it stands.
        s.info->setTextFormat(Qt::PlainText);
    };
    // The flags are, in order, a second slot, a probe set and a trigger output. VT7G has all
    // three, PE6 has two slots but no output, and the first section, with none of them, serves the
    // families with a single trigger.
    buildTrigger(trigSingle_, false, false, false);
    buildTrigger(trigRMx_, true, false, true);
    buildTrigger(trigVT7G_, true, true, true);
    buildTrigger(trigRM5x_, true, false, true);
    buildTrigger(trigPE6_, true, false, false);

    // Protocols.
    protoBox_ = new Vel_toolbox(content_, tr("Protocols"));
    protoLayout_ = new QVBoxLayout;
    // A script list is made in its place among the controls, so that Tab
    // reaches its rows where they show.
    decoderList_ = new DecoderDockListWidget(protoBox_);
    protoAdd_ = newToolButton(protoBox_, Vel_icon_id::plus_circle, tr("Add new"));

    // Views.
    viewBox_ = new Vel_toolbox(content_, tr("Views"));
    viewLayout_ = new QVBoxLayout;
    viewPacket_ = newViewButton(viewBox_, Vel_icon_id::th_list, tr("PacketView"));
    viewSeparator1_ = newSeparator(viewBox_);
    viewHex_ = newViewButton(viewBox_, Vel_icon_id::th, tr("HexView"));
    viewSeparator2_ = newSeparator(viewBox_);
    viewRaw_ = newViewButton(viewBox_, Vel_icon_id::bars, tr("RawView"));

    // Annotate.
    annBox_ = new Vel_toolbox(content_, tr("Annotate"));
    annLayout_ = new QVBoxLayout;
    annAddBus_ = newToolButton(annBox_, Vel_icon_id::random, tr("Add bus"));
    annAddMarker_ = newToolButton(annBox_, Vel_icon_id::tag, tr("Add marker"));
    annStandardMeasure_ = newToolButton(annBox_, Vel_icon_id::tags, tr("Standard measure"));
    annCustomMeasure_ = newToolButton(annBox_, Vel_icon_id::tags, tr("Custom measure"));
    annSeparator_ = newSeparator(annBox_);
    annShowHide_ = new Vel_doublestatebutton(annBox_, Vel_icon_id::eye_slash, Vel_icon_id::eye,
                                             tr("Show/Hide annotation"), false);
    annDeleteAll_ = newToolButton(annBox_, Vel_icon_id::eraser, tr("Delete all annotation"));

    // Signal overlay.
    ovlBox_ = new Vel_toolbox(content_, tr("Signal overlay"));
    ovlLayout_ = new QVBoxLayout;
    ovlDraw_ = newViewButton(ovlBox_, Vel_icon_id::pencil, tr("Draw overlay"));
    ovlEdit_ = newViewButton(ovlBox_, Vel_icon_id::arrows_h, tr("Edit overlay"));
    ovlGrid_ = newToolButton(ovlBox_, Vel_icon_id::cog, tr("Grid settings"));
    // The grid popup depends on no device family and is built at once, like the export popup.
    ovlGridWidget_ = newPopupBubble<GenDrawWidget>(ovlGrid_, ovlGridBubble_);
    ovlUndo_ = newToolButton(ovlBox_, Vel_icon_id::undo, tr("Undo"));
    ovlRedo_ = newToolButton(ovlBox_, Vel_icon_id::repeat, tr("Redo"));
    ovlSeparator_ = newSeparator(ovlBox_);
    ovlApply_ = newToolButton(ovlBox_, Vel_icon_id::check, tr("Apply overlay"));
    ovlDiscard_ = newToolButton(ovlBox_, Vel_icon_id::sign_out, tr("Discard overlay"));

    // Signal builder.
    sbBox_ = new Vel_toolbox(content_, tr("Signal builder"));
    sbLayout_ = new QVBoxLayout;
    builderList_ = new ScriptBuilderDockListWidget(sbBox_);
    sbAdd_ = newToolButton(sbBox_, Vel_icon_id::plus_circle, tr("Add builder"));
    sbSeparator_ = newSeparator(sbBox_);
    sbClearSet_ = newToolButton(sbBox_, Vel_icon_id::pencil, tr("Clear/set a channel"));
    // The popup for this bubble is built together with those of device type 3, although the button
    // sits in another section.
    sbClearSetBubble_ = newBubble(sbClearSet_);

    // Pattern generator.
    pgBox_ = new Vel_toolbox(content_, tr("Pattern generator"));
    pgLayout_ = new QVBoxLayout;
    ociList_ = new OCIBuilderDockListWidget(pgBox_);
    pgAdd_ = newToolButton(pgBox_, Vel_icon_id::plus_circle, tr("Add script"));
    pgGenerateOnTrigger_ = new Vel_checkbox(pgBox_, tr("Generate on trigger"), false);
    pgExit_ = newToolButton(pgBox_, Vel_icon_id::sign_out, tr("Exit Pattern generator"));
    pgResume_ = newToolButton(pgBox_, Vel_icon_id::play, tr("Resume generation"));

    // The three script lists' links (dock_page_tools_lists.cpp).
    connectScriptLists();
}

// Runs once, from the constructor, when all controls exist. A second call would lay the sections
// out again and double every connection, so that one click would run its slot twice.
void DockPageTools::buildPanel()
{
    // The page's rules colour every section's content alike, while the
    // contents are still empty.
    for (Vel_toolbox* box : allSections())
        box->setContentStyledFromAbove();

    pageLayout_->setContentsMargins(0, 0, 0, 0);
    pageLayout_->setSpacing(0);
    pageLayout_->addWidget(frame_);

    frame_->setObjectName(QStringLiteral("DockToolWidget"));
    frame_->setContentsMargins(0, 0, 0, 0);
    // One pixel is left free at the right edge, where the frame's own background shows beside the
    // controls.
    frameLayout_->setContentsMargins(0, 0, 1, 0);
    frameLayout_->setSpacing(0);
    frameLayout_->addWidget(serverButton_);
    frameLayout_->addWidget(startStop_);
    for (auto* warning : {warnTimings_, warnMemory_, warnBusses_, warnProtocols_, warnTrigger_})
        frameLayout_->addWidget(warning);
    frameLayout_->addWidget(scrollArea_);

    serverButton_->hide();
    // The state is set before the button is connected. Even later, setChecked() does not emit
    // clicked, so code can change the mark without stopping anything; only a click reaches the
    // slot.
    serverButton_->setServerMode(true);
    serverButton_->setChecked(true);
    connect(serverButton_, &QPushButton::clicked, this, &DockPageTools::onButtonServerStop);
    connect(startStop_, &QPushButton::clicked, this, &DockPageTools::onStartStop);

    // A warning shows only once its incoherence is reported.
    for (auto* warning : {warnTimings_, warnMemory_, warnBusses_, warnProtocols_, warnTrigger_})
        warning->hide();
    connect(warnTimings_, &QPushButton::pressed, this, &DockPageTools::onWarningSamplingRate);
    connect(warnMemory_, &QPushButton::pressed, this, &DockPageTools::onWarningMemory);
    connect(warnBusses_, &QPushButton::pressed, this, &DockPageTools::onWarningStateModeBusses);
    connect(warnProtocols_, &QPushButton::pressed, this, &DockPageTools::onWarningStateModeProtocols);
    connect(warnTrigger_, &QPushButton::pressed, this, &DockPageTools::onWarningStateModeTrigger);

    scrollArea_->setContentsMargins(0, 0, 0, 0);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    // The scroll area owns the content from here on.
    scrollArea_->setWidget(content_);
    // The content follows the width of the viewport. With the vertical bar always present, that
    // width does not change when a section opens and the column becomes longer than the dock.
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBar(scrollBar_);
    // A control that takes the focus from another comes into view (Tab from
    // "Start Demo" onto the "Workspace" header scrolled away, as Tab inside
    // the column does). The least scroll keeps a clicked control under the
    // pointer; a window given its focus back keeps the column as it was.
    // The column watches as long as it lives.
    connect(qApp, &QApplication::focusChanged, content_,
            [content = content_, area = scrollArea_](QWidget* old, QWidget* now) {
                if (old != nullptr && now != nullptr && content->isAncestorOf(now))
                    area->ensureWidgetVisible(now, 0, 0);
            });

    // Each section: its controls in order, a stretch, then into the column.
    const auto addSection = [this](Vel_toolbox* box, QVBoxLayout* layout, const QList<QWidget*>& controls) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The order of the list is the order on the screen. Null entries are allowed, so that one
        // list can describe all trigger sections.
        for (QWidget* control : controls) {
            if (control)
                layout->addWidget(control);
        }
        // Spare height goes to the stretch, and the controls stay packed at the top of the
        // section.
        layout->addStretch(1);
        box->setContentLayout(layout);
        // Counted by the section's height at once, not from the event loop.
        showLaidOutWidgets(layout);
        contentLayout_->addWidget(box);
    };
    // The order of these calls is the order of the sections in the column. All device and trigger
    // sections are placed, one below the other; which of them can be seen is a matter of their
    // visibility and not of the layout.
    addSection(wsBox_, wsLayout_, {wsNew_, wsOpen_, wsSave_, wsSaveAs_, wsDuplicate_, wsSeparator_, wsExport_});
    addSection(ktBox_, ktLayout_, {ktMode_, ktTargetVoltage_, ktSamplingRate_, ktMemory_, ktInOut_, ktInfo_});
    addSection(rmBox_, rmLayout_, {rmSamples_, rmLogicLevel_, rmInputs_, rmInfo_});
    addSection(rmxBox_, rmxLayout_, {rmxSamples_, rmxLogicLevel_, rmxInputs_, rmxClock_, rmxInfo_});
    addSection(vt7Box_, vt7Layout_, {vt7Period_, vt7Threshold_, vt7Inputs_, vt7Clock_, vt7SamplingRate_, vt7Info_});
    addSection(pa2Box_, pa2Layout_, {pa2TargetVoltage_, pa2SamplingRate_, pa2Samples_, pa2Info_});
    addSection(rm5Box_, rm5Layout_,
               {rm5Samples_, rm5LogicLevel_, rm5Inputs_, rm5Clock_, rm5SamplingRate_, rm5Info_});
    addSection(pe6Box_, pe6Layout_, {pe6Samples_, pe6LogicLevel_, pe6SamplingRate_, pe6Info_});
    // One list names each control that a trigger section can have. For the single-trigger section
    // the entries for the probe set, slot B, the sequence, the separator and the trigger output
    // are null and leave no gap.
    for (DockTriggerSection* s : triggerSections()) {
        addSection(s->box, s->layout,
                   {s->mode, s->probeSet, s->editA, s->editB, s->sequence, s->center, s->position, s->separator,
                    s->trigOut, s->info});
    }
    addSection(protoBox_, protoLayout_, {decoderList_, protoAdd_});
    addSection(viewBox_, viewLayout_, {viewPacket_, viewSeparator1_, viewHex_, viewSeparator2_, viewRaw_});
    addSection(annBox_, annLayout_,
               {annAddBus_, annAddMarker_, annStandardMeasure_, annCustomMeasure_, annSeparator_, annShowHide_,
                annDeleteAll_});
    addSection(ovlBox_, ovlLayout_,
               {ovlDraw_, ovlEdit_, ovlGrid_, ovlUndo_, ovlRedo_, ovlSeparator_, ovlApply_, ovlDiscard_});
    addSection(sbBox_, sbLayout_, {builderList_, sbAdd_, sbSeparator_, sbClearSet_});
    addSection(pgBox_, pgLayout_, {ociList_, pgAdd_, pgGenerateOnTrigger_, pgExit_, pgResume_});
    // Has to come after addSection(), which runs showLaidOutWidgets() over the layout that holds
    // this button.
    annAddBus_->hide();

    // Keeps the sections at the top when they are shorter than the dock.
    contentLayout_->addStretch(1);
    contentLayout_->setSizeConstraint(QLayout::SetMaximumSize);
    // The sections run from edge to edge of the dock, as the page's other
    // layouts do, and the column is always exactly as wide as the viewport:
    // a row wider than the dock (a long text in a wide font) is cut at the
    // dock's edge instead of widening the column, which would push the
    // information boxes' wrapped text out of view and let the scroll area
    // shift every row sideways.
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    content_->setLayout(contentLayout_);
    // Ignored makes the width hint of the rows count for nothing, so the widest row cannot set the
    // width of the column.
    content_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);

    // These connections are made by looping over allSections(), so a new section gets them by
    // being added to that list.
    for (Vel_toolbox* box : allSections()) {
        connect(box, &Vel_toolbox::updateParent, this, &DockPageTools::onToolboxResize);
        connect(box, &Vel_toolbox::expandFinished, this, &DockPageTools::moveToSeeAllToolbox);
        // Only the user clicks a header; the page's own changes set it.
        connect(box->header(), &QAbstractButton::clicked, this, &DockPageTools::keepSectionStates);
    }
    // An information box lives in its section's content widget: a summary
    // that grows or shrinks re-fits the section around it.
    for (Vel_toolbox* box : allSections()) {
        // findChildren() searches at every depth and so finds the information boxes inside the
        // content widget of a section too. Sections without such a box simply make no connection
        // here.
        for (Vel_infobox* info : box->findChildren<Vel_infobox*>())
            connect(info, &Vel_infobox::sizeAdjusted, box, &Vel_toolbox::adjustSize);
    }
    connect(ovlBox_, &Vel_toolbox::toggled, this, &DockPageTools::onSignalEditorMenuToggle);
    connect(sbBox_, &Vel_toolbox::pressedWhileDisabled, this, &DockPageTools::autoUnlockSignalBuilder);
    connect(pgBox_, &Vel_toolbox::toggled, this, &DockPageTools::onOCIBuilderMenuToggle);

    // Device sections: lists, sliders and popups.
    connect(ktModeList_, &Vel_bubblelist::itemSelected, this, &DockPageTools::onModeChanged);
    connect(ktTargetVoltageList_, &Vel_bubblelist::itemSelected, this, &DockPageTools::onTargetVoltage);
    // A disabled button still reports a press, which gives the page the chance to answer it.
    connect(ktTargetVoltage_, &Vel_toolbutton::pressedWhileDisabled, this,
            &DockPageTools::onKTTargetVoltageWhileDisabled);
    connect(ktSamplingRateSlider_, &Vel_bubbleslider::valueApply, this, &DockPageTools::onSamplingRateApply);
    connect(rmSamplesSlider_, &Vel_bubbleslider_sample::valueApply, this, &DockPageTools::onRMsampleApply);
    connect(rmxSamplesSlider_, &Vel_bubbleslider_sample::valueApply, this, &DockPageTools::onRMxsampleApply);
    connect(rmxClockList_, &Vel_bubblelist::itemSelected, this, &DockPageTools::onRMxSamplingClockChanged);
    connect(vt7ClockList_, &Vel_bubblelist::itemSelected, this, &DockPageTools::onVT7SamplingClockChanged);
    // KT and PA2 share this slot although their lists differ: the second entry is 2.8 V in one and
    // 2.5 V in the other. A position in the list therefore means nothing without the family.
    connect(pa2TargetVoltageList_, &Vel_bubblelist::itemSelected, this, &DockPageTools::onTargetVoltage);
    connect(pa2SamplingRateList_, &Vel_bubblelist::itemSelected, this, &DockPageTools::onPA2SamplingRateApply);
    // The slot is shared with the RM3x section, whose list has the same choices in the same order.
    // A change to one of the two lists has to be made to the other as well.
    connect(rm5ClockList_, &Vel_bubblelist::itemSelected, this, &DockPageTools::onRMxSamplingClockChanged);

    // Trigger sections: mode, probe set, sequence and trig'out lists.
    for (DockTriggerSection* s : triggerSections())
        connect(s->modeList, &Vel_bubblelist::itemSelected, this, &DockPageTools::onTriggerModeChanged);
    // VT7G is the one section built with a probe set, so there is no loop over the sections here.
    connect(trigVT7G_.probeSetList, &Vel_bubblelist::itemSelected, this,
            &DockPageTools::onVT7TriggerProbeSourceChanged);
    // Each two-slot section has its own sequence slot. The single-trigger section has no sequence
    // list, and its pointer must not be used here.
    connect(trigRMx_.sequenceList, &Vel_bubblelist::itemSelected, this, &DockPageTools::onRMxTriggerSequenceChanged);
    connect(trigVT7G_.sequenceList, &Vel_bubblelist::itemSelected, this,
            &DockPageTools::onVT7TriggerSequenceChanged);
    connect(trigRM5x_.sequenceList, &Vel_bubblelist::itemSelected, this,
            &DockPageTools::onRM5xTriggerSequenceChanged);
    connect(trigPE6_.sequenceList, &Vel_bubblelist::itemSelected, this, &DockPageTools::onPE6TriggerSequenceChanged);
    // PE6 is absent from the trigger output connections, because it was built without that list.
    connect(trigRMx_.trigOutList, &Vel_bubblelist::itemSelected, this, &DockPageTools::onRMxTriggerOutChanged);
    connect(trigVT7G_.trigOutList, &Vel_bubblelist::itemSelected, this, &DockPageTools::onVT7TriggerOutChanged);
    connect(trigRM5x_.trigOutList, &Vel_bubblelist::itemSelected, this, &DockPageTools::onRM5xTriggerOutChanged);

    // The tool buttons of the page's own slots.
    connect(wsExport_, &QPushButton::pressed, this, &DockPageTools::onExport);
    // List bubbles open by themselves, but these buttons go through slots of the page, since the
    // popup of a device family may first have to be built.
    connect(ktMemory_, &QPushButton::pressed, this, &DockPageTools::onKTMemoryOrg);
    // The input buttons of five sections share this slot, which leaves it to the device type to
    // tell which popup is meant. PA2 and PE6 have no such button.
    connect(ktInOut_, &QPushButton::pressed, this, &DockPageTools::onConfigIO);
    connect(rmLogicLevel_, &QPushButton::pressed, this, &DockPageTools::onRMLogiclevel);
    connect(rmInputs_, &QPushButton::pressed, this, &DockPageTools::onConfigIO);
    connect(rmxLogicLevel_, &QPushButton::pressed, this, &DockPageTools::onRMxLogiclevel);
    connect(rmxInputs_, &QPushButton::pressed, this, &DockPageTools::onConfigIO);
    connect(vt7Period_, &QPushButton::pressed, this, &DockPageTools::onVT7GSample);
    connect(vt7Threshold_, &QPushButton::pressed, this, &DockPageTools::onVT7GThreshold);
    connect(vt7Inputs_, &QPushButton::pressed, this, &DockPageTools::onConfigIO);
    connect(vt7SamplingRate_, &QPushButton::pressed, this, &DockPageTools::onVT7GSamplingRate);
    connect(pa2Samples_, &QPushButton::pressed, this, &DockPageTools::onPA2Sample);
    connect(rm5Samples_, &QPushButton::pressed, this, &DockPageTools::onRM5xSample);
    connect(rm5LogicLevel_, &QPushButton::pressed, this, &DockPageTools::onRM5xLogiclevel);
    connect(rm5Inputs_, &QPushButton::pressed, this, &DockPageTools::onConfigIO);
    connect(rm5SamplingRate_, &QPushButton::pressed, this, &DockPageTools::onRM5xSamplingRate);
    connect(pe6Samples_, &QPushButton::pressed, this, &DockPageTools::onPE6Sample);
    connect(pe6LogicLevel_, &QPushButton::pressed, this, &DockPageTools::onPE6Logiclevel);
    connect(pe6SamplingRate_, &QPushButton::pressed, this, &DockPageTools::onPE6SamplingRate);
    // The single trigger has a slot of its own; the two-slot sections share one slot for A and one
    // for B.
    connect(trigSingle_.editA, &QPushButton::pressed, this, &DockPageTools::onTriggerBubble);
    for (DockTriggerSection* s : {&trigRMx_, &trigVT7G_, &trigRM5x_, &trigPE6_}) {
        connect(s->editA, &QPushButton::pressed, this, &DockPageTools::onTriggerABubble);
        connect(s->editB, &QPushButton::pressed, this, &DockPageTools::onTriggerBBubble);
    }
    connect(protoAdd_, &QPushButton::pressed, this, &DockPageTools::onDecoderAdd);
    connect(ovlGrid_, &QPushButton::pressed, this, &DockPageTools::onGenSetting);
    connect(ovlUndo_, &QPushButton::pressed, this, &DockPageTools::onGenUndo);
    connect(ovlRedo_, &QPushButton::pressed, this, &DockPageTools::onGenRedo);
    connect(ovlApply_, &QPushButton::pressed, this, &DockPageTools::onGenBuild);
    connect(ovlDiscard_, &QPushButton::pressed, this, &DockPageTools::onGenExit);
    connect(sbAdd_, &QPushButton::pressed, this, &DockPageTools::onScriptAdd);
    // Pressing the disabled button leads to the same slot as the memory warning, so the user gets
    // that answer instead of silence.
    connect(sbAdd_, &Vel_toolbutton::pressedWhileDisabled, this, &DockPageTools::onWarningMemory);
    connect(sbClearSet_, &QPushButton::pressed, this, &DockPageTools::onClearSetChannel);
    connect(pgAdd_, &QPushButton::pressed, this, &DockPageTools::onOCIBuilderAdd);
    connect(pgExit_, &QPushButton::pressed, this, [this] {
        // The exit comes first, so that the button states are worked out from the state after it.
        // Type 5 is the VT7G, the family whose pattern generator section is kept in the menu
        // state.
        onOCIBuilderExit();
        // The sections follow at once, as when the section is closed.
        if (deviceType() == 5)
            updateButtonStateVT7();
    });
    connect(pgResume_, &QPushButton::pressed, this, &DockPageTools::onOCIResume);

    // Centre boxes and position items (the editors connect to their
    // summaries as they are built).
    for (DockTriggerSection* s : triggerSections()) {
        // toggled is emitted for changes made by code as well. Code that only shows a workspace's
        // setting has to block the signal, or the slot writes the trigger set back and marks the
        // workspace as modified.
        connect(s->center, &QCheckBox::toggled, this, &DockPageTools::onCenterScreenOnTrigger);
        connect(s->position, &item_triggerposition::valueChanged, this,
                &DockPageTools::onTriggerSliderPositionChange);
    }

    // Views and the pattern generator's check box.
    connect(viewPacket_, &QPushButton::clicked, this, &DockPageTools::showHidePV);
    // clicked comes from the user and not from setChecked(), so the marks of the view buttons can
    // be brought in step with the views without opening or closing one.
    connect(viewHex_, &QPushButton::clicked, this, &DockPageTools::showHideHV);
    connect(viewRaw_, &QPushButton::clicked, this, &DockPageTools::showHideDV);
    connect(ovlDraw_, &QPushButton::released, this, &DockPageTools::onGenEdit);
    connect(ovlEdit_, &QPushButton::released, this, &DockPageTools::onGenMove);
    // As with the centre boxes, toggled also follows a change made by code.
    connect(pgGenerateOnTrigger_, &QCheckBox::toggled, this, &DockPageTools::onStartOCIOnTrigger);

    connect(exportWidget_, &ExportToCsvWidget::lockWSPainter, this, &DockPageTools::onLockedForExport);
    // Qt ends this connection itself when the page is destroyed. The destructor cuts only those
    // kept in wsConnections_, ahead of the destruction of the page's members.
    connect(Vel_single_new::instance(), &Vel_single_new::newMarkChanged, this, &DockPageTools::onNewMarkChanged);
}

VarnetWidget* DockPageTools::triggerEditor(DockTriggerSection& s, int slot)
{
    // Built when first opened, in the current theme and language: most are
    // never opened in a session, and each is a few hundred widgets that
    // every theme change would restyle.
    if (!s.editorA) {
        // editorA stands for the whole section: the editors of both slots are built on the first
        // request for either, so this block runs once for each section.
        const TriggerSummary summary = triggerSummaryOf(s);
        const auto build = [&](Vel_bubblebox* bubble) {
            // addPopup() has already connected the editor's onHide to its bubble; the connections
            // below come on top of that.
            auto* editor = addPopup<VarnetWidget>(bubble);
            connect(editor, &VarnetWidget::maintainThisBubbleShown, bubble, &Vel_bubblebox::setAllowHide);
            // The summary is a pointer to a member function, which lets one connect() serve all
            // sections while each refreshes its own information box.
            connect(editor, &VarnetWidget::onApplied, this, summary);
            // An editor built late has missed the binding of the workspace, so it is told now: no
            // previous workspace, and the current one as the new one, which may be null.
            editor->workspaceChanged(nullptr, workspace_);
            return editor;
        };
        s.editorA = build(s.bubbleA);
        if (s.bubbleB)
            s.editorB = build(s.bubbleB);
    }
    // Slot 0 is A and every other number is B. For the single-trigger section, which has no second
    // bubble, asking for B gives the untouched editorB pointer, so callers ask that section for
    // slot 0.
    return slot == 0 ? s.editorA : s.editorB;
}

// Sections are told apart by address, so the argument has to be one of the page's own members; a
// copy would end up at the single-trigger summary.
DockPageTools::TriggerSummary DockPageTools::triggerSummaryOf(const DockTriggerSection& s) const
{
    // The single-trigger section serves three families.
    if (&s == &trigRMx_)
        return &DockPageTools::updateRMxTrigInfo;
    if (&s == &trigVT7G_)
        return &DockPageTools::updateVT7GTrigInfo;
    if (&s == &trigRM5x_)
        return &DockPageTools::updateRM5xTrigInfo;
    if (&s == &trigPE6_)
        return &DockPageTools::updatePE6TrigInfo;
    return &DockPageTools::updateTrigInfo;
}

// Builds all popups of one family at once and does so a single time. Later calls return at the
// flag, so callers may ask before each opening without checking first.
void DockPageTools::buildFamilyPopups(int type)
{
    const int family = familyIndex(type);
    // The sign is tested first, because -1 must not be used as an index.
    if (family < 0 || familyBuilt_[family])
        return;
    // Set before the building starts, so a nested call for the same family finds nothing left to
    // do and cannot build a second set.
    familyBuilt_[family] = true;
    // Built in the current theme and language, like everything else here,
    // and bound to the current workspace; later bindings hand them theirs.
    const auto bound = [this](auto* popup) {
        popup->workspaceChanged(nullptr, workspace_);
        return popup;
    };
    // The cases are type numbers, not the shifted index: VT7G is case 5 here and position 3 in
    // familyBuilt_.
    switch (type) {
    case 3:
        ktMemoryWidget_ = bound(addPopup<DeviceMemoryWidget>(ktMemoryBubble_));
        // The popup reports a new memory layout by signal, and the page applies it. Popups without
        // a connection of this kind get only the one that closes their bubble.
        connect(ktMemoryWidget_, &DeviceMemoryWidget::onValueChanged, this, &DockPageTools::onKTMemoryApply);
        ktInOutWidget_ = bound(addPopup<KtInOutWidget>(ktInOutBubble_));
        // Belongs to the signal builder section but is built here, since storeMenuState() ties
        // that section to type 3 as well.
        sbClearSetWidget_ = bound(addPopup<ClearSetChannelWidget>(sbClearSetBubble_));
        break;
    case 4:
        rmxLogicLevelWidget_ = bound(addPopup<RmxLogicLevelWidget>(rmxLogicLevelBubble_));
        rmxInputWidget_ = bound(addPopup<RmxInputWidget>(rmxInputsBubble_));
        break;
    case 5:
        vt7PeriodWidget_ = bound(addPopup<VT7GCapturePeriodWidget>(vt7PeriodBubble_));
        // The signal is declared in the base class that the capture period popups share; only the
        // slot differs from family to family.
        connect(vt7PeriodWidget_, &CapturePeriodWidget::sampleApply, this, &DockPageTools::onVT7GsampleApply);
        vt7ThresholdWidget_ = bound(addPopup<Vt7GLogicLevelWidget>(vt7ThresholdBubble_));
        vt7InputWidget_ = bound(addPopup<Vt7GInputWidget>(vt7InputsBubble_));
        vt7SamplingRateWidget_ = bound(addPopup<VT7GSamplingRateWidget>(vt7SamplingRateBubble_));
        // A second receiver for onHide, beside the bubble itself: closing the popup refreshes the
        // information box, whether or not a rate was changed.
        connect(vt7SamplingRateWidget_, &DevicePopup::onHide, this, &DockPageTools::updateVT7GInfo);
        break;
    case 6:
        pa2PeriodWidget_ = bound(addPopup<PA2CapturePeriodWidget>(pa2SamplesBubble_));
        connect(pa2PeriodWidget_, &CapturePeriodWidget::sampleApply, this, &DockPageTools::onPA2sampleApply);
        break;
    case 7:
        rm5PeriodWidget_ = bound(addPopup<RM5xCapturePeriodWidget>(rm5SamplesBubble_));
        connect(rm5PeriodWidget_, &CapturePeriodWidget::sampleApply, this, &DockPageTools::onRM5xsampleApply);
        rm5LogicLevelWidget_ = bound(addPopup<Rm5xLogicLevelWidget>(rm5LogicLevelBubble_));
        rm5InputWidget_ = bound(addPopup<Rm5xInputWidget>(rm5InputsBubble_));
        rm5SamplingRateWidget_ = bound(addPopup<RM5xSamplingRateWidget>(rm5SamplingRateBubble_));
        // Same pattern as for VT7G: the summary is renewed each time the sampling rate popup
        // closes.
        connect(rm5SamplingRateWidget_, &DevicePopup::onHide, this, &DockPageTools::updateRM5xInfo);
        break;
    case 8:
        pe6PeriodWidget_ = bound(addPopup<PE6CapturePeriodWidget>(pe6SamplesBubble_));
        connect(pe6PeriodWidget_, &CapturePeriodWidget::sampleApply, this, &DockPageTools::onPE6sampleApply);
        pe6LogicLevelWidget_ = bound(addPopup<PE6LogicLevelWidget>(pe6LogicLevelBubble_));
        pe6SamplingRateWidget_ = bound(addPopup<PE6SamplingRateWidget>(pe6SamplingRateBubble_));
        connect(pe6SamplingRateWidget_, &DevicePopup::onHide, this, &DockPageTools::updatePE6Info);
        break;
    default:
        break;
    }
}

// Runs at the end of the constructor and again on each change of language, so it may only set
// texts and names and must not create or connect anything. The log names are set beside the texts
// but are never translated, which keeps the click log the same in every language.
void DockPageTools::retranslate()
{
    const auto setWarning = [](Vel_warningbutton* button, const QString& text, const char* logName) {
        button->setText(text);
        button->setLogName(QString::fromLatin1(logName));
    };
    setWarning(warnTimings_, tr("Timings incoherence"), "Mainwindow/Dock/Warning_BadSR");
    setWarning(warnMemory_, tr("Memory incoherence"), "Mainwindow/Dock/Warning_BadMemory");
    setWarning(warnBusses_, tr("Incompatible busses"), "Mainwindow/Dock/Warning_BadBusses");
    setWarning(warnProtocols_, tr("Incompatible protocoles"), "Mainwindow/Dock/Warning_BadProtocoles");
    setWarning(warnTrigger_, tr("Incompatible trigger"), "Mainwindow/Dock/Warning_BadTrigger");

    const auto section = [](Vel_toolbox* box, const QString& title, const QString& logName) {
        box->setTitle(title);
        box->setLogName(logName);
    };
    const auto button = [](Vel_toolbutton* b, const QString& text, const QString& logName) {
        b->setText(text);
        b->setLogName(logName);
    };
    // Common start of the log names: with "Workspace/New" it gives
    // "Mainwindow/Dock/Workspace/New". The part in the middle names the section, so that buttons
    // with equal labels, such as the sampling clocks, can be told apart in the log.
    const QString dock = QStringLiteral("Mainwindow/Dock/");

    section(wsBox_, tr("Workspace"), dock + QStringLiteral("Workspace"));
    button(wsNew_, tr("New"), dock + QStringLiteral("Workspace/New"));
    button(wsOpen_, tr("Open"), dock + QStringLiteral("Workspace/Open"));
    button(wsSave_, tr("Save"), dock + QStringLiteral("Workspace/Save"));
    button(wsSaveAs_, tr("Save as"), dock + QStringLiteral("Workspace/Save_as"));
    button(wsDuplicate_, tr("Duplicate workspace"), dock + QStringLiteral("Workspace/Duplicate"));
    button(wsExport_, tr("Export as CSV"), dock + QStringLiteral("Workspace/Export_as_CSV"));

    section(ktBox_, tr("Device"), dock + QStringLiteral("Device_KT"));
    button(ktMode_, tr("Mode:"), dock + QStringLiteral("Device_KT/Mode"));
    button(ktTargetVoltage_, tr("Target voltage:"), dock + QStringLiteral("Device_KT/Target_Voltage"));
    button(ktSamplingRate_, tr("Sampling rate:"), dock + QStringLiteral("Device_KT/Samplig_Rate"));
    button(ktMemory_, tr("Memory configuration"), dock + QStringLiteral("Device_KT/Memory_Organisation"));
    button(ktInOut_, tr("Configure in/out"), dock + QStringLiteral("Device_KT/Config_IO"));
    // Bubble texts are not reached by the helpers above and are set one by one.
    ktTargetVoltageInfo_->setText(tr("This capability is only available for devices KT2, KT3 and KT4."));

    section(rmBox_, tr("Device"), dock + QStringLiteral("Device_MirRow"));
    button(rmSamples_, tr("Number of samples"), dock + QStringLiteral("Device_MirRow/Nbr_Samples"));
    button(rmLogicLevel_, tr("Logic level"), dock + QStringLiteral("Device_MirRow/Logic_level"));
    button(rmInputs_, tr("Configure inputs"), dock + QStringLiteral("Device_MirRow/Config_Inputs"));

    section(rmxBox_, tr("Device"), dock + QStringLiteral("Device_RM3x"));
    button(rmxSamples_, tr("Number of samples"), dock + QStringLiteral("Device_RM3x/Nbr_Samples"));
    button(rmxLogicLevel_, tr("Logic level"), dock + QStringLiteral("Device_RM3x/Logic_level"));
    button(rmxInputs_, tr("Configure inputs"), dock + QStringLiteral("Device_RM3x/Config_Inputs"));
    button(rmxClock_, tr("Sampling clock"), dock + QStringLiteral("Device_RM3x/Sampling_Clock"));

    section(vt7Box_, tr("Device"), dock + QStringLiteral("Device_VT7G"));
    button(vt7Period_, tr("Capture period"), dock + QStringLiteral("Device_VT7G/Nbr_Samples"));
    button(vt7Threshold_, tr("Input threshold"), dock + QStringLiteral("Device_VT7G/Input_Threshold"));
    button(vt7Inputs_, tr("Configure inputs"), dock + QStringLiteral("Device_VT7G/Config_Inputs"));
    button(vt7Clock_, tr("Sampling clock"), dock + QStringLiteral("Device_VT7G/Sampling_Clock"));
    button(vt7SamplingRate_, tr("Sampling rate"), dock + QStringLiteral("Device_VT7G/Samplig_Rate"));

    section(pa2Box_, tr("Device"), dock + QStringLiteral("Device_PA2"));
    button(pa2TargetVoltage_, tr("Target voltage:"), dock + QStringLiteral("Device_PA2/TargetVoltage"));
    button(pa2SamplingRate_, tr("Sampling rate:"), dock + QStringLiteral("Sampling_rate"));
    button(pa2Samples_, tr("Number of samples"), dock + QStringLiteral("Nbr_sample"));

    section(rm5Box_, tr("Device"), dock + QStringLiteral("Device_RM5x"));
    button(rm5Samples_, tr("Number of samples"), dock + QStringLiteral("Device_RM5x/Nbr_Samples"));
    button(rm5LogicLevel_, tr("Logic level"), dock + QStringLiteral("Device_RM5x/Logic_level"));
    button(rm5Inputs_, tr("Configure inputs"), dock + QStringLiteral("Device_RM5x/Config_Inputs"));
    button(rm5Clock_, tr("Sampling clock"), dock + QStringLiteral("Device_RM5x/Sampling_Clock"));
    button(rm5SamplingRate_, tr("Sampling rate"), dock + QStringLiteral("Device_RM5x/Sampling_rate"));

    section(pe6Box_, tr("Device"), dock + QStringLiteral("Device_PE6"));
    button(pe6Samples_, tr("Number of samples"), dock + QStringLiteral("Device_PE6/Nbr_Samples"));
    button(pe6LogicLevel_, tr("Logic level"), dock + QStringLiteral("Device_PE6/Logic_level"));
    button(pe6SamplingRate_, tr("Sampling rate"), dock + QStringLiteral("Device_PE6/Sampling_rate"));

    // Trigger sections; the mode buttons keep their constructed label.
    section(trigSingle_.box, tr("Trigger"), dock + QStringLiteral("Trigger"));
    // This section has one slot, so its label and log name carry no letter, and it cannot go
    // through twoSlotTexts() below, which needs editB and sequence.
    button(trigSingle_.editA, tr("Edit trigger"), dock + QStringLiteral("Trigger/Edit_Trigger"));
    trigSingle_.center->setText(tr("Center on trigger"));
    trigSingle_.center->setLogName(dock + QStringLiteral("Trigger/Check_Center_on_Screen"));
    trigSingle_.position->setText(tr("Position"));
    const auto twoSlotTexts = [&](DockTriggerSection& s, const QString& word) {
        // The word serves twice, as the name of the section and as the start of the names inside
        // it: "TriggerRMx" gives "Mainwindow/Dock/TriggerRMx/Edit_Trigger_A".
        const QString base = dock + word + QLatin1Char('/');
        section(s.box, tr("Trigger"), dock + word);
        // The probe set and the trigger output are optional even among the two-slot sections, so
        // these two are tested before use.
        if (s.probeSet)
            s.probeSet->setText(tr("Porbe set:"));
        button(s.editA, tr("Edit trigger A"), base + QStringLiteral("Edit_Trigger_A"));
        button(s.editB, tr("Edit trigger B"), base + QStringLiteral("Edit_Trigger_B"));
        button(s.sequence, tr("Sequence"), base + QStringLiteral("Sequence"));
        s.center->setText(tr("Center on trigger"));
        s.center->setLogName(base + QStringLiteral("Check_Center_on_Screen"));
        s.position->setText(tr("Position"));
        if (s.trigOut)
            button(s.trigOut, tr("Trig'out: "), base + QStringLiteral("Trig'out"));
    };
    twoSlotTexts(trigRMx_, QStringLiteral("TriggerRMx"));
    twoSlotTexts(trigVT7G_, QStringLiteral("TriggerVT7G"));
    twoSlotTexts(trigRM5x_, QStringLiteral("TriggerRM5x"));
    twoSlotTexts(trigPE6_, QStringLiteral("TriggerPE6"));

    section(protoBox_, tr("Protocols"), dock + QStringLiteral("Protocols"));
    button(protoAdd_, tr("Add new"), dock + QStringLiteral("Protocols/Add"));

    section(viewBox_, tr("Views"), dock + QStringLiteral("View"));
    // The view buttons are of the checkable kind and get their texts and names directly instead of
    // through the helper.
    viewPacket_->setText(tr("PacketView"));
    viewHex_->setText(tr("HexView"));
    viewRaw_->setText(tr("RawView"));
    viewPacket_->setLogName(dock + QStringLiteral("View/PacketView"));
    viewHex_->setLogName(dock + QStringLiteral("View/HexView"));
    viewRaw_->setLogName(dock + QStringLiteral("View/RawView"));

    section(annBox_, tr("Annotate"), dock + QStringLiteral("Annotate"));
    button(annAddBus_, tr("Add bus"), dock + QStringLiteral("Annotate/Add_Bus"));
    button(annAddMarker_, tr("Add marker"), dock + QStringLiteral("Annotate/Add_marker"));
    button(annStandardMeasure_, tr("Standard measure"), dock + QStringLiteral("Annotate/Add_Standard_Measure"));
    button(annCustomMeasure_, tr("Custom measure"), dock + QStringLiteral("Annotate/Add_Custom_Measure"));
    annShowHide_->setText(tr("Show/Hide annotation"));
    annShowHide_->setLogName(dock + QStringLiteral("Annotate/Show_Hide_annotations"));
    button(annDeleteAll_, tr("Delete all annotation"), dock + QStringLiteral("Annotate/Delete_all_annotations"));

    section(ovlBox_, tr("Signal overlay"), dock + QStringLiteral("Overlay"));
    ovlDraw_->setText(tr("Draw overlay"));
    ovlEdit_->setText(tr("Edit overlay"));
    ovlDraw_->setLogName(dock + QStringLiteral("Overlay/Draw_Action"));
    ovlEdit_->setLogName(dock + QStringLiteral("Overlay/Move_Action"));
    button(ovlGrid_, tr("Grid settings"), dock + QStringLiteral("Overlay/Settings"));
    button(ovlUndo_, tr("Undo"), dock + QStringLiteral("Overlay/Undo"));
    button(ovlRedo_, tr("Redo"), dock + QStringLiteral("Overlay/Redo"));
    button(ovlApply_, tr("Apply overlay"), dock + QStringLiteral("Overlay/Apply"));
    button(ovlDiscard_, tr("Discard overlay"), dock + QStringLiteral("Overlay/Exit"));

    section(sbBox_, tr("Signal builder"), dock + QStringLiteral("Signal_Builder"));
    button(sbAdd_, tr("Add builder"), dock + QStringLiteral("Signal_Builder/Add_script"));
    button(sbClearSet_, tr("Clear/set a channel"), dock + QStringLiteral("Signal_Builder/Clear_set_channel"));

    section(pgBox_, tr("Pattern generator"), dock + QStringLiteral("OCI_Builder"));
    button(pgAdd_, tr("Add script"), dock + QStringLiteral("OCI_Builder/Add_ocibuilder"));
    pgGenerateOnTrigger_->setText(tr("Generate on trigger"));
    pgGenerateOnTrigger_->setLogName(dock + QStringLiteral("OCI_Builder/Start_OCI_on_Trigger"));
    button(pgExit_, tr("Exit Pattern generator"), dock + QStringLiteral("OCI_Builder/Exit_ocibuilder"));
}

void DockPageTools::changeEvent(QEvent* e)
{
    // Qt delivers this event when a translator is installed or removed. The sections' texts were
    // fixed when they were set, so tr() has to be called again for each of them.
    if (e->type() == QEvent::LanguageChange)
        retranslate();
    // Enabled, font, palette and style changes still reach the base class.
    QWidget::changeEvent(e);
}

// Lists the sections in their order in the column. buildPanel() loops over this list for the
// content style and the common connections, so a section left out of it would not scroll into view
// when opened, nor have its clicks stored.
QList<Vel_toolbox*> DockPageTools::allSections() const
{
    return {wsBox_,         ktBox_,         rmBox_,          rmxBox_,         vt7Box_,      pa2Box_, rm5Box_,
            pe6Box_,        trigSingle_.box, trigRMx_.box,   trigVT7G_.box,   trigRM5x_.box, trigPE6_.box,
            protoBox_,      viewBox_,       annBox_,         ovlBox_,         sbBox_,       pgBox_};
}

// KT stands first here although its type is 3 and Mirrow's is 2. The position in this list is
// therefore not the family index; deviceSectionOf() is the way from a type to its section.
QList<Vel_toolbox*> DockPageTools::deviceSections() const
{
    return {ktBox_, rmBox_, rmxBox_, vt7Box_, pa2Box_, rm5Box_, pe6Box_};
}

// Hands out pointers to the page's members, which are valid as long as the page and let the caller
// change the sections.
QList<DockTriggerSection*> DockPageTools::triggerSections()
{
    return {&trigSingle_, &trigRMx_, &trigVT7G_, &trigRM5x_, &trigPE6_};
}

// Gives null for a type without a section, including the 0 that stands for no workspace, so
// callers have to test the result.
Vel_toolbox* DockPageTools::deviceSectionOf(int type) const
{
    switch (type) {
    case 2: return rmBox_;
    case 3: return ktBox_;
    case 4: return rmxBox_;
    case 5: return vt7Box_;
    case 6: return pa2Box_;
    case 7: return rm5Box_;
    case 8: return pe6Box_;
    default: return nullptr;
    }
}

// Three families share one trigger section, so the way back from a section to a type is not
// unique. Type 6, for example, has pa2Box_ as its device section but trigSingle_ for its trigger.
// Unknown types give null, as in deviceSectionOf().
DockTriggerSection* DockPageTools::triggerSectionOf(int type)
{
    switch (type) {
    case 2:
    case 3:
    case 6: return &trigSingle_;
    case 4: return &trigRMx_;
    case 5: return &trigVT7G_;
    case 7: return &trigRM5x_;
    case 8: return &trigPE6_;
    default: return nullptr;
    }
}

int DockPageTools::deviceType() const
{
    // Zero matches no family in the lookups by type, so callers need no separate test for a
    // missing workspace.
    if (!workspace_)
        return 0;
    return static_cast<int>(workspace_->get_device()->get_type());
}

void DockPageTools::markModified()
{
    // Without a workspace there is nothing to mark, and the call does nothing.
    if (workspace_)
        workspace_->set_modified(true);
}

void DockPageTools::setExpandedQuietly(Vel_toolbox* box, bool expanded)
{
    // Slots connected directly to the box run inside setChecked(), so they find quiet_ above zero
    // and can tell the page's own change from the user's. It is a counter and not a flag, so that
    // a quiet change made within another does not end the outer one early.
    ++quiet_;
    box->setChecked(expanded);
    --quiet_;
}

void DockPageTools::setEnabledQuietly(Vel_toolbox* box, bool enabled)
{
    // The same bracket as for expanding: whatever the change of the enabled state sets off runs
    // while quiet_ is above zero.
    ++quiet_;
    box->setEnabled(enabled);
    --quiet_;
}

// Leaves the section open or closed as it was, unlike hideSection(), which also closes it.
void DockPageTools::setSectionState(Vel_toolbox* box, bool visible, bool enabled)
{
    box->setVisible(visible);
    setEnabledQuietly(box, enabled);
}

// The section is disabled and closed before it is hidden, so it does not come back open when
// setSectionState() shows it again; whoever wants it open has to expand it afterwards.
void DockPageTools::hideSection(Vel_toolbox* box)
{
    setEnabledQuietly(box, false);
    setExpandedQuietly(box, false);
    box->setVisible(false);
}

void DockPageTools::moveToSeeAllToolbox(Vel_toolbox* box)
{
    if (!box)
        return;
    // An information box measured while its section was collapsed fits its
    // text again at its shown width: the section takes the new height.
    box->adjustSize();
    // A hidden section has no useful place in the column, and scrolling to it would only move the
    // view. The margins of zero ask for the least scrolling that brings the section into view.
    if (box->isVisible())
        scrollArea_->ensureWidgetVisible(box, 0, 0);
}

void DockPageTools::onCenterScreenOnTrigger(bool checked)
{
    if (!workspace_)
        return;
    Workspace_device* device = workspace_->get_device();
    // The set is read, changed in one field and written back whole, so the rest of the trigger
    // survives. The centre flag is kept in set 0, also for the families with two slots.
    TriggerSet set = device->get_trigger_set(0);
    set.center_on_trigger = checked;
    device->set_trigger_set(set, 0);
    markModified();
}

void DockPageTools::keepSectionStates()
{
    // A run or a file job closes the sections: what the workspace keeps
    // then was stored before.
    if (workspace_ && !menuLocked_ && !fileJobHeld_)
        workspace_->change_display([this] { storeMenuState(workspace_); });
}

// Works on the workspace it is given and takes the device type from that one, not from
// deviceType(). The open states are read from the controls, so it has to run before the sections
// are changed for another workspace.
void DockPageTools::storeMenuState(Workspace* ws)
{
    ws_menu_state_t state;
    // Cleared first, because only some of the entries are written below: more_flags stays false
    // throughout, and flags[1], flags[4] and flags[7] stay false for a type without such a
    // section.
    state.flags.fill(false);
    state.more_flags.fill(false);
    // Each position in flags has a fixed meaning, and code that reads the state has to use the
    // same numbers. The sections that do not depend on the device come first.
    state.flags[0] = wsBox_->isChecked();
    state.flags[2] = viewBox_->isChecked();
    state.flags[3] = annBox_->isChecked();
    state.flags[5] = protoBox_->isChecked();
    state.flags[6] = ovlBox_->isChecked();
    // Without a family, no trigger position is kept.
    state.index = 0;
    // The type picks the remaining sections. For type 5, flags[1] comes from vt7Box_, flags[4] and
    // the index from the VT7G trigger section, and flags[7] from the pattern generator.
    const int type = static_cast<int>(ws->get_device()->get_type());
    if (Vel_toolbox* device = deviceSectionOf(type))
        state.flags[1] = device->isChecked();
    if (DockTriggerSection* trigger = triggerSectionOf(type)) {
        state.flags[4] = trigger->box->isChecked();
        // The index carries the value of the trigger position item, not the number of a section.
        state.index = trigger->position->value();
    }
    // One flag serves two sections: the signal builder for type 3 and the pattern generator for
    // type 5. A reader therefore needs the device type to know which of them the flag opens.
    if (type == 3)
        state.flags[7] = sbBox_->isChecked();
    else if (type == 5)
        state.flags[7] = pgBox_->isChecked();
    // Handed over in one call once it is complete, so the workspace never holds a half-filled
    // state.
    ws->get_ui()->set_menu_state(state);
}
