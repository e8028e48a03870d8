/*
 * Shows the proxy choice as three exclusive radio buttons with fields for a manual proxy, and
 * converts between these controls and a ProxySet. The button ids are the ProxyKind values, so a
 * stored type finds its button directly. Enabling runs in a chain: onProxyTypeChanged() handles
 * the host, port and authentication box, then passes the combined state on to
 * onProxyHttpAuthentificationUsed() for the credentials. User clicks and setProxySettings() both
 * go through that chain.
 */
#include "highlevel/mainwindow/settings/settings_page_connection.h"

#include <QBoxLayout>

namespace {

constexpr int port_min_width = 80;
// Port numbers have 16 bits, so 65535 is the highest.
constexpr int port_max = 65535;

} // namespace

SettingsPageConnection::SettingsPageConnection(QWidget* parent)
    : SettingsPage(parent), group(this), noProxy(this, QString()), systemProxy(this, QString()),
      manualProxy(this, QString()), hostText(this), host(this), portText(this), port(this),
      authentication(this, QString()), userText(this), user(this), passwordText(this), password(this)
{
    group.setExclusive(true);
    // The ids must stay equal to the stored proxy types, because setProxySettings() looks buttons
    // up by type and getProxySettings() switches on the checked id.
    group.addButton(&noProxy, static_cast<int>(ProxyKind::None));
    group.addButton(&systemProxy, static_cast<int>(ProxyKind::System));
    group.addButton(&manualProxy, static_cast<int>(ProxyKind::Http));

    for (QLabel* label : {&hostText, &portText, &userText, &passwordText})
        label->setFont(pageFont(label_pixels));
    port.setRange(0, port_max);
    port.setMinimumWidth(port_min_width);
    // Masked on screen; Qt also keeps a password field out of the clipboard.
    password.setEchoMode(QLineEdit::Password);

    addRow(&noProxy);
    addRow(&systemProxy);
    addRow(&manualProxy);
    QBoxLayout* hostRow = addIndentedRow();
    hostRow->addWidget(&hostText);
    hostRow->addWidget(&host, 1);
    hostRow->addWidget(&portText);
    hostRow->addWidget(&port);
    QBoxLayout* authenticationRow = addIndentedRow();
    authenticationRow->addWidget(&authentication);
    QBoxLayout* userRow = addIndentedRow();
    userRow->addWidget(&userText);
    userRow->addWidget(&user, 1);
    userRow->addWidget(&passwordText);
    userRow->addWidget(&password, 1);

    connect(&group, &QButtonGroup::idClicked, this, &SettingsPageConnection::onProxyTypeChanged);
    connect(&authentication, &QAbstractButton::clicked, this,
            &SettingsPageConnection::onProxyHttpAuthentificationUsed);

    finishPage();
    // Loads a default record so that the enabled states match the selection before the dialog
    // supplies stored values.
    setProxySettings(ProxySet());
}

// Ids other than 0 and 2 give the system button, so typeButton(1) and typeButton(7) return the
// same one.
const Vel_widgets::Vel_radiobutton& SettingsPageConnection::typeButton(int id) const
{
    return id == 0 ? noProxy : id == 2 ? manualProxy : systemProxy;
}

Vel_widgets::Vel_radiobutton& SettingsPageConnection::typeButton(int id)
{
    return id == 0 ? noProxy : id == 2 ? manualProxy : systemProxy;
}

void SettingsPageConnection::setProxySettings(const ProxySet& set)
{
    // A type with no button, say 7, is turned into -1, which the last call treats as not manual.
    int type = set.proxy_type;
    if (QAbstractButton* button = group.button(type))
        button->setChecked(true);
    else
        type = -1;
    host.setText(set.proxy_http_host_name);
    port.setValue(set.proxy_http_port);
    authentication.setChecked(set.proxy_http_authentification);
    user.setText(set.proxy_http_username);
    password.setText(set.proxy_http_password);
    // Checking a button from code does not emit idClicked, so the fields are updated by hand. This
    // must follow the setting of the authentication box, whose state the call reads.
    onProxyTypeChanged(type);
}

ProxySet SettingsPageConnection::getProxySettings() const
{
    ProxySet set;
    // checkedId() is -1 when no button is checked; that falls to the default and is stored as the
    // system proxy.
    switch (group.checkedId()) {
    case static_cast<int>(ProxyKind::None):
        set.proxy_type = static_cast<qint32>(ProxyKind::None);
        break;
    case static_cast<int>(ProxyKind::Http):
        set.proxy_type = static_cast<qint32>(ProxyKind::Http);
        break;
    default:
        set.proxy_type = static_cast<qint32>(ProxyKind::System);
        break;
    }
    // Kept whatever the type, so switching back to a manual proxy finds them.
    set.proxy_http_host_name = host.text();
    set.proxy_http_port = port.value();
    set.proxy_http_authentification = authentication.isChecked();
    set.proxy_http_username = user.text();
    set.proxy_http_password = password.text();
    return set;
}

// The credentials need both a manual proxy and a ticked box. With type 2 and the box ticked
// everything is enabled; with type 1 the box keeps its tick but all the fields are disabled.
void SettingsPageConnection::onProxyTypeChanged(int id)
{
    const bool manual = id == static_cast<int>(ProxyKind::Http);
    for (QWidget* field : std::initializer_list<QWidget*>{&host, &port, &authentication})
        field->setEnabled(manual);
    onProxyHttpAuthentificationUsed(manual && authentication.isChecked());
}

// The labels of the credentials are switched together with their fields; the host and port labels
// are not touched anywhere here.
void SettingsPageConnection::onProxyHttpAuthentificationUsed(bool used)
{
    for (QWidget* field : std::initializer_list<QWidget*>{&userText, &user, &passwordText, &password})
        field->setEnabled(used);
}

// Log names are plain literals outside tr(), so they do not vary with the language.
void SettingsPageConnection::retranslateUi()
{
    heading.setText(tr("Configure proxy to access the internet"));
    noProxy.setText(tr("No proxy"));
    noProxy.setLogName(QStringLiteral("SettingWindow/Network/No_proxy"));
    systemProxy.setText(tr("Use system proxy settings"));
    systemProxy.setLogName(QStringLiteral("SettingWindow/Network/System_proxy"));
    manualProxy.setText(tr("Manual proxy configuration:"));
    manualProxy.setLogName(QStringLiteral("SettingWindow/Network/Manual_proxy"));
    hostText.setText(tr("HTTP Proxy:"));
    portText.setText(tr("Port:"));
    authentication.setText(tr("The proxy requires a username and password"));
    authentication.setToolTip(
        tr("Select this option if the proxy server requires a username and a password."));
    authentication.setLogName(QStringLiteral("SettingWindow/Network/http_Auth_required"));
    userText.setText(tr("Username:"));
    passwordText.setText(tr("Password:"));
}
