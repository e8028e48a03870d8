/*
 * Maps one bool to a pair of exclusive radio buttons and back. Neither button is checked by the
 * constructor, so the choice comes from setSmartFilter() or a click.
 */
#include "highlevel/mainwindow/settings/settings_page_filter_behaviour.h"

SettingsPageFilterBehaviour::SettingsPageFilterBehaviour(QWidget* parent)
    : SettingsPage(parent), group(this), onlySubpackets(this, QString()), allPackets(this, QString())
{
    group.setExclusive(true);
    group.addButton(&onlySubpackets, 0);
    group.addButton(&allPackets, 1);
    addRow(&onlySubpackets);
    addRow(&allPackets);
    finishPage();
}

bool SettingsPageFilterBehaviour::getSmartFilter() const
{
    // After setSmartFilter(true) the group has unchecked the first button, so this is !false &&
    // true, which gives true. With neither checked it is !false && false, so false.
    return !onlySubpackets.isChecked() && allPackets.isChecked();
}

void SettingsPageFilterBehaviour::setSmartFilter(bool include_all)
{
    // In an exclusive group only checking a button changes the choice.
    (include_all ? allPackets : onlySubpackets).setChecked(true);
}

void SettingsPageFilterBehaviour::retranslateUi()
{
    heading.setText(tr("SmartFilter behaviour"));
    onlySubpackets.setText(tr("Show only subpacket that are included by smartfilter's time constrain."));
    onlySubpackets.setLogName(QStringLiteral("SettingWindow/SmartFilter/Only_subpacket"));
    allPackets.setText(tr("Include all subpacket if parent packets are included by smartfilter."));
    allPackets.setLogName(QStringLiteral("SettingWindow/SmartFilter/All_packets"));
}
