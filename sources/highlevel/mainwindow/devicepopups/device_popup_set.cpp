/*
 * Creates the settings popups, registers each under a setting and a device family, and looks them
 * up by that pair. prepare() is the path to showing one: it takes the family from the current
 * workspace, finds the popup and reloads it. Workspace and theme changes go to every popup, shown
 * or not, so a hidden one is never left on an old workspace. The lists hold plain pointers, as the
 * parent widget owns the popups.
 */
#include "highlevel/mainwindow/devicepopups/device_popup_set.h"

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
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"

DevicePopupSet::DevicePopupSet(QWidget* parent) : QObject(parent)
{
    using hw::device_t;
    // A popup can be found only if it is registered here; a pair left out makes popup() return
    // null.
    add(setting::capture_period, device_t::pa, new PA2CapturePeriodWidget(parent));
    add(setting::capture_period, device_t::pe6, new PE6CapturePeriodWidget(parent));
    add(setting::capture_period, device_t::vt7g, new VT7GCapturePeriodWidget(parent));
    add(setting::capture_period, device_t::rm5x, new RM5xCapturePeriodWidget(parent));
    add(setting::sampling_rate, device_t::pe6, new PE6SamplingRateWidget(parent));
    add(setting::sampling_rate, device_t::vt7g, new VT7GSamplingRateWidget(parent));
    add(setting::logic_level, device_t::pe6, new PE6LogicLevelWidget(parent));
    add(setting::logic_level, device_t::rm5x, new Rm5xLogicLevelWidget(parent));
    add(setting::logic_level, device_t::vt7g, new Vt7GLogicLevelWidget(parent));
    add(setting::inputs, device_t::vt7g, new Vt7GInputWidget(parent));
    add(setting::inputs, device_t::rm5x, new Rm5xInputWidget(parent));
    add(setting::sampling_rate, device_t::rm5x, new RM5xSamplingRateWidget(parent));
    add(setting::logic_level, device_t::rm3x, new RmxLogicLevelWidget(parent));
    add(setting::inputs, device_t::rm3x, new RmxInputWidget(parent));
    auto* memory = new DeviceMemoryWidget(parent);
    // Connected here because add() relays only the capture-period popups.
    connect(memory, &DeviceMemoryWidget::onValueChanged, this, &DevicePopupSet::memoryApplied);
    add(setting::memory_split, device_t::kt, memory);
    add(setting::in_out, device_t::kt, new KtInOutWidget(parent));
    add(setting::clear_set_channel, device_t::kt, new ClearSetChannelWidget(parent));
    // Family none makes the lookup accept this popup whatever device the workspace has.
    add(setting::drawing_grid, device_t::none, new GenDrawWidget(parent));
}

void DevicePopupSet::add(setting which, hw::device_t family, DevicePopup* popup)
{
    // Hidden explicitly, since a child widget would otherwise appear together with its parent.
    popup->hide();
    entries_.append({which, family, popup});
    popups_.append(popup);
    // The cast gives null for the other popup classes, so they are registered without a relay.
    if (auto* list = qobject_cast<CapturePeriodWidget*>(popup)) {
        connect(list, &CapturePeriodWidget::sampleApply, this, &DevicePopupSet::sampleApply);
    }
}

DevicePopup* DevicePopupSet::popup(setting which, hw::device_t family) const
{
    // The first match in order of registration wins. A family none entry added ahead of a family's
    // own entry for the same setting would hide it.
    for (const entry& e : entries_) {
        if (e.which == which && (e.family == family || e.family == hw::device_t::none)) {
            return e.popup;
        }
    }
    return nullptr;
}

DevicePopup* DevicePopupSet::prepare(setting which)
{
    if (workspace_ == nullptr) {
        return nullptr;
    }
    DevicePopup* found = popup(which, workspace_->get_device()->get_type());
    if (found != nullptr) {
        // Reloaded on each request, so the popup shows the device's present settings and not those
        // of its last use.
        found->actualise();
    }
    return found;
}

void DevicePopupSet::themeChanged()
{
    for (DevicePopup* popup : popups_) {
        popup->themeChanged();
    }
}

void DevicePopupSet::workspaceChanged(Workspace* from, Workspace* to)
{
    // Stored before the popups are told, so a prepare() called in answer to one of their signals
    // already uses the new workspace.
    workspace_ = to;
    for (DevicePopup* popup : popups_) {
        popup->workspaceChanged(from, to);
    }
}
