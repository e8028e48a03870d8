#include "highlevel/mainwindow/devicepopups/device_popup_set.h"

#include "highlevel/mainwindow/devicepopups/pa2_capture_period_widget.h"
#include "highlevel/mainwindow/devicepopups/pe6_capture_period_widget.h"
#include "highlevel/mainwindow/devicepopups/pe6_logic_level_widget.h"
#include "highlevel/mainwindow/devicepopups/pe6_sampling_rate_widget.h"
#include "highlevel/mainwindow/devicepopups/rm5x_capture_period_widget.h"
#include "highlevel/mainwindow/devicepopups/rm5x_input_widget.h"
#include "highlevel/mainwindow/devicepopups/rm5x_logic_level_widget.h"
#include "highlevel/mainwindow/devicepopups/vt7g_capture_period_widget.h"
#include "highlevel/mainwindow/devicepopups/vt7g_input_widget.h"
#include "highlevel/mainwindow/devicepopups/vt7g_logic_level_widget.h"
#include "highlevel/mainwindow/devicepopups/vt7g_sampling_rate_widget.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"

DevicePopupSet::DevicePopupSet(QWidget* parent) : QObject(parent)
{
    using hw::device_t;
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
}

void DevicePopupSet::add(setting which, hw::device_t family, DevicePopup* popup)
{
    popup->hide();
    entries_.append({which, family, popup});
    popups_.append(popup);
    if (auto* list = qobject_cast<CapturePeriodWidget*>(popup)) {
        connect(list, &CapturePeriodWidget::sampleApply, this, &DevicePopupSet::sampleApply);
    }
}

DevicePopup* DevicePopupSet::popup(setting which, hw::device_t family) const
{
    for (const entry& e : entries_) {
        if (e.which == which && e.family == family) {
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
    workspace_ = to;
    for (DevicePopup* popup : popups_) {
        popup->workspaceChanged(from, to);
    }
}
