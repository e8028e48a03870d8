#pragma once

// One of each device settings popup, as the dock creates them: it finds the
// popup of a setting for the current workspace's family, passes the
// workspace and theme changes to all of them, and relays the capture-period
// popups' and the KT memory split's writes.

#include "highlevel/workspace/workspace.h"
#include "hw/device_identification.h"

#include <QList>
#include <QObject>
#include <QPointer>

class CapturePeriodWidget;
class DevicePopup;
class QWidget;

class DevicePopupSet : public QObject
{
    Q_OBJECT

public:
    // memory_split, in_out and clear_set_channel serve the KT; drawing_grid
    // (the signal overlay's grid) every family.
    enum class setting {
        capture_period,
        sampling_rate,
        logic_level,
        inputs,
        memory_split,
        in_out,
        clear_set_channel,
        drawing_grid
    };

    // The popups are children of parent (the dock places each in a bubble).
    explicit DevicePopupSet(QWidget* parent);

    // The popup of that setting for the family; null when the family has
    // none (a PA2 has only a capture period, a PE6 no inputs ...). A popup
    // added for family none serves every family.
    DevicePopup* popup(setting which, hw::device_t family) const;
    // The popup of that setting for the current workspace, actualised;
    // null without a workspace or without such a popup for its family.
    DevicePopup* prepare(setting which);
    const QList<DevicePopup*>& all() const { return popups_; }

    void themeChanged();

signals:
    // A capture-period popup wrote a new number of samples.
    void sampleApply();
    // The KT memory split was applied.
    void memoryApplied();

public slots:
    void workspaceChanged(Workspace* from, Workspace* to);

private:
    struct entry
    {
        setting which;
        hw::device_t family;
        DevicePopup* popup;
    };
    void add(setting which, hw::device_t family, DevicePopup* popup);

    QList<entry> entries_;
    QList<DevicePopup*> popups_;
    QPointer<Workspace> workspace_;
};
