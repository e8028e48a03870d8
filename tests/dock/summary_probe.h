/*
 * Copies the page's control pointers once, at construction, and keeps a reference to the page for
 * all that changes afterwards. The text getters read the page's strings at the moment of the call,
 * and the forwarding methods call the page's slots directly with the arguments they were given. A
 * test therefore prepares a control or the workspace, runs one slot, and reads the result from the
 * controls or the getters. The probe owns nothing and must not outlive the page.
 */
#pragma once

// The controls and texts of the page's device sections and the slots behind
// them, for the tests of the capture summaries and the quick settings.

#include "dock_fixture.h"

#include "highlevel/mainwindow/dock/dock_page_tools.h"

class DockPageSummaryProbe
{
public:
    explicit DockPageSummaryProbe(DockPageTools& page)
        : p(page)
    {
        // The pointers are taken as they stand now. Build the probe after the page has made its
        // controls; one replaced later would not be noticed here.
        ktMode = p.ktMode_;
        ktModeList = p.ktModeList_;
        ktVoltage = p.ktTargetVoltage_;
        ktVoltageList = p.ktTargetVoltageList_;
        ktRate = p.ktSamplingRate_;
        ktRateSlider = p.ktSamplingRateSlider_;
        ktInOut = p.ktInOut_;
        ktInfo = p.ktInfo_;
        rmxClock = p.rmxClock_;
        rmxClockList = p.rmxClockList_;
        rmxSamplesSlider = p.rmxSamplesSlider_;
        rmxInfo = p.rmxInfo_;
        vt7Clock = p.vt7Clock_;
        vt7ClockList = p.vt7ClockList_;
        vt7Rate = p.vt7SamplingRate_;
        vt7Info = p.vt7Info_;
        pa2Voltage = p.pa2TargetVoltage_;
        pa2VoltageList = p.pa2TargetVoltageList_;
        pa2Rate = p.pa2SamplingRate_;
        pa2RateList = p.pa2SamplingRateList_;
        pa2Info = p.pa2Info_;
        rm5Clock = p.rm5Clock_;
        rm5ClockList = p.rm5ClockList_;
        rm5Rate = p.rm5SamplingRate_;
        rm5Info = p.rm5Info_;
        pe6Rate = p.pe6SamplingRate_;
        pe6Info = p.pe6Info_;
        // The sections are objects, not pointers, so their addresses are taken. A control swapped
        // inside a section is therefore still seen through these.
        single = &p.trigSingle_;
        rmx = &p.trigRMx_;
        vt7g = &p.trigVT7G_;
        rm5x = &p.trigRM5x_;
        pe6 = &p.trigPE6_;
    }

    // Bound in the initialiser list, before the constructor body reads through it. As a reference
    // it also rules out copy assignment.
    DockPageTools& p;
    // The pointers from here on have no default value. A new one must also be assigned in the
    // constructor, or it holds an indeterminate address.
    Vel_widgets::Vel_toolbutton* ktMode;
    Vel_widgets::Vel_bubblelist* ktModeList;
    Vel_widgets::Vel_toolbutton* ktVoltage;
    Vel_widgets::Vel_bubblelist* ktVoltageList;
    Vel_widgets::Vel_toolbutton* ktRate;
    Vel_widgets::Vel_bubbleslider* ktRateSlider;
    Vel_widgets::Vel_toolbutton* ktInOut;
    Vel_widgets::Vel_infobox* ktInfo;
    Vel_widgets::Vel_toolbutton* rmxClock;
    Vel_widgets::Vel_bubblelist* rmxClockList;
    Vel_widgets::Vel_bubbleslider_sample* rmxSamplesSlider;
    Vel_widgets::Vel_infobox* rmxInfo;
    Vel_widgets::Vel_toolbutton* vt7Clock;
    Vel_widgets::Vel_bubblelist* vt7ClockList;
    Vel_widgets::Vel_toolbutton* vt7Rate;
    Vel_widgets::Vel_infobox* vt7Info;
    Vel_widgets::Vel_toolbutton* pa2Voltage;
    Vel_widgets::Vel_bubblelist* pa2VoltageList;
    Vel_widgets::Vel_toolbutton* pa2Rate;
    Vel_widgets::Vel_bubblelist* pa2RateList;
    Vel_widgets::Vel_infobox* pa2Info;
    Vel_widgets::Vel_toolbutton* rm5Clock;
    Vel_widgets::Vel_bubblelist* rm5ClockList;
    Vel_widgets::Vel_toolbutton* rm5Rate;
    Vel_widgets::Vel_infobox* rm5Info;
    Vel_widgets::Vel_toolbutton* pe6Rate;
    Vel_widgets::Vel_infobox* pe6Info;
    DockTriggerSection* single;
    DockTriggerSection* rmx;
    DockTriggerSection* vt7g;
    DockTriggerSection* rm5x;
    DockTriggerSection* pe6;

    // Static like the function it calls, so number formatting can be checked without a page or a
    // workspace.
    static QString engineering(double x, int digits, const QString& unit)
    {
        return DockPageTools::engineeringText(x, digits, unit);
    }
    // Returns a copy, so a text taken before a slot runs can be compared with the one after it.
    // The clock getters read the page's sampling texts.
    QString vt7Clocktext() const { return p.vt7SamplingText_; }
    QString vt7ResolutionText() const { return p.vt7ResolutionText_; }
    QString vt7CaptureText() const { return p.vt7CaptureText_; }
    QString rmxClockText() const { return p.rmxSamplingText_; }
    QString rmxCaptureText() const { return p.rmxCaptureText_; }
    QString rm5ClockText() const { return p.rm5SamplingText_; }
    QString rm5CaptureText() const { return p.rm5CaptureText_; }
    QString pa2RateText() const { return p.pa2SamplingText_; }
    QString ktCaptureText() const { return p.ktCaptureText_; }
    QString ktGeneratorText() const { return p.ktGeneratorText_; }

    // The summaries.
    void updateKTInfo() { p.updateKTInfo(); }
    void updateRMxInfo() { p.updateRMxInfo(); }
    void updateVT7GInfo() { p.updateVT7GInfo(); }
    void updateRM5xInfo() { p.updateRM5xInfo(); }
    void updatePE6Info() { p.updatePE6Info(); }
    void updatePA2Info() { p.updatePA2Info(); }

    // The quick settings.
    void onRMxsampleApply(qlonglong value) { p.onRMxsampleApply(value); }
    // Without an argument, this slot and the next three can work only from state held elsewhere,
    // so set that up before the call. The RMx slot above is handed its value.
    void onVT7GsampleApply() { p.onVT7GsampleApply(); }
    void onRM5xsampleApply() { p.onRM5xsampleApply(); }
    void onPE6sampleApply() { p.onPE6sampleApply(); }
    void onPA2sampleApply() { p.onPA2sampleApply(); }
    // The index is passed on unchecked, so a test can also hand in one that is out of range.
    void onPA2SamplingRateApply(int index) { p.onPA2SamplingRateApply(index); }
    void onRMxSamplingClockChanged(int index) { p.onRMxSamplingClockChanged(index); }
    void onVT7SamplingClockChanged(int index) { p.onVT7SamplingClockChanged(index); }
    void onRMxTriggerOutChanged(int index) { p.onRMxTriggerOutChanged(index); }
    void onVT7TriggerOutChanged(int index) { p.onVT7TriggerOutChanged(index); }
    void onRM5xTriggerOutChanged(int index) { p.onRM5xTriggerOutChanged(index); }
    void onVT7TriggerProbeSourceChanged(int index) { p.onVT7TriggerProbeSourceChanged(index); }
    void onTriggerModeChanged(int index) { p.onTriggerModeChanged(index); }

    // The KT section.
    void onModeChanged(int index) { p.onModeChanged(index); }
    void onTargetVoltage(int index) { p.onTargetVoltage(index); }
    void onSamplingRateApply(int value) { p.onSamplingRateApply(value); }
    void onKTCapabilitiesUpdate() { p.onKTCapabilitiesUpdate(); }
    void onKTMemoryApply() { p.onKTMemoryApply(); }
};
