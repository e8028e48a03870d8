#pragma once

// The VT7G form popups that edit per-probe settings (threshold, pull-ups):
// a strip with one tab per probe (two per channel group, "Probe A" ...), a
// copy of the configuration holding every probe's edits until Apply writes
// them all at once, and the probe shown. A record without groups shows no
// probe, and Apply then writes nothing.

#include "highlevel/mainwindow/devicepopups/device_form_popup.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"

#include <memory>
#include <vector>

namespace Vel_widgets {
class Vel_tab;
class Vel_tab_item_textonly;
} // namespace Vel_widgets

class Vt7gProbePopup : public DeviceFormPopup
{
    Q_OBJECT

public:
    explicit Vt7gProbePopup(QWidget* parent);
    ~Vt7gProbePopup() override;

    Vel_widgets::Vel_tab* probeStrip() const { return strip_; }
    // The probe shown; -1 for none.
    int currentProbe() const { return currentProbe_; }
    int probeCount() const;
    static QString probeName(int probe);

    void themeChanged() override;

public slots:
    void actualise() override;
    void onApply() override;
    void onProbeChanged(int probe);

protected:
    // Probe p: bank p mod 2 of group p div 2 of the copy.
    vt7g::bank_t& probe(int p);
    vt7g::config* copy() const { return copy_.get(); }
    // After a fresh copy was read (the family is checked).
    virtual void copyRead(Workspace_device&) {}
    // The controls into the copy's probe, and the copy's probe into them.
    virtual void storeProbe(int p) = 0;
    virtual void showProbe(int p) = 0;
    void dropCopy() override;
    // Probe tab texts again (language change).
    void renameProbes();

private:
    std::unique_ptr<vt7g::config> copy_;
    int currentProbe_ = -1;
    Vel_widgets::Vel_tab* strip_;
    std::vector<std::shared_ptr<Vel_widgets::Vel_tab_item_textonly>> items_;
};
