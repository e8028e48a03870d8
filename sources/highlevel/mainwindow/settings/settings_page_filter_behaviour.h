#pragma once

#include "highlevel/mainwindow/settings/settings_page.h"
#include "vel_widgets/controls/vel_radiobutton.h"

#include <QButtonGroup>

// The smart-filter rule for sub-packets. The dialog never offers this page
// but still loads and stores its choice.
class SettingsPageFilterBehaviour : public SettingsPage
{
    Q_OBJECT

public:
    explicit SettingsPageFilterBehaviour(QWidget* parent);

    // True when the second button is chosen; false also with neither chosen.
    bool getSmartFilter() const;
    Vel_widgets::Vel_radiobutton& onlySubpacketButton() { return onlySubpackets; }
    Vel_widgets::Vel_radiobutton& allPacketsButton() { return allPackets; }

public slots:
    void setSmartFilter(bool include_all);

protected:
    void retranslateUi() override;

private:
    QButtonGroup group;
    Vel_widgets::Vel_radiobutton onlySubpackets;
    Vel_widgets::Vel_radiobutton allPackets;
};
