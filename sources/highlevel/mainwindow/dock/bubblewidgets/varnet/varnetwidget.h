#pragma once

// The trigger editor of one trigger slot, shown by the dock in a bubble: a
// list of the modes the device offers and one page per mode, with OK and
// Cancel. OK turns the current page's choices into the slot's trigger
// steps and mode, keeps every page's choices in the slot's trigger
// settings, and writes what the family configuration holds of the trigger
// (VT7G fast triggers, the trigger input's impedance and threshold).

#include "features/varnet/vnt_mode.h"

#include <QWidget>

#include <memory>
#include <vector>

class PageVarnetBus;
class PageVarnetEdge;
class PageVarnetExtRMx;
class PageVarnetKelvrix;
class PageVarnetLogicChange;
class PageVarnetMultiStep;
class PageVarnetNoProtocols;
class PageVarnetNoTrig;
class PageVarnetProtocols;
class PageVarnetPulse;
class QHBoxLayout;
class QStackedWidget;
class QVBoxLayout;
class Workspace;

namespace Vel_widgets {
class Vel_button;
class Vel_tab;
class Vel_tab_item_textonly;
} // namespace Vel_widgets

class VarnetWidget : public QWidget
{
    Q_OBJECT

public:
    explicit VarnetWidget(QWidget* parent);
    ~VarnetWidget() override;

    // Selects the list item of a mode, then re-checks OK.
    void setMode(vnt::mode_t mode);
    void themeChanged();

    int slot() const { return slot_; }
    Vel_widgets::Vel_tab* modeList() const { return modes_; }
    QStackedWidget* pages() const { return stack_; }
    Vel_widgets::Vel_button* okButton() const { return ok_; }
    Vel_widgets::Vel_button* cancelButton() const { return cancel_; }
    PageVarnetEdge* edgePage() const { return edge_; }
    PageVarnetLogicChange* logicChangePage() const { return logic_; }
    PageVarnetPulse* pulsePage() const { return pulse_; }
    PageVarnetMultiStep* multiStepPage() const { return multi_; }
    PageVarnetBus* busPage() const { return bus_; }
    PageVarnetKelvrix* accessoryPage() const { return accessory_; }
    PageVarnetExtRMx* externalPage() const { return external_; }

    // Protocol triggers: the page shown without decoders, and one page per
    // trigger script of the slot (list and stack index 9 + i).
    PageVarnetNoProtocols* noProtocolsPage() const { return noProtocols_; }
    const std::vector<std::shared_ptr<PageVarnetProtocols>>& protocolPages() const { return protocols_; }

public slots:
    // Opens the editor on a slot (0 A, 1 B): rebuilds the list and restores
    // every page from the slot's settings.
    void actualise(int num_trig = 0);
    void workspaceChanged(Workspace* from, Workspace* to);
    void onHideNeed();

signals:
    void onHide();
    void onApplied();
    void maintainThisBubbleShown(bool shown);

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void initialize();
    void onApply();
    void onReport();
    void onReport(int);
    // A decoder added from the page shown without decoders: the list and the
    // protocol pages are built again and the new decoder's page shows; the
    // other pages keep what was entered and not yet applied.
    void onDecoderAdded(quint64 decoder_id);

private:
    void retranslate();
    // Empties the mode list and drops the protocol pages.
    void clearModeList();
    // The fixed items of the list, shown as the device and the workspace
    // allow.
    void addFixedItems();
    // The warning shown when Apply meets an invalid pulse page.
    void warnInvalidPulse();

    // Protocol triggers (varnetwidget_protocols.cpp).
    // Lists a page per trigger script of the slot when the slot offers them.
    void addProtocolPages();
    // The index of the protocol page of a decoder's trigger script; -1 when
    // it has none.
    int protocolPageOf(quint64 decoder_id) const;
    // Applies the protocol page of a list index: false when the script
    // refused the entries or there is nothing to apply; nothing is stored then.
    bool applyProtocol(int list_index);
    // Once the steps build of an accepted protocol Apply has ended.
    void waitForProtocolSteps();

    QHBoxLayout* layout_;
    Vel_widgets::Vel_tab* modes_;
    QVBoxLayout* column_;
    QStackedWidget* stack_;
    PageVarnetNoTrig* noTrigger_;
    PageVarnetEdge* edge_;
    PageVarnetLogicChange* logic_;
    PageVarnetPulse* pulse_;
    PageVarnetMultiStep* multi_;
    PageVarnetBus* bus_;
    PageVarnetNoProtocols* noProtocols_;
    PageVarnetKelvrix* accessory_;
    PageVarnetExtRMx* external_;
    QHBoxLayout* buttons_;
    Vel_widgets::Vel_button* cancel_;
    Vel_widgets::Vel_button* ok_;
    std::vector<std::shared_ptr<Vel_widgets::Vel_tab_item_textonly>> items_;
    std::vector<std::shared_ptr<PageVarnetProtocols>> protocols_;
    int slot_ = 0;
    Workspace* workspace_ = nullptr;
    int protocolIndex_ = 0;
};
