/*
 * Holds a private copy of the device's configuration and moves one probe at a time between that
 * copy and the controls. actualise() reads the copy and shows probe 0, onProbeChanged() stores the
 * probe being left before it shows the next, and onApply() writes the whole copy back.
 * currentProbe_ ties these steps together: while it is -1 the controls belong to no probe and
 * nothing is stored from them.
 */
#include "highlevel/mainwindow/devicepopups/vt7g_probe_popup.h"

#include "highlevel/workspace/workspace_device.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"

#include <QSignalBlocker>

Vt7gProbePopup::Vt7gProbePopup(QWidget* parent)
    : DeviceFormPopup(hw::device_t::vt7g, parent), strip_(new Vel_widgets::Vel_tab(this))
{
    connect(strip_, &Vel_widgets::Vel_tab::itemSelected, this, &Vt7gProbePopup::onProbeChanged);
}

Vt7gProbePopup::~Vt7gProbePopup() = default;

QString Vt7gProbePopup::probeName(int probe)
{
    return tr("Probe ") + QChar('A' + probe);
}

int Vt7gProbePopup::probeCount() const
{
    return copy_ ? static_cast<int>(copy_->groups.size()) * 2 : 0;
}

vt7g::bank_t& Vt7gProbePopup::probe(int p)
{
    // Probe 3 is bank 1 of group 1. A copy must be held when this is called.
    return copy_->groups.at(static_cast<std::size_t>(p / 2)).banks.at(static_cast<std::size_t>(p % 2));
}

void Vt7gProbePopup::themeChanged()
{
    DeviceFormPopup::themeChanged();
    strip_->updateColors();
}

void Vt7gProbePopup::renameProbes()
{
    for (std::size_t p = 0; p < items_.size(); ++p) {
        items_[p]->setText(probeName(static_cast<int>(p)));
    }
    strip_->optimizeSize();
}

void Vt7gProbePopup::dropCopy()
{
    copy_.reset();
    currentProbe_ = -1;
}

void Vt7gProbePopup::actualise()
{
    Workspace_device* device = familyDevice();
    if (device == nullptr) {
        return;
    }
    // Nothing an earlier showing left in the controls reaches the new copy.
    currentProbe_ = -1;
    copy_ = std::make_unique<vt7g::config>(device->get_vt7g_config());
    {
        // The strip selects its first item at each addition; the probe is
        // shown once, below.
        const QSignalBlocker blocker(strip_);
        strip_->clear();
        items_.clear();
        for (int p = 0; p < probeCount(); ++p) {
            auto item = std::make_shared<Vel_widgets::Vel_tab_item_textonly>(strip_, p, probeName(p));
            items_.push_back(item);
            strip_->addItem(item);
        }
    }
    // Runs before the first showProbe(), so a subclass can prepare its controls for the device
    // before values go into them.
    copyRead(*device);
    if (probeCount() > 0) {
        onProbeChanged(0);
    }
    adjustSize();
}

void Vt7gProbePopup::onProbeChanged(int p)
{
    if (p < 0 || p >= probeCount()) {
        return;
    }
    if (currentProbe_ >= 0) {
        storeProbe(currentProbe_);
    }
    showProbe(p);
    currentProbe_ = p;
    // The strip lags behind when the change did not come from a tab; blocking its signals keeps
    // the selection from calling this slot again.
    if (strip_->getCurrentItem() != p) {
        const QSignalBlocker blocker(strip_);
        strip_->setCurrentItem(p);
    }
    adjustSize();
}

void Vt7gProbePopup::onApply()
{
    Workspace_device* device = familyDevice();
    // Only a copy read from the current workspace, with probes, is written.
    if (device == nullptr || probeCount() == 0 || currentProbe_ < 0) {
        return;
    }
    // Stores the shown probe's controls into the copy, even when probe 0 is already shown; without
    // this the latest edits would not be written.
    onProbeChanged(0);
    device->set_vt7g_config(*copy_);
    markWritten();
    emit onHide();
}
