/*
 * Builds the control server form and converts between its controls and a ServerSet. The
 * constructor creates the rows, sets the port limits and then loads a default record, so the form
 * has defined values before any caller sets one. After that setServerSettings and
 * getServerSettings are mirror images: a field added to one needs its line in the other.
 */
#include "highlevel/mainwindow/settings/settings_page_server.h"

#include <QBoxLayout>

SettingsPageServer::SettingsPageServer(QWidget* parent)
    : SettingsPage(parent), enable(this, QString()), launchAtStart(this, QString()), ipv4Text(this),
      ipv4(this), commandPortText(this), commandPort(this), signalPortText(this), signalPort(this),
      rawPortText(this), rawPort(this)
{
    addRow(&enable);
    addRow(&launchAtStart);
    const std::initializer_list<std::pair<QLabel*, QWidget*>> rows{{&ipv4Text, &ipv4},
                                                                   {&commandPortText, &commandPort},
                                                                   {&signalPortText, &signalPort},
                                                                   {&rawPortText, &rawPort}};
    // The stretch of 1 gives the field the spare width of its row, while the label keeps its own
    // size.
    for (const auto& [label, field] : rows) {
        label->setFont(pageFont(label_pixels));
        auto* row = new QHBoxLayout;
        row->addWidget(label);
        row->addWidget(field, 1);
        addRow(row);
    }
    // The limits are those of a 16-bit port, so the casts to quint16 in getServerSettings lose
    // nothing. They are set before the values are loaded, so a port such as 50000 is not held to a
    // narrower range.
    for (Vel_widgets::Vel_spinbox* spin : {&commandPort, &signalPort, &rawPort})
        spin->setRange(0, 65535);
    finishPage();
    setServerSettings(ServerSet());
}

void SettingsPageServer::setServerSettings(const ServerSet& set)
{
    enable.setChecked(set.enable);
    launchAtStart.setChecked(set.launch_at_start);
    ipv4.setText(set.ipv4);
    commandPort.setValue(set.port_cmd);
    signalPort.setValue(set.port_signal);
    rawPort.setValue(set.port_raw);
}

ServerSet SettingsPageServer::getServerSettings() const
{
    // Starts from a default record, and the controls then overwrite the fields below.
    ServerSet set;
    set.enable = enable.isChecked();
    set.launch_at_start = launchAtStart.isChecked();
    set.ipv4 = ipv4.text();
    set.port_cmd = static_cast<quint16>(commandPort.value());
    set.port_signal = static_cast<quint16>(signalPort.value());
    set.port_raw = static_cast<quint16>(rawPort.value());
    return set;
}

void SettingsPageServer::retranslateUi()
{
    heading.setText(tr("Control server settings"));
    enable.setText(tr("Enable server connection"));
    enable.setLogName(QStringLiteral("SettingWindow/Server/Enable"));
    launchAtStart.setText(tr("Launch server when starting Zelvaro"));
    ipv4Text.setText(tr("IPv4 address:"));
    commandPortText.setText(tr("Port for commands"));
    signalPortText.setText(tr("Port for signals"));
    rawPortText.setText(tr("Port for decoded data"));
}
