#include "highlevel/mainwindow/dock/dock_page_tools.h"

#include "features/scripting/base.h"
#include "features/scripting/decoder/decoder.h"
#include "global/textformat/textformat.h"
#include "highlevel/mainwindow/dock/item_triggerposition.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/pe6/config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"
#include "vel_widgets/bubbles/vel_bubblelist.h"
#include "vel_widgets/bubbles/vel_bubbleslider.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/controls/vel_warningbutton.h"

#include <QSignalBlocker>

#include <array>

// The device settings the page's own lists and sliders change, the family
// summaries and the incoherence warnings.

namespace {

// The share of the capture before the trigger.
double preTriggerShare(double depth, double post)
{
    return depth > 0 ? (depth - post) / depth : 0.5;
}

} // namespace

// Device summaries. Each writes its family's capture and sampling texts,
// shows them and puts the trigger position back from the configuration.

void DockPageTools::updateRMInfo() {}

void DockPageTools::updateKTInfo()
{
    if (deviceType() != 3)
        return;
    const kt::config cfg = workspace_->get_device()->get_kt_config();
    const double period = cfg.clk ? 1.0 / cfg.clk : 0.0;
    ktCaptureText_ = TextFormat::timeToString(static_cast<double>(cfg.cap_depth) * period);
    ktGeneratorText_ = TextFormat::timeToString(static_cast<double>(cfg.gen_depth) * period);
    ktResolutionText_ = TextFormat::timeToString(period);
    ktInfo_->setText(tr("Total capture time: %1\nTotal generator time: %2\nResolution: %3")
                         .arg(ktCaptureText_, ktGeneratorText_, ktResolutionText_));
    {
        const QSignalBlocker blocker(ktSamplingRateSlider_);
        ktSamplingRateSlider_->setCurrentValue(static_cast<int>(cfg.clk));
    }
    restoreTriggerControls(trigSingle_, preTriggerShare(static_cast<double>(cfg.cap_depth),
                                                        static_cast<double>(cfg.post_trig_depth)));
    updateTrigInfo();
}

namespace {

struct family_summary
{
    QString sampling;
    QString capture;
    QString resolution;
};

family_summary summaryOf(Workspace_device* device, double samples)
{
    const double period = device->get_sampling_period();
    family_summary s;
    s.sampling = period > 0 ? TextFormat::formatFrequency(1.0 / period, 3) : QString();
    s.resolution = TextFormat::timeToString(period);
    s.capture = TextFormat::timeToString(samples * period);
    return s;
}

} // namespace

void DockPageTools::updateRMxInfo()
{
    if (deviceType() != 4)
        return;
    Workspace_device* device = workspace_->get_device();
    const rm3::config cfg = device->get_rm3x_config();
    const family_summary s = summaryOf(device, static_cast<double>(cfg.samples));
    rmxSamplingText_ = cfg.ext_clock ? tr("External clock") : s.sampling;
    rmxCaptureText_ = s.capture;
    rmxResolutionText_ = s.resolution;
    rmxInfo_->setText(tr("Sampling rate: %1\nResolution: %2\nTotal capture time: %3")
                          .arg(rmxSamplingText_, rmxResolutionText_, rmxCaptureText_));
    rmxClockList_->setCurrentIndex(cfg.ext_clock ? (cfg.ext_clock_edge == 0 ? 1 : cfg.ext_clock_edge == 1 ? 2 : 3) : 0);
    trigRMx_.trigOutList->setCurrentIndex(cfg.trig_out_level ? 1 : 0);
    restoreTriggerControls(trigRMx_, preTriggerShare(static_cast<double>(cfg.samples),
                                                     static_cast<double>(cfg.post_trig_samples)));
    updateRMxTrigInfo();
}

void DockPageTools::updateVT7GInfo()
{
    if (deviceType() != 5)
        return;
    Workspace_device* device = workspace_->get_device();
    const vt7g::config cfg = device->get_vt7g_config();
    const family_summary s = summaryOf(device, static_cast<double>(cfg.total_samples));
    vt7SamplingText_ = s.sampling;
    vt7CaptureText_ = s.capture;
    vt7ResolutionText_ = s.resolution;
    vt7Info_->setText(tr("Sampling rate: %1\nResolution: %2\nTotal capture time: %3")
                          .arg(vt7SamplingText_, vt7ResolutionText_, vt7CaptureText_));
    trigVT7G_.trigOutList->setCurrentIndex(cfg.global_trigger.trig_out_polarity ? 1 : 0);
    restoreTriggerControls(trigVT7G_, preTriggerShare(static_cast<double>(cfg.total_samples),
                                                      static_cast<double>(cfg.post_trig_samples)));
    updateVT7GTrigInfo();
}

void DockPageTools::updatePA2Info()
{
    if (deviceType() != 6)
        return;
    Workspace_device* device = workspace_->get_device();
    const pa2::config cfg = device->get_pa2_config();
    const family_summary s = summaryOf(device, static_cast<double>(cfg.total_samples));
    pa2SamplingText_ = s.sampling;
    pa2CaptureText_ = s.capture;
    pa2ResolutionText_ = s.resolution;
    pa2Info_->setText(tr("Sampling rate: %1\nResolution: %2\nTotal capture time: %3")
                          .arg(pa2SamplingText_, pa2ResolutionText_, pa2CaptureText_));
    restoreTriggerControls(trigSingle_, preTriggerShare(static_cast<double>(cfg.total_samples),
                                                        static_cast<double>(cfg.post_trigger_samples)));
    updateTrigInfo();
}

void DockPageTools::updateRM5xInfo()
{
    if (deviceType() != 7)
        return;
    Workspace_device* device = workspace_->get_device();
    const rm5::config_t cfg = device->get_rm5x_config();
    const family_summary s = summaryOf(device, static_cast<double>(cfg.samples));
    rm5SamplingText_ = cfg.ext_clock ? tr("External clock") : s.sampling;
    rm5CaptureText_ = s.capture;
    rm5ResolutionText_ = s.resolution;
    rm5Info_->setText(tr("Sampling rate: %1\nResolution: %2\nTotal capture time: %3")
                          .arg(rm5SamplingText_, rm5ResolutionText_, rm5CaptureText_));
    trigRM5x_.trigOutList->setCurrentIndex(cfg.trig_out_level ? 1 : 0);
    restoreTriggerControls(trigRM5x_, preTriggerShare(static_cast<double>(cfg.samples),
                                                      static_cast<double>(cfg.post_trig_samples)));
    updateRM5xTrigInfo();
}

void DockPageTools::updatePE6Info()
{
    if (deviceType() != 8)
        return;
    Workspace_device* device = workspace_->get_device();
    const pe6::config_t cfg = device->get_pe6_config();
    const family_summary s = summaryOf(device, static_cast<double>(cfg.samples));
    pe6SamplingText_ = s.sampling;
    pe6CaptureText_ = s.capture;
    pe6ResolutionText_ = s.resolution;
    pe6Info_->setText(tr("Sampling rate: %1\nResolution: %2\nTotal capture time: %3")
                          .arg(pe6SamplingText_, pe6ResolutionText_, pe6CaptureText_));
    restoreTriggerControls(trigPE6_, preTriggerShare(static_cast<double>(cfg.samples),
                                                     static_cast<double>(cfg.post_trig_samples)));
    updatePE6TrigInfo();
}

// Settings of the page's own lists and sliders.

void DockPageTools::onModeChanged(int index)
{
    if (deviceType() != 3 || index < 0 || index > 2)
        return;
    static const std::array<kt::opmode, 3> modes = {kt::opmode::capture, kt::opmode::gen, kt::opmode::mixed};
    Workspace_device* device = workspace_->get_device();
    kt::config cfg = device->get_kt_config();
    const kt::opmode from = cfg.mode;
    cfg.mode = modes[static_cast<std::size_t>(index)];
    device->set_kt_config(cfg);
    markModified();
    onModeChangedKT(from, cfg.mode);
    updateButtonStateKT();
}

void DockPageTools::onModeChangedKT(kt::opmode, kt::opmode) {}

void DockPageTools::onTargetVoltage(int index)
{
    const int type = deviceType();
    if (type == 3) {
        static const std::array<double, 5> volts = {1.8, 2.8, 3.3, 3.6, 5.0};
        if (index < 0 || index >= static_cast<int>(volts.size()))
            return;
        Workspace_device* device = workspace_->get_device();
        kt::config cfg = device->get_kt_config();
        cfg.target_voltage = volts[static_cast<std::size_t>(index)];
        device->set_kt_config(cfg);
        markModified();
    } else if (type == 6) {
        static const std::array<std::uint16_t, 3> millivolts = {1800, 2500, 3300};
        if (index < 0 || index >= static_cast<int>(millivolts.size()))
            return;
        Workspace_device* device = workspace_->get_device();
        pa2::config cfg = device->get_pa2_config();
        cfg.target_voltage = millivolts[static_cast<std::size_t>(index)];
        device->set_pa2_config(cfg);
        markModified();
    }
}

void DockPageTools::onSamplingRateApply(int value)
{
    if (deviceType() != 3 || value <= 0)
        return;
    Workspace_device* device = workspace_->get_device();
    kt::config cfg = device->get_kt_config();
    cfg.clk = static_cast<std::uint32_t>(value);
    device->set_kt_config(cfg);
    markModified();
    updateKTInfo();
}

void DockPageTools::onRMxsampleApply(qlonglong value)
{
    if (deviceType() != 4 || value <= 0)
        return;
    Workspace_device* device = workspace_->get_device();
    rm3::config cfg = device->get_rm3x_config();
    cfg.samples = static_cast<std::uint64_t>(value);
    device->set_rm3x_config(cfg);
    // The post-trigger depth follows the new depth at the same position.
    onTriggerRatioChanged(trigRMx_.position->value() * 10.0 / 100.0);
    updateRMxInfo();
}

void DockPageTools::onVT7GsampleApply()
{
    updateVT7GInfo();
}

void DockPageTools::onRM5xsampleApply()
{
    updateRM5xInfo();
}

void DockPageTools::onPA2sampleApply()
{
    updatePA2Info();
}

void DockPageTools::onPE6sampleApply()
{
    updatePE6Info();
}

void DockPageTools::onPA2SamplingRateApply(int index)
{
    static const std::array<std::uint32_t, 4> rates = {25000000, 10000000, 5000000, 1000000};
    if (deviceType() != 6 || index < 0 || index >= static_cast<int>(rates.size()))
        return;
    Workspace_device* device = workspace_->get_device();
    pa2::config cfg = device->get_pa2_config();
    cfg.sampling_rate = rates[static_cast<std::size_t>(index)];
    device->set_pa2_config(cfg);
    markModified();
    updatePA2Info();
}

void DockPageTools::onRMxSamplingClockChanged(int index)
{
    if (index < 0 || index > 3)
        return;
    const int type = deviceType();
    if (type == 4) {
        Workspace_device* device = workspace_->get_device();
        rm3::config cfg = device->get_rm3x_config();
        cfg.ext_clock = index > 0;
        if (index > 0)
            cfg.ext_clock_edge = static_cast<std::uint8_t>(index - 1);
        device->set_rm3x_config(cfg);
        markModified();
        updateRMxInfo();
    } else if (type == 7) {
        Workspace_device* device = workspace_->get_device();
        rm5::config_t cfg = device->get_rm5x_config();
        cfg.ext_clock = static_cast<std::uint32_t>(index);
        device->set_rm5x_config(cfg);
        markModified();
        updateRM5xInfo();
    }
}

void DockPageTools::onVT7SamplingClockChanged(int index)
{
    if (deviceType() != 5 || index < 0 || index > 6)
        return;
    Workspace_device* device = workspace_->get_device();
    vt7g::config cfg = device->get_vt7g_config();
    static const std::array<vt7g::state_clk_mode_t, 3> edges = {
        vt7g::state_clk_mode_t::falling, vt7g::state_clk_mode_t::rising, vt7g::state_clk_mode_t::dual_edge};
    for (vt7g::group_t& group : cfg.groups) {
        if (index == 0) {
            group.state_clk_mode = vt7g::state_clk_mode_t::internal;
            continue;
        }
        group.state_clk_mode = edges[static_cast<std::size_t>((index - 1) % 3)];
        group.state_clk_source = index <= 3 ? vt7g::state_clk_source_t::ch9 : vt7g::state_clk_source_t::ch18;
    }
    device->set_vt7g_config(cfg);
    markModified();
    updateVT7GInfo();
}

void DockPageTools::onRMxTriggerOutChanged(int index)
{
    if (deviceType() != 4 || index < 0 || index > 1)
        return;
    Workspace_device* device = workspace_->get_device();
    rm3::config cfg = device->get_rm3x_config();
    cfg.trig_out_level = static_cast<std::uint8_t>(index);
    device->set_rm3x_config(cfg);
    markModified();
    updateRMxTrigInfo();
}

void DockPageTools::onRM5xTriggerOutChanged(int index)
{
    if (deviceType() != 7 || index < 0 || index > 1)
        return;
    Workspace_device* device = workspace_->get_device();
    rm5::config_t cfg = device->get_rm5x_config();
    cfg.trig_out_level = static_cast<std::uint8_t>(index);
    device->set_rm5x_config(cfg);
    markModified();
    updateRM5xTrigInfo();
}

void DockPageTools::onVT7TriggerOutChanged(int index)
{
    if (deviceType() != 5 || index < 0 || index > 1)
        return;
    Workspace_device* device = workspace_->get_device();
    vt7g::config cfg = device->get_vt7g_config();
    const bool rising = index == 1;
    cfg.global_trigger.trig_out_polarity = rising;
    // The slave cores take the master's trigger output on their fast input
    // 0, and a master listening on its own fast input 0 must read the same
    // edge: their input polarity follows the output (true rising).
    for (vt7g::group_t& group : cfg.groups) {
        const bool listens = !group.master || (group.trigger.select_fast[0] && group.trigger.fast[0].ext_enable);
        if (listens)
            group.trigger.fast[0].ext_in_pol = rising;
    }
    device->set_vt7g_config(cfg);
    markModified();
    updateVT7GTrigInfo();
}

void DockPageTools::onVT7TriggerProbeSourceChanged(int index)
{
    if (deviceType() != 5 || index < 0)
        return;
    Workspace_device* device = workspace_->get_device();
    vt7g::config cfg = device->get_vt7g_config();
    if (index >= static_cast<int>(cfg.groups.size()))
        return;
    // The probe set numbered from the first entry becomes the master core.
    for (std::size_t i = 0; i < cfg.groups.size(); ++i)
        cfg.groups[i].master = static_cast<int>(i) == index;
    device->set_vt7g_config(cfg);
    markModified();
    updateVT7GTrigInfo();
}

void DockPageTools::onKTMemoryApply()
{
    updateButtonState();
}

void DockPageTools::onKTCapabilitiesUpdate()
{
    updateButtonState();
}

void DockPageTools::onTriggerModeChanged(int index)
{
    if (!workspace_ || index < 0 || index > 1)
        return;
    workspace_->get_device()->set_trigger_mode(index == 1);
    markModified();
}

bool DockPageTools::askYesNo(const QString& title, const QString& text)
{
    Vel_widgets::Vel_messagebox box(Vel_widgets::Vel_messagebox::Question, title, text);
    auto* yes = new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::check, tr("Yes"));
    box.addButton(yes, QMessageBox::YesRole);
    box.addButton(new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::close, tr("No")),
                  QMessageBox::NoRole);
    box.exec();
    return box.clickedButton() == yes;
}

void DockPageTools::tellUser(int type, const QString& title, const QString& text)
{
    Vel_widgets::Vel_messagebox box(type, title, text);
    box.addButton(new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::check, tr("Ok")),
                  QMessageBox::AcceptRole);
    box.exec();
}
