/*
 * Turns the stored configuration of the current device into what the page displays. Each family
 * has one updater, which returns at once for another device type, so calling the wrong one changes
 * nothing. An updater reads a copy of the configuration, sets lists and captions, and builds the
 * summary from texts kept in members. The KT and PA2 updaters may also store a listed value in
 * place of one their lists lack, so they read the configuration again afterwards. The consistency
 * checks come late, once the settings are settled.
 */
#include "highlevel/mainwindow/dock/dock_page_tools.h"

#include "global/textformat/engineering_notation.h"
#include "global/textformat/textformat.h"
#include "highlevel/mainwindow/dock/item_triggerposition.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/kt/kt_capabilities.h"
#include "hw/pe6/config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"
#include "vel_widgets/bubbles/vel_bubblelist.h"
#include "vel_widgets/bubbles/vel_bubbleslider.h"
#include "vel_widgets/bubbles/vel_bubbleslider_sample.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_toolbutton.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <stdexcept>

// The capture summaries of the six families: each selects the entries of its
// sections' lists from the stored configuration, captions the buttons, puts
// the trigger-position item in place, fills the device box and keeps the
// texts the status bar shows.

namespace {

// KT and PA2 pre-trigger counts are whole 32-bit words of four samples,
// rounded down: up to three samples short of the position's share.
constexpr qint64 word_rounding = 3;

// A duration as the device boxes show it.
QString familyInfoTime(double seconds)
{
    return TextFormat::formatTime(seconds, 0, 'f', -1, true);
}

// Used where an external clock sets the pace: the time between samples is then unknown, so a
// length can only be given as a count.
QString familyInfoSamplesUnit()
{
    return QStringLiteral("Sa");
}

} // namespace

QString DockPageTools::engineeringText(double x, int digits, const QString& unit)
{
    // A rate of zero makes 1.0 / f infinite, and such a value becomes an empty text without even
    // the unit.
    if (!std::isfinite(x))
        return {};
    try {
        // A runtime_error from the formatting also ends as an empty text, so one value that cannot
        // be shown does not stop the rest of a summary.
        return QString::fromStdString(engineering_notation(x, digits).text) + unit;
    } catch (const std::runtime_error&) {
        return {};
    }
}

void DockPageTools::showTriggerPosition(DockTriggerSection& section, qint64 post, qint64 total,
                                        qint64 pre_rounding)
{
    // Whole tenths, rounded down; a quotient that is a whole number comes
    // out exact in floating point. Counts that make no sense (more after the
    // trigger than in all) give a value the item ignores.
    int position = 1;
    // With no samples there is nothing to divide by, and the item gets position 1.
    if (total > 0) {
        // The share before the trigger, in tenths. With total 1004 and position 3, the share of
        // 301.2 is stored as 300, so post is 704. Then 300 * 10 / 1004 is 2.99 and would show 2,
        // but adding word_rounding gives 303 and 3.02, which shows 3.
        const long double tenths =
            (static_cast<long double>(total) - static_cast<long double>(post) + static_cast<long double>(pre_rounding)) *
            10.0L / static_cast<long double>(total);
        // Clamped before the cast so that it fits an int: total 1000 with post 1200 gives -2 and
        // becomes -1. The upper limit holds the rounding allowance at 10 when post is 0.
        position = static_cast<int>(std::floor(std::clamp(tenths, -1.0L, 10.0L)));
    }
    // The item shows what is stored: nothing is written back from here.
    const QSignalBlocker blocker(section.position);
    section.position->setValue(position);
}

void DockPageTools::showTriggerMode(DockTriggerSection& section)
{
    // The stored mode is a flag: true selects entry 1, Normal, and false entry 0, Single. Callers
    // have already matched the device type.
    const bool normal = workspace_->get_device()->get_trigger_mode();
    section.modeList->setCurrentIndex(normal ? 1 : 0);
    section.mode->setText(normal ? QStringLiteral("Mode: Normal") : QStringLiteral("Mode: Single"));
}

void DockPageTools::showSequence(DockTriggerSection& section, qint64 sequence)
{
    // A section may have no sequence list, and a value outside 0 to 3 leaves the selection as it
    // was.
    if (section.sequenceList && sequence >= 0 && sequence <= 3)
        section.sequenceList->setCurrentIndex(static_cast<int>(sequence));
}

void DockPageTools::updateKTInfo()
{
    // Everything below uses KT widgets and the KT configuration, so other devices leave here.
    if (deviceType() != static_cast<int>(hw::device_t::kt))
        return;
    Workspace_device* device = workspace_->get_device();
    const kt::config cfg = device->get_kt_config();
    const kt::capabilities caps = kt::caps_factory(device->get_model());

    if (cfg.mode == kt::opmode::mixed) {
        ktModeList_->setCurrentIndex(2);
        ktMode_->setText(tr("Mode: ") + tr("Mixed mode"));
        ktInOut_->setText(tr("Config I/O"));
    } else if (cfg.mode == kt::opmode::gen || cfg.mode == kt::opmode::gen_once) {
        // Looped and single generation share this entry; only the text of the device box tells
        // them apart.
        ktModeList_->setCurrentIndex(1);
        ktMode_->setText(tr("Mode: ") + tr("Generator mode"));
        ktInOut_->setText(tr("Config Outputs"));
    } else {
        ktModeList_->setCurrentIndex(0);
        ktMode_->setText(tr("Mode: ") + tr("Capture mode"));
        ktInOut_->setText(tr("Config Inputs"));
    }

    double volts = 3.3;
    if (!caps.adjustable_voltage) {
        ktTargetVoltage_->setEnabled(false);
        // Entry 2 is 3.3 V, the same value volts starts with, so list and caption agree on a
        // device whose voltage is fixed.
        ktTargetVoltageList_->setCurrentIndex(2);
    } else {
        ktTargetVoltage_->setEnabled(unlocked());
        static const double listed[] = {1.8, 2.8, 3.3, 3.6, 5.0};
        int entry = -1;
        for (int i = 0; i < 5; ++i) {
            if (cfg.target_voltage == listed[i])
                entry = i;
        }
        if (entry < 0) {
            // A stored voltage that matches no entry, such as 2.5, is replaced by entry 2 and
            // passed on to be stored.
            storeTargetVoltage(2, false);
            entry = 2;
        }
        // Taken from the table and not from cfg, because cfg is a copy made before the voltage may
        // have been replaced.
        volts = listed[entry];
        ktTargetVoltageList_->setCurrentIndex(entry);
    }
    ktTargetVoltage_->setText(tr("Target voltage: %1 V").arg(QString::number(volts, 'g', 6)));

    // The item first, from this workspace's counts: the rate apply below
    // takes the post-trigger samples from it.
    showTriggerMode(trigSingle_);
    showTriggerPosition(trigSingle_, static_cast<qint64>(cfg.post_trig_depth), static_cast<qint64>(cfg.cap_depth),
                        word_rounding);
    {
        const QSignalBlocker blocker(ktSamplingRateSlider_);
        // The slider's signals are blocked while it takes the stored rate; the rate is then
        // applied once, by the explicit call below.
        ktSamplingRateSlider_->setCurrentValue(static_cast<int>(cfg.clk));
    }
    applyKTRate(static_cast<int>(cfg.clk), false);
    // A nested summary may have run from here; this one carries on with the
    // configuration it read.

    const double period = cfg.clk ? 1.0 / cfg.clk : 0.0;
    // Depth times period: 1000000 samples at 100 MHz last 0.01 s. A clk of zero gave a period of
    // 0, so both durations are then 0 and no division by zero takes place.
    ktCaptureText_ = familyInfoTime(static_cast<double>(cfg.cap_depth) * period);
    ktGeneratorText_ = familyInfoTime(period * static_cast<double>(cfg.gen_depth));
    QString box;
    // Mixed mode is the only one with both durations, as it captures and generates; the others
    // show just the one that applies.
    switch (cfg.mode) {
    case kt::opmode::mixed:
        box = tr("Capture time: ") + ktCaptureText_ + QLatin1Char('\n') + tr("Generator time: ") + ktGeneratorText_;
        break;
    case kt::opmode::gen_once:
        box = tr("Generator time: ") + ktGeneratorText_ + QLatin1Char('\n') + tr("Generator mode: once");
        break;
    case kt::opmode::gen:
        box = tr("Generator time: ") + ktGeneratorText_ + QLatin1Char('\n') + tr("Generator mode: loop");
        break;
    default:
        box = tr("Capture time: ") + ktCaptureText_;
        break;
    }
    ktInfo_->setText(box + QLatin1Char('\n') + ktResolutionText_);

    // Read again because the calls above may have stored a new voltage or rate, and the checks
    // must judge what is stored now.
    const kt::config now = device->get_kt_config();
    unsureKTSamplingRate(static_cast<float>(now.clk));
    // The same choice of depth as in ktGeneratedSamples. In capture mode the count has no effect,
    // since unsureKTSamples ignores a KT that does not generate.
    unsureKTSamples(static_cast<qint64>(now.mode == kt::opmode::mixed ? now.cap_depth : now.gen_depth));
}

void DockPageTools::updateRMxInfo()
{
    if (deviceType() != static_cast<int>(hw::device_t::rm3x))
        return;
    const rm3::config cfg = workspace_->get_device()->get_rm3x_config();
    if (!cfg.ext_clock) {
        rmxClockList_->setCurrentIndex(0);
        rmxSamplingText_ = tr("200MHz (default)");
        rmxClock_->setText(tr("Sampling clock: ") + tr("200MHz"));
    } else if (cfg.ext_clock_edge <= 2) {
        static const char* const edges[] = {QT_TR_NOOP("Ext. Falling Edge"), QT_TR_NOOP("Ext. Rising Edge"),
                                             QT_TR_NOOP("Ext. Dual Edge")};
        // Entry 0 is the internal clock, so external edges are shifted by one: edge 1 selects
        // entry 2, Ext. Rising Edge. An edge above 2 skips this branch and leaves list and texts
        // unchanged.
        rmxClockList_->setCurrentIndex(cfg.ext_clock_edge + 1);
        rmxSamplingText_ = tr(edges[cfg.ext_clock_edge]);
        rmxClock_->setText(tr("Sampling clock: ") + tr("Ext."));
    }
    showSequence(trigRMx_, cfg.trig_sequence);

    if (rmxSamplesSlider_->getCurrentValue() != static_cast<qint64>(cfg.samples)) {
        // Showing the count is no choice of the user: nothing is applied.
        const QSignalBlocker blocker(rmxSamplesSlider_);
        rmxSamplesSlider_->setCurrentValue(static_cast<qint64>(cfg.samples));
    }
    // The text is read back from the slider, so the slider must already hold the stored count.
    rmxCaptureText_ = cfg.ext_clock ? rmxSamplesSlider_->getCurrentText() : rmxSamplesSlider_->getValueText(true);

    showTriggerMode(trigRMx_);
    showTriggerPosition(trigRMx_, static_cast<qint64>(cfg.post_trig_samples), static_cast<qint64>(cfg.samples));
    // Under an external clock neither resolution nor capture time is known, so both are left out.
    // The fixed 5 ns is the period of the internal 200 MHz clock.
    if (cfg.ext_clock)
        rmxInfo_->setText(tr("Sampling clock: %1").arg(rmxSamplingText_));
    else
        rmxInfo_->setText(tr("Sampling clock: %1\nResolution: 5 ns\nTotal capture time: %2")
                              .arg(rmxSamplingText_, rmxCaptureText_));

    static const char* const trigOuts[] = {QT_TR_NOOP("Falling edge"), QT_TR_NOOP("Rising edge"),
                                                QT_TR_NOOP("Dual edge")};
    // Levels 0 and 1 set both caption and list; level 2 sets only the caption, and higher levels
    // change neither.
    if (cfg.trig_out_level <= 2) {
        trigRMx_.trigOut->setText(tr("Trig'out: ") + tr(trigOuts[cfg.trig_out_level]));
        if (cfg.trig_out_level < 2)
            trigRMx_.trigOutList->setCurrentIndex(cfg.trig_out_level);
    }

    // Run for the internal clock too, because that is how warnings raised under an external clock
    // are withdrawn.
    ensureStateModeProtocols();
    ensureStateModeTrigger();
    updateRMxTrigInfo();
}

void DockPageTools::updateVT7GInfo()
{
    if (deviceType() != static_cast<int>(hw::device_t::vt7g))
        return;
    const vt7g::config cfg = workspace_->get_device()->get_vt7g_config();
    const vt7g::group_t* master = nullptr;
    std::uint32_t masterNumber = 0;
    try {
        // Either lookup may throw. If only the second does, masterNumber keeps the number found
        // and still selects the probe set below, while master stays null.
        masterNumber = cfg.master_group_number();
        // Points into the local cfg, so it is valid only until this method returns.
        master = &cfg.group(static_cast<int>(masterNumber));
    } catch (const std::out_of_range&) {
        master = nullptr;
    }
    const double f = cfg.sampling_rate;
    const double n = static_cast<double>(cfg.total_samples);
    const bool oneGroup = cfg.groups.size() == 1;
    // The clock button is shown only with exactly one group; with several, the texts below
    // describe the internal clock.
    vt7Clock_->setVisible(oneGroup);

    const auto showInternal = [&] {
        vt7ClockList_->setCurrentIndex(0);
        vt7SamplingText_ = tr("default : %1").arg(engineeringText(f, 3, QStringLiteral("Hz")));
        // Formatted from the period 1 / f, so 500 MHz gives 2e-9 s. A rate of zero leaves this
        // text empty.
        vt7ResolutionText_ = engineeringText(1.0 / f, 3, QStringLiteral("s"));
        vt7CaptureText_ = engineeringText(n / f, 2, QStringLiteral("s"));
        vt7SamplingRate_->setEnabled(unlocked());
    };
    if (!oneGroup) {
        // With one group but no master, neither branch runs, and the clock entry and its texts
        // keep their earlier values.
        showInternal();
    } else if (master) {
        const int edge = static_cast<int>(master->state_clk_mode);
        const int channel = static_cast<int>(master->state_clk_source);
        if (edge == 0) {
            showInternal();
            vt7Clock_->setText(tr("Sampling clock: ") + tr("default"));
        } else if (edge <= 3 && channel <= 1) {
            // Entries 1-3 sample on CH9, 4-6 on CH18, each falling, rising, dual.
            static const int order[] = {0, 1, 0, 2}; // edge code -> falling 0, rising 1, dual 2
            static const char* const names[] = {QT_TR_NOOP("Ext. Falling Edge (CH%1)"),
                                                QT_TR_NOOP("Ext. Rising Edge (CH%1)"),
                                                QT_TR_NOOP("Ext. Dual Edge (CH%1)")};
            static const char* const shorts[] = {QT_TR_NOOP("Fal.(%1)"), QT_TR_NOOP("Ris.(%1)"), QT_TR_NOOP("Dua.(%1)")};
            const int kind = order[edge];
            const QString pin = channel == 0 ? QStringLiteral("9") : QStringLiteral("18");
            // Edge code 3 on channel 1 has kind 2 and selects 1 + 3 + 2 = 6, the dual edge on
            // CH18. Code 2 on channel 0 has kind 0 and selects entry 1, the falling edge on CH9.
            vt7ClockList_->setCurrentIndex(1 + 3 * channel + kind);
            vt7SamplingText_ = tr(names[kind]).arg(pin);
            // The period of an external clock is unknown, so an older resolution must not linger;
            // the capture length is given in samples for the same reason.
            vt7ResolutionText_.clear();
            vt7CaptureText_ = engineeringText(n, 3, familyInfoSamplesUnit());
            vt7Clock_->setText(tr("Sampling clock: ") + tr(shorts[kind]).arg(pin));
            vt7SamplingRate_->setEnabled(false);
        }
    }

    showTriggerPosition(trigVT7G_, static_cast<qint64>(cfg.post_trig_samples),
                        static_cast<qint64>(cfg.total_samples));
    // A missing master counts as internal, which also keeps the pointer from being followed when
    // it is null.
    const bool internal = !master || master->state_clk_mode == vt7g::state_clk_mode_t::internal;
    if (internal)
        vt7Info_->setText(tr("Sampling clock: %1\nResolution: %2\nCapture period: %3")
                              .arg(vt7SamplingText_, vt7ResolutionText_, vt7CaptureText_));
    else
        vt7Info_->setText(tr("Sampling clock: %1\nCapture length: %2").arg(vt7SamplingText_, vt7CaptureText_));

    const bool rising = cfg.global_trigger.trig_out_polarity;
    trigVT7G_.trigOut->setText(tr("Trig'out: ") + (rising ? tr("Rising edge") : tr("Falling edge")));
    trigVT7G_.trigOutList->setCurrentIndex(rising ? 1 : 0);

    // Groups 101 to 103 become sets 1 to 3, and any other number becomes set 0.
    const int set = masterNumber >= 101 && masterNumber <= 103 ? static_cast<int>(masterNumber) - 100 : 0;
    trigVT7G_.probeSetList->setCurrentIndex(set);
    // Each set covers two letters: set 0 gives AB, and group 102 is set 2, which gives 'A' + 4 and
    // 'B' + 4, so EF.
    trigVT7G_.probeSet->setText(tr("Probe set: ") + QChar(QLatin1Char('A').unicode() + 2 * set) +
                                QChar(QLatin1Char('B').unicode() + 2 * set));

    if (master)
        showSequence(trigVT7G_, master->trigger.sequence);
    showTriggerMode(trigVT7G_);
    ensureStateModeProtocols();
    ensureStateModeTrigger();
    updateVT7GTrigInfo();
}

void DockPageTools::updateRM5xInfo()
{
    if (deviceType() != static_cast<int>(hw::device_t::rm5x))
        return;
    const rm5::config_t cfg = workspace_->get_device()->get_rm5x_config();
    const double f = cfg.sample_clock.get_frequency();
    if (cfg.ext_clock == 0) {
        // The rate can be chosen only under the internal clock, and then only while the page is
        // unlocked; the external branch always disables it.
        rm5SamplingRate_->setEnabled(unlocked());
        rm5ClockList_->setCurrentIndex(0);
        const QString rate = engineeringText(f, 3, QStringLiteral("Hz"));
        rm5SamplingText_ = tr("default : %1").arg(rate);
        rm5ResolutionText_ = engineeringText(1.0 / f, 3, QStringLiteral("s"));
        rm5Clock_->setText(tr("Sampling clock: ") + rate);
    } else if (cfg.ext_clock <= 3) {
        // Mode 1 rising, 2 falling, 3 dual; the list has falling before rising.
        static const int entries[] = {0, 2, 1, 3};
        // The empty first name keeps this table indexed by the clock mode, as entries is.
        static const char* const names[] = {"", QT_TR_NOOP("Ext. Rising Edge"), QT_TR_NOOP("Ext. Falling Edge"),
                                             QT_TR_NOOP("Ext. Dual Edge")};
        rm5SamplingRate_->setEnabled(false);
        // Mode 2, falling, selects entry 1, and mode 1, rising, selects entry 2. A mode above 3
        // changes neither the list nor the texts.
        rm5ClockList_->setCurrentIndex(entries[cfg.ext_clock]);
        rm5SamplingText_ = tr(names[cfg.ext_clock]);
        rm5ResolutionText_.clear();
        rm5Clock_->setText(tr("Sampling clock: ") + tr("Ext."));
    }
    showSequence(trigRM5x_, cfg.trig_sequence);
    showTriggerMode(trigRM5x_);
    showTriggerPosition(trigRM5x_, static_cast<qint64>(cfg.post_trig_samples), static_cast<qint64>(cfg.samples));
    if (cfg.ext_clock == 0) {
        // Computed before the box is filled, because the box includes it. For example, 1000000
        // samples at 500 MHz take 0.002 s.
        rm5CaptureText_ = engineeringText(static_cast<double>(cfg.samples) / f, 2, QStringLiteral("s"));
        rm5Info_->setText(tr("Sampling clock: %1\nResolution: %2\nCapture period: %3")
                              .arg(rm5SamplingText_, rm5ResolutionText_, rm5CaptureText_));
    } else {
        rm5Info_->setText(tr("Sampling clock: %1").arg(rm5SamplingText_));
        // The box does not include the length under an external clock, but the kept text must
        // still be replaced, or it would hold an old duration.
        rm5CaptureText_ = engineeringText(static_cast<double>(cfg.samples), 3, familyInfoSamplesUnit());
    }
    trigRM5x_.trigOut->setText(tr("Trig'out: ") +
                               (cfg.trig_out_level == 0 ? tr("Low level pulse") : tr("High level pulse")));
    trigRM5x_.trigOutList->setCurrentIndex(cfg.trig_out_level == 0 ? 0 : 1);
    ensureStateModeProtocols();
    ensureStateModeTrigger();
    updateRM5xTrigInfo();
}

void DockPageTools::updatePE6Info()
{
    if (deviceType() != static_cast<int>(hw::device_t::pe6))
        return;
    const pe6::config_t cfg = workspace_->get_device()->get_pe6_config();
    const double f = cfg.sample_clock.get_frequency();
    // This summary has no external clock branch: the rate control depends only on the page being
    // unlocked, and the times are always worked out from the frequency.
    pe6SamplingRate_->setEnabled(unlocked());
    pe6ResolutionText_ = engineeringText(1.0 / f, 3, QStringLiteral("s"));
    pe6SamplingText_ = engineeringText(f, 3, QStringLiteral("Hz"));
    showSequence(trigPE6_, cfg.trig_sequence);
    showTriggerMode(trigPE6_);
    showTriggerPosition(trigPE6_, cfg.post_trig_samples, cfg.samples);
    pe6CaptureText_ = engineeringText(static_cast<double>(cfg.samples) / f, 2, QStringLiteral("s"));
    pe6Info_->setText(tr("Sampling clock: %1\nResolution: %2\nCapture period: %3")
                          .arg(pe6SamplingText_, pe6ResolutionText_, pe6CaptureText_));
    // These run after the stored values have been shown, and they also withdraw warnings that no
    // longer apply.
    ensureStateModeProtocols();
    ensureStateModeTrigger();
    updatePE6TrigInfo();
}

void DockPageTools::updatePA2Info()
{
    if (deviceType() != static_cast<int>(hw::device_t::pa))
        return;
    Workspace_device* device = workspace_->get_device();

    static const std::uint16_t millivolts[] = {1800, 2500, 3300};
    int voltage = -1;
    for (int i = 0; i < 3; ++i) {
        // The configuration is stored in millivolts and compared as whole numbers, so only an
        // exact match selects an entry.
        if (device->get_pa2_config().target_voltage == millivolts[i])
            voltage = i;
    }
    if (voltage < 0) {
        // A value such as 3000 matches nothing; entry 2, 3300 mV, is then stored and selected.
        storeTargetVoltage(2, false);
        voltage = 2;
    }
    pa2TargetVoltageList_->setCurrentIndex(voltage);
    // Reads the configuration again, so the caption follows a voltage that was just replaced: 3300
    // / 1000.0 is shown as 3.3.
    pa2TargetVoltage_->setText(tr("Target voltage: %1 V")
                                   .arg(QString::number(device->get_pa2_config().target_voltage / 1000.0, 'g', 6)));

    static const std::uint32_t rates[] = {25000000, 10000000, 5000000, 1000000};
    static const char* const rateTexts[] = {QT_TR_NOOP("25 MHz"), QT_TR_NOOP("10 MHz"), QT_TR_NOOP("5 MHz"),
                                                QT_TR_NOOP("1 MHz")};
    int rate = -1;
    for (int i = 0; i < 4; ++i) {
        if (static_cast<double>(device->get_pa2_config().sampling_rate) == static_cast<double>(rates[i]))
            rate = i;
    }
    if (rate < 0) {
        // An unlisted rate, such as 2000000, falls back to entry 3, 1 MHz, the slowest on offer.
        storePA2Rate(3, false);
        rate = 3;
    }
    pa2SamplingRateList_->setCurrentIndex(rate);
    pa2SamplingText_ = tr(rateTexts[rate]);
    pa2SamplingRate_->setText(tr("Sampling rate: %1").arg(pa2SamplingText_));

    // The copy is taken only now, after voltage and rate may have been replaced, so the times
    // below match the stored rate.
    const pa2::config cfg = device->get_pa2_config();
    showTriggerPosition(trigSingle_, static_cast<qint64>(cfg.post_trigger_samples),
                        static_cast<qint64>(cfg.total_samples), word_rounding);
    const double r = cfg.sampling_rate;
    // A rate that is not above zero gives a duration of 0 here, while the resolution on the next
    // line becomes an empty text. At 25 MHz, 1000000 samples last 0.04 s.
    pa2CaptureText_ = familyInfoTime(static_cast<double>(cfg.total_samples) * (r > 0 ? 1.0 / r : 0.0));
    pa2ResolutionText_ = engineeringText(1.0 / r, 3, QStringLiteral("s"));
    pa2Info_->setText(tr("Sampling clock: %1\nResolution: %2\nCapture period: %3")
                          .arg(pa2SamplingText_, pa2ResolutionText_, pa2CaptureText_));
    showTriggerMode(trigSingle_);
    updateTrigInfo();
}
