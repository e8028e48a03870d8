#pragma once

// The KT in/out popup: per channel whether it is an input, a push-pull or
// an open-drain output, which way its internal 10 kOhm resistor pulls, and
// whether the pairs CH1/CH2 and CH3/CH4 work as differential inputs. The
// model and the run mode limit what is offered; the schematic follows every
// edit. Apply merges these settings into the record as it is at Apply.

#include "highlevel/mainwindow/devicepopups/device_popup.h"
#include "hw/kt/kt_capabilities.h"
#include "hw/kt/kt_config.h"

#include <array>
#include <memory>
#include <vector>

class KtInOutSchema;
class QButtonGroup;
class QLabel;

namespace Vel_widgets {
class Vel_button;
class Vel_checkbox;
class Vel_combobox;
class Vel_infobox;
class Vel_radiobutton;
class Vel_tab;
class Vel_tab_item_textonly;
} // namespace Vel_widgets

class KtInOutWidget : public DevicePopup
{
    Q_OBJECT

public:
    explicit KtInOutWidget(QWidget* parent);
    ~KtInOutWidget() override;

    const kt::config& workingCopy() const { return copy_; }

    Vel_widgets::Vel_tab* channelList() const { return tabs_; }
    Vel_widgets::Vel_infobox* infoBox() const { return info_; }
    QLabel* pairNote() const { return pairNote_; }
    Vel_widgets::Vel_button* individualButton() const { return individual_; }
    Vel_widgets::Vel_checkbox* differentialBox() const { return differential_; }
    QLabel* probeModeLabel() const { return probeLabel_; }
    Vel_widgets::Vel_combobox* probeModeBox() const { return probeMode_; }
    bool probeModeEnabled(int item) const;
    Vel_widgets::Vel_radiobutton* resistorChoice(int id) const
    {
        return radios_.at(static_cast<std::size_t>(id));
    }
    QButtonGroup* resistorGroup() const { return resistors_; }
    KtInOutSchema* schema() const { return schema_; }
    Vel_widgets::Vel_button* applyButton() const { return apply_; }
    Vel_widgets::Vel_button* cancelButton() const { return cancel_; }

    void themeChanged() override;

signals:
    // The use of a pair or a channel's probe mode changed.
    void updateButtons();

public slots:
    void actualise() override;
    // Reloads at once from a new current workspace.
    void workspaceChanged(Workspace* from, Workspace* to) override;
    void updateTextAndView(int index);
    void onUseAsDifferentialChecked(bool checked);
    void onUseAsIndividualClicked();
    void onProbeModeChangeForCh(int index);
    void onPullUpDownChanged(int id);
    void onApply() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dropCopy() override { hasCopy_ = false; }

private:
    void retranslate();
    void setOpenDrainText();
    void updateChannelView(int channel);
    void updateDiffPairView(int pair);
    void setProbeModeEnabled(int item, bool enabled);
    void checkResistor(int id);
    int currentTab() const;

    kt::config copy_;
    kt::capabilities caps_;
    bool hasCopy_ = false;

    QLabel* title_;
    Vel_widgets::Vel_tab* tabs_;
    std::vector<std::shared_ptr<Vel_widgets::Vel_tab_item_textonly>> items_;
    QWidget* panel_;
    Vel_widgets::Vel_infobox* info_;
    QLabel* pairNote_;
    Vel_widgets::Vel_button* individual_;
    Vel_widgets::Vel_checkbox* differential_;
    QLabel* probeLabel_;
    Vel_widgets::Vel_combobox* probeMode_;
    QButtonGroup* resistors_;
    std::array<Vel_widgets::Vel_radiobutton*, 3> radios_{};
    KtInOutSchema* schema_;
    Vel_widgets::Vel_button* apply_;
    Vel_widgets::Vel_button* cancel_;
};
