/*
 * Turns choices in the KT controls into stored device configuration and keeps the dependent values
 * consistent. A mode change runs in a fixed order: onModeChanged stores the mode, onModeChangedKT
 * fits channel directions and memory depths to it, then onKTCapabilitiesUpdate refills the rate
 * slider and applyKTRate limits the clock and recomputes the post-trigger depth. Each step reads
 * the configuration back from the device, so an earlier step must have written its result first.
 * The byUser flag separates a user's choice, which marks the workspace modified, from a value the
 * page applies itself.
 */
#include "highlevel/mainwindow/dock/dock_page_tools.h"

#include "highlevel/mainwindow/dock/dock_position.h"
#include "highlevel/mainwindow/dock/item_triggerposition.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/kt/kt_capabilities.h"
#include "vel_widgets/bubbles/vel_bubbleslider.h"
#include "vel_widgets/controls/vel_toolbutton.h"

#include <QDebug>
#include <QSignalBlocker>
#include <QStringList>

#include <algorithm>
#include <array>

// The KT device section: operating mode, target voltage (shared with the
// PA2 section), sampling rate and memory split.

namespace {

constexpr int ktType = static_cast<int>(hw::device_t::kt);

// Both generator modes count alike, so going from one to the other in onModeChangedKT leaves
// channel directions and depths as they are.
bool ktIsGenerator(kt::opmode mode)
{
    return mode == kt::opmode::gen || mode == kt::opmode::gen_once;
}

// The rate labels a model offers in a mode, fastest first; empty for a code
// that is no KT model. A KT4 in mixed mode cannot sample at 200 MHz.
QStringList ktRateLabels(hw::model_t model, kt::opmode mode)
{
    QStringList rates;
    switch (model) {
    case hw::model_t::kt4:
        if (mode != kt::opmode::mixed)
            rates << QStringLiteral("200 MHz");
        rates << QStringLiteral("100 MHz") << QStringLiteral("50 MHz");
        break;
    case hw::model_t::kt3:
        rates << QStringLiteral("100 MHz") << QStringLiteral("50 MHz");
        break;
    case hw::model_t::kt2:
        rates << QStringLiteral("50 MHz");
        break;
    // Adds nothing of its own, so this model's list starts with the shared tail at 25 MHz.
    case hw::model_t::kt1:
        break;
    // Returns before the shared tail is added; callers take the empty list as "no KT model".
    default:
        return rates;
    }
    rates << QStringLiteral("25 MHz") << QStringLiteral("10 MHz") << QStringLiteral("5 MHz") << QStringLiteral("1 MHz")
          << QStringLiteral("500 kHz") << QStringLiteral("250 kHz") << QStringLiteral("100 kHz")
          << QStringLiteral("50 kHz") << QStringLiteral("10 kHz");
    return rates;
}

} // namespace

void DockPageTools::onModeChanged(int index)
{
    if (deviceType() != ktType)
        return;
    Workspace_device* device = workspace_->get_device();
    kt::config cfg = device->get_kt_config();
    const kt::opmode from = cfg.mode;
    // Capture is the fallback: index 0 and any index other than 1 or 2 end up here.
    kt::opmode to = kt::opmode::capture;
    if (index == 1) {
        // Either generator mode already is "Generator mode".
        if (ktIsGenerator(from))
            return;
        to = kt::opmode::gen;
    } else if (index == 2) {
        to = kt::opmode::mixed;
    }
    cfg.mode = to;
    // The mode has to be stored before the two calls below, because onModeChangedKT writes its
    // changes onto the stored configuration and the rate list is chosen by the stored mode.
    device->set_kt_config(cfg);
    if (to != from)
        markModified();
    emit workspace_->signalChanged(true);
    onModeChangedKT(from, to);
    onKTCapabilitiesUpdate();
}

// Adapts channel directions and memory split when the mode really changed. With from equal to to,
// only the sampling rate check and the signal at the end run.
void DockPageTools::onModeChangedKT(kt::opmode from, kt::opmode to)
{
    if (deviceType() != ktType)
        return;
    Workspace_device* device = workspace_->get_device();
    if (from != to) {
        kt::config cfg = device->get_kt_config();
        // The model's whole sample memory; the branches below give it to capture, give it to
        // generation, or halve it.
        const std::uint64_t depth = kt::caps_factory(device->get_model()).memory_samples;
        if (to == kt::opmode::capture) {
            // Direction code 0 is capture and 1 is generate, so a pure mode puts each channel on
            // the same side and leaves the other side no memory.
            cfg.probe_mode.fill(0);
            cfg.gen_depth = 0;
            cfg.cap_depth = depth;
        } else if (ktIsGenerator(to) && !ktIsGenerator(from)) {
            cfg.probe_mode.fill(1);
            cfg.cap_depth = 0;
            cfg.gen_depth = depth;
        } else if (to == kt::opmode::mixed) {
            // Mixed mode needs at least one channel each way (2, open
            // drain, counts as both).
            const auto has = [&](std::uint8_t a, std::uint8_t b) {
                return std::any_of(cfg.probe_mode.begin(), cfg.probe_mode.end(),
                                   [&](std::uint8_t m) { return m == a || m == b; });
            };
            // Coming from capture the codes are {0, 0, 0, 0}: has(0, 2) holds but has(1, 2) does
            // not, so the channels are split two and two and the pairs released. A mix such as {1,
            // 0, 0, 0}, or a single 2, is kept as the user set it.
            if (!(has(0, 2) && has(1, 2))) {
                cfg.probe_mode = {1, 1, 0, 0};
                cfg.diff_pair = {0, 0};
            }
            cfg.cap_depth = depth / 2;
            cfg.gen_depth = depth / 2;
        }
        // Has to be compared before the write below, while the device still holds the old pairs.
        const bool pairs_changed = cfg.diff_pair != device->get_kt_config().diff_pair;
        device->set_kt_config(cfg);
        // Pairs let go: their second channels are the trigger's again.
        if (pairs_changed)
            device->get_script_manager().refresh_triggers();
        updateButtonState();
    }
    unsureKTSamplingRate(static_cast<float>(device->get_kt_config().clk));
    emit workspace_->signalChanged(true);
}

void DockPageTools::onTargetVoltage(int index)
{
    storeTargetVoltage(index, true);
}

// Stores the voltage behind a list entry for a KT or PA2 device. An index outside the device's
// table changes nothing, and byUser decides only whether a change marks the workspace modified.
void DockPageTools::storeTargetVoltage(int index, bool byUser)
{
    const int type = deviceType();
    if (type == ktType) {
        // KT voltages are in volts, PA2 ones in millivolts, and the lists differ: index 1 is 2.8 V
        // here but 2500 mV there.
        static const std::array<double, 5> volts = {1.8, 2.8, 3.3, 3.6, 5.0};
        if (index < 0 || index >= static_cast<int>(volts.size()))
            return;
        Workspace_device* device = workspace_->get_device();
        kt::config cfg = device->get_kt_config();
        const double before = cfg.target_voltage;
        cfg.target_voltage = volts[static_cast<std::size_t>(index)];
        device->set_kt_config(cfg);
        if (byUser && cfg.target_voltage != before)
            markModified();
        // The legend of an output shows the voltage it drives.
        if (cfg.target_voltage != before)
            emit workspace_->signalChanged(false);
    } else if (type == static_cast<int>(hw::device_t::pa)) {
        static const std::array<std::uint16_t, 3> millivolts = {1800, 2500, 3300};
        if (index < 0 || index >= static_cast<int>(millivolts.size()))
            return;
        Workspace_device* device = workspace_->get_device();
        pa2::config cfg = device->get_pa2_config();
        const std::uint16_t before = cfg.target_voltage;
        cfg.target_voltage = millivolts[static_cast<std::size_t>(index)];
        device->set_pa2_config(cfg);
        if (byUser && cfg.target_voltage != before)
            markModified();
    } else {
        return;
    }
    updateButtonState();
}

void DockPageTools::onSamplingRateApply(int value)
{
    applyKTRate(value, true);
}

// Limits the requested rate to what model and mode allow, stores it, and brings slider, label and
// post-trigger depth in line. The depth is stored even when the clock stays the same, since a mode
// change may have altered cap_depth.
void DockPageTools::applyKTRate(int value, bool byUser)
{
    if (deviceType() != ktType)
        return;
    Workspace_device* device = workspace_->get_device();
    const kt::capabilities caps = kt::caps_factory(device->get_model());
    // The rate stays one the model's list offers in the stored mode (a KT4
    // in mixed mode has no 200 MHz).
    kt::config cfg = device->get_kt_config();
    // The upper limit is the smaller of the model's maximum and the first, fastest label. For a
    // KT4 in mixed mode that label is 100 MHz, so a request for 200000000 is stored as 100000000.
    qint64 top = caps.max_rate_hz;
    const QStringList labels = ktRateLabels(device->get_model(), cfg.mode);
    if (!labels.isEmpty())
        top = std::min(top, Vel_widgets::Vel_bubbleslider::getFrequency(labels.front()));
    const qint64 rate =
        value < static_cast<qint64>(kt::capabilities::min_rate_hz) ? kt::capabilities::min_rate_hz
                                                                    : std::min<qint64>(value, top);

    const std::uint32_t before = cfg.clk;
    // The position counts in tenths of the capture: 3 gives 3 * 10 / 100 = 0.3 as the fraction
    // passed on below.
    const double p = trigSingle_.position->value();
    cfg.clk = static_cast<std::uint32_t>(rate);
    // Whole words after the trigger, as the position slider gives: the
    // device refuses any other depth at the start.
    cfg.post_trig_depth = dock_position::wordPostTrigger(cfg.cap_depth, p * 10.0 / 100.0);
    device->set_kt_config(cfg);

    // The request was limited, so the slider is moved to the stored rate. Its signals are blocked
    // so that this does not come back in as another rate choice.
    if (rate != value) {
        const QSignalBlocker blocker(ktSamplingRateSlider_);
        ktSamplingRateSlider_->setCurrentValue(static_cast<int>(rate));
    }
    // Both texts are read from the slider, so they must follow the correction above.
    ktSamplingRate_->setText(tr("Sampling rate: ") + ktSamplingRateSlider_->getCurrentText());
    ktResolutionText_ = ktSamplingRateSlider_->getResolutionText();

    if (cfg.clk != before) {
        if (byUser)
            markModified();
        unsureKTSamplingRate(static_cast<float>(cfg.clk));
        emit workspace_->signalChanged(true);
        updateKTInfo();
    }
}

// Rebuilds the rate list for the stored model and mode, then runs the stored clock through
// applyKTRate. An unknown model is only logged and leaves the slider with an empty list.
void DockPageTools::onKTCapabilitiesUpdate()
{
    if (deviceType() != ktType)
        return;
    Workspace_device* device = workspace_->get_device();
    const kt::config cfg = device->get_kt_config();
    const QStringList rates = ktRateLabels(device->get_model(), cfg.mode);
    if (rates.isEmpty())
        qDebug() << "KT type NONE";
    {
        // Filling the list is no choice of the user: nothing is applied.
        const QSignalBlocker blocker(ktSamplingRateSlider_);
        ktSamplingRateSlider_->setValues(rates);
        ktSamplingRateSlider_->setCurrentValue(static_cast<int>(cfg.clk));
    }
    // Passed as not the user's choice: a clock lowered because the new list is shorter does not
    // itself mark the workspace modified.
    applyKTRate(static_cast<int>(cfg.clk), false);
}

void DockPageTools::onKTMemoryApply()
{
    if (deviceType() != ktType)
        return;
    const kt::config cfg = workspace_->get_device()->get_kt_config();
    unsureKTSamples(static_cast<qint64>(cfg.mode == kt::opmode::mixed ? cfg.cap_depth : cfg.gen_depth));
    updateKTInfo();
}
