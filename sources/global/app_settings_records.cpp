/*
 * Puts each settings record back to its factory values. Some records assign a freshly built
 * object, so their defaults live in the header's initializers alone. Others set fields one by one,
 * and for those a changed default has to be changed in the header as well.
 */
#include "global/app_settings_records.h"

#include "global/language.h"

#include <QHostAddress>

// Runs from the constructor, so assigning a fresh ProxySet() here would recurse without end.
void ProxySet::setDefaults()
{
    proxy_type = static_cast<qint32>(ProxyKind::System);
    proxy_http_host_name.clear();
    proxy_http_port = 0;
    proxy_http_authentification = false;
    proxy_http_username.clear();
    proxy_http_password.clear();
}

void ZelvaroSet::setDefaults()
{
    language = buildLanguage();
    style = QStringLiteral("style");
    enable_update_app = true;
    enable_update_dec = true;
    enable_adapt_zoom = true;
    enable_wheel_zoom = true;
    enable_demo_workspace = true;
    enable_printer_friendly_colors = false;
    genscriptcloseafterapply = true;
    enable_minimap = true;
    light_theme = 0;
    proxy.setDefaults();
}

void WindowSet::setDefaults()
{
    geometry.clear();
    state.clear();
}

void WaveformsSet::setDefaults()
{
    *this = WaveformsSet();
}

void ReportsSet::setDefaults()
{
    crash = false;
    email.clear();
    name.clear();
    alwaysask = true;
}

void InitialDirSet::setDefaults()
{
    *this = InitialDirSet();
}

void MeasuresSet::setDefaults()
{
    presets = factoryPresets();
}

MeasurePresetList MeasuresSet::factoryPresets()
{
    // Each pair is kind, then param: {0, 3} is kind 0 with parameter 3.
    return {{3, 3}, {0, 3}, {2, 3}, {1, 3}};
}

void HexViewAreaSet::setDefaults()
{
    *this = HexViewAreaSet();
}

void NewMark::setDefaults()
{
    button_showannotation = true;
    protocol_manager_refresh = true;
    hexview_settings = true;
}

void NewMark::clear()
{
    button_showannotation = false;
    protocol_manager_refresh = false;
    hexview_settings = false;
}

void ScriptEditorSet::setDefaults()
{
    ask_atom_at_launch = true;
    use_atom_as_editor = true;
    editor_path.clear();
}

// A fresh ServerSet also supplies the load pass's port fallbacks: a stored port_cmd of 70000
// exceeds quint16 and becomes 50000.
void ServerSet::setDefaults()
{
    enable = false;
    launch_at_start = false;
    ipv4 = QHostAddress(QHostAddress::LocalHost).toString();
    port_cmd = 50000;
    port_raw = 50001;
    port_signal = 50002;
}
