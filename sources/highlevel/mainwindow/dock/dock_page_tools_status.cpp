/*
 * Builds the status-bar texts for the current workspace and applies the theme to the page and its
 * controls. On an update request, the capture time, sampling rate and trigger texts are computed
 * from the device and from texts the page keeps, stored in the workspace's UI, and then announced
 * by a signal. The trigger text relies on the records filled by the trigger summaries, so those
 * have to be up to date first. The theme part sets the page's own style sheet where that applies
 * and then goes through the child widgets type by type.
 */
#include "highlevel/mainwindow/dock/dock_page_tools.h"

#include "features/trs/manager.h"
#include "highlevel/mainwindow/devicepopups/device_popup.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetwidget.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/mainwindow/dock/item_triggerposition.h"
#include "highlevel/mainwindow/splitterview/csvexport/export_to_csv_widget.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/pe6/config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"
#include "vel_widgets/bubbles/vel_bubbleslider.h"
#include "vel_widgets/bubbles/vel_bubbleslider_sample.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_doublestatebutton.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_toolbutton.h"
#include "vel_widgets/controls/vel_toolbutton_editor.h"
#include "vel_widgets/controls/vel_warningbutton.h"
#include "vel_widgets/sections/vel_toolbox.h"
#include "vel_widgets/theme/vel_color.h"

#include <stdexcept>

// The status-bar texts of the current workspace and the page's theme.

void DockPageTools::onNeedUpdateStatusInfo()
{
    if (!workspace_)
        return;
    // Answered now: the binding has nothing left to compute.
    workspace_->get_ui()->take_status_info_refresh();
    statusbar_info_str_t info;
    info.capture_time = getCaptureTimeInfo();
    info.sampling_rate = getSamplingRate();
    info.trigger = getTriggerInfo();
    workspace_->get_ui()->set_status_info(info);
    // Emitted after the new texts are stored, so a receiver that calls getStatusInfo() reads these
    // and not the previous ones.
    emit updateSignalInfo();
}

void DockPageTools::onNeedInitStatusInfo()
{
    if (!workspace_)
        return;
    // Replaces all the texts with empty ones. Unlike the update above, it emits no signal.
    workspace_->get_ui()->set_status_info(statusbar_info_str_t{});
}

statusbar_info_str_t DockPageTools::getStatusInfo()
{
    if (!workspace_)
        return {};
    return workspace_->get_ui()->get_status_info();
}

// Picks the trigger record the status bar shows, together with its slot number, which
// getTriggerInfo() needs to ask whether that slot was met. The pointer refers to a member of the
// page and is never null: families without two records get slot 0 and the single trigger's record.
std::pair<int, const trigger_info_str_t*> DockPageTools::statusTriggerRecord()
{
    const auto records = twoTriggerRecords(deviceType());
    if (!records.first)
        return {0, &trigInfo_};
    // The slot that was armed tells, A before B; without one, a set slot
    // that could not be armed says so.
    const QString none = tr("No trigger");
    // A record not filled yet has an empty title and counts as unset. The comparison is between
    // translated texts, so it relies on the summaries making the title with the same translation.
    const auto set = [&none](const trigger_info_str_t& r) { return !r.title.isEmpty() && r.title != none; };
    // The order tried is A armed, B armed, A not armed, B not armed. With A set but not armed and
    // B armed, B is shown; with A unset and B not armed, the second round finds B.
    for (const bool armed : {true, false}) {
        for (const int slot : {0, 1}) {
            const trigger_info_str_t* record = slot == 0 ? records.first : records.second;
            if (set(*record) && record->armed == armed)
                return {slot, record};
        }
    }
    // Neither slot is set, so A's record stands for both and its title is what appears.
    return {0, records.first};
}

QString DockPageTools::getTriggerInfo()
{
    if (!workspace_)
        return {};
    const auto [slot, shown] = statusTriggerRecord();
    const trigger_info_str_t& record = *shown;
    if (record.title.isEmpty())
        return {};
    // Only the title is in the text when the replacement below runs, so a detail that contains the
    // same word stays untouched.
    QString text = record.title + QLatin1Char('\n');
    // Met only when armed now, armed for the last run, and met by it: before
    // a run has met it, and for a slot that cannot trigger, the title stays.
    if (record.armed && workspace_->get_device()->trigger_met(slot))
        text.replace(tr("Trigger"), tr("Trig'd"), Qt::CaseSensitive);
    if (!record.detail.isEmpty())
        text += record.detail;
    return text;
}

QString DockPageTools::getCaptureTimeInfo()
{
    const int type = deviceType();
    // This test also guards the dereference of workspace_ below, so a type from 2 to 8 must imply
    // that a workspace exists.
    if (type < 2 || type > 8)
        return {};
    Workspace_device& device = *workspace_->get_device();
    // The clock of the last capture, not of the configuration now.
    bool external = false;
    QString length;
    // Types 4, 5 and 7 look up their clock here. For 2, 3, 6 and 8 external stays false, so their
    // heading always speaks of time.
    switch (type) {
    case 2:
        length = rmCaptureText_;
        break;
    case 3:
        length = ktCaptureText_;
        break;
    case 4:
        external = device.get_rm3x_capture_config().ext_clock;
        length = rmxCaptureText_;
        break;
    case 5: {
        const vt7g::config config = device.get_vt7g_capture_config();
        // Both the master group number and the group lookup are inside the try, since an
        // out-of-range group throws. Such a configuration is reported as internally clocked
        // instead of ending the status update.
        try {
            external = config.group(static_cast<int>(config.master_group_number())).state_clk_mode !=
                       vt7g::state_clk_mode_t::internal;
        } catch (const std::out_of_range&) {
            external = false;
        }
        length = vt7CaptureText_;
        break;
    }
    case 6:
        length = pa2CaptureText_;
        break;
    case 7:
        external = device.get_rm5x_capture_config().ext_clock != 0;
        length = rm5CaptureText_;
        break;
    case 8:
        length = pe6CaptureText_;
        break;
    }
    // Comes after the switch because it replaces the configured length for any family, yet still
    // needs the clock found there to choose between samples and time.
    if (device.last_run_stopped())
        length = keptCaptureText(device, external);
    return (external ? tr("Captured samples\n") : tr("Captured time\n")) + length;
}

QString DockPageTools::keptCaptureText(Workspace_device& device, bool external)
{
    // A stopped run holds what it captured until the stop, not the depth the
    // configuration asked for.
    trs::manager& store = device.get_trs_manager();
    const qint64 held = store.get_available_samples();
    // An empty store gets words instead of a zero length.
    if (held <= 0)
        return tr("nothing kept");
    // With an external clock the sampling period does not tell how long the capture lasted, so the
    // number of samples is given instead.
    if (external)
        return engineeringText(static_cast<double>(held), 3, QStringLiteral("Sa"));
    // For example, 2,000,000 samples held at a period of 5 ns give 0.01, shown in seconds. The
    // cast makes the product a floating-point one.
    return engineeringText(static_cast<double>(held) * store.get_sampling_period(), 2, QStringLiteral("s"));
}

QString DockPageTools::getSamplingRate()
{
    const int type = deviceType();
    if (type < 2 || type > 8)
        return {};
    QString rate;
    // Type 2 has one fixed rate, type 3 is read from its slider at the time of the call, and the
    // others use a text the page already keeps.
    switch (type) {
    case 2:
        rate = tr("100 Mhz");
        break;
    case 3:
        rate = ktSamplingRateSlider_->getCurrentText();
        break;
    case 4:
        rate = rmxSamplingText_;
        break;
    case 5:
        rate = vt7SamplingText_;
        break;
    case 6:
        rate = pa2SamplingText_;
        break;
    case 7:
        rate = rm5SamplingText_;
        break;
    case 8:
        rate = pe6SamplingText_;
        break;
    }
    return tr("Sampling rate\n") + rate;
}

void DockPageTools::themeChanged()
{
    // The sheet is set here only when the page carries its own rules; the controls are recoloured
    // in either case.
    if (styleRules_ == Vel_widgets::Style_rules::on_self)
        setStyleSheet(styleRules());
    themeControls();
}

QString DockPageTools::styleRules()
{
    using Vel_widgets::Vel_color;
    // The rules match by object name, so the page and its content widget must be named
    // DockToolWidget and DockToolContent or no rule applies. %1 occurs twice, and arg() puts the
    // background colour in both places.
    const QString background = Vel_color::getColor(0).name();
    // The frame's border; the column and everything in it on the page's
    // background, the sections' contents included (they set no sheet of
    // their own inside the page).
    return QStringLiteral("QWidget#DockToolWidget {background-color: %1;border: none;border-right: 1px solid %2;}"
                          "QWidget#DockToolContent, QWidget#DockToolContent * {background-color: %1; border: none;}")
        .arg(background, Vel_color::getColor(3).name());
}

void DockPageTools::themeControls()
{
    // findChildren() searches all levels below the page and also returns subclasses. A control
    // type without a loop here keeps its old colours unless one of the other calls reaches it.
    for (auto* w : findChildren<Vel_widgets::Vel_warningbutton*>())
        w->updateColors();
    for (auto* w : findChildren<Vel_widgets::Vel_toolbox*>())
        w->updateColors();
    for (auto* w : findChildren<Vel_widgets::Vel_toolbutton*>())
        w->updateColors();
    for (auto* w : findChildren<Vel_widgets::Vel_toolbutton_editor*>())
        w->updateColors();
    for (auto* w : findChildren<Vel_widgets::Vel_statebox*>())
        w->updateColors();
    for (auto* w : findChildren<Vel_widgets::Vel_infobox*>())
        w->updateColors();
    // Sliders, trigger editors, popups and the export widget are handed to restyleOnShow_ with a
    // callback instead of being recoloured directly. The callback holds the plain widget pointer,
    // so it must not run once the widget is gone.
    for (auto* w : findChildren<Vel_widgets::Vel_bubbleslider*>())
        restyleOnShow_.restyle(w, [w] { w->updateColors(); });
    for (auto* w : findChildren<Vel_widgets::Vel_bubbleslider_sample*>())
        restyleOnShow_.restyle(w, [w] { w->updateColors(); });
    for (auto* w : findChildren<item_triggerposition*>())
        w->updateColors();
    for (auto* w : findChildren<VarnetWidget*>())
        restyleOnShow_.restyle(w, [w] { w->themeChanged(); });
    // Searching for the base class lets one loop serve every popup derived from it.
    for (auto* w : findChildren<DevicePopup*>())
        restyleOnShow_.restyle(w, [w] { w->themeChanged(); });
    for (auto* w : findChildren<ExportToCsvWidget*>())
        restyleOnShow_.restyle(w, [w] { w->themeChanged(); });
    themeScriptLists();
    for (auto* w : findChildren<ButtonStartStop*>())
        w->themeChanged();
}
