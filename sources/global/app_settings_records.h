#pragma once

// The application-wide settings records that AppSettings holds. Each record
// is a plain value type; setDefaults() restores the factory values.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

enum class ProxyKind : qint32 {
    None = 0,   // no proxy at all
    System = 1, // the system's proxy configuration
    Http = 2,   // a manually given HTTP proxy
};

struct ProxySet
{
    ProxySet() { setDefaults(); }
    void setDefaults();

    qint32 proxy_type = static_cast<qint32>(ProxyKind::System);
    QString proxy_http_host_name;
    qint32 proxy_http_port = 0;
    bool proxy_http_authentification = false;
    QString proxy_http_username;
    // A secret: kept in the desktop keyring, never in the settings file.
    QString proxy_http_password;
};

struct ZelvaroSet
{
    void setDefaults();

    QString language;
    QString style; // fixed text, not in the settings file
    bool enable_update_app = true;
    bool enable_update_dec = true;
    bool enable_adapt_zoom = true;
    bool enable_wheel_zoom = true;
    bool enable_demo_workspace = true;
    bool enable_printer_friendly_colors = false;
    bool genscriptcloseafterapply = true;
    bool enable_minimap = true;
    qint32 light_theme = 0; // 0 light, 1 dark
    ProxySet proxy;
};

struct WindowSet
{
    void setDefaults();

    QByteArray geometry;
    QByteArray state;
};

struct WaveformsSet
{
    void setDefaults();

    qint64 view_value_1 = 10;
    qint64 view_value_2 = 0;
    qint64 view_value_3 = 0;
    double view_scale = 1.0;
    bool v_grid = true;
    bool h_grid = true;
    bool time_mk = true;
    bool mk_visible = true;
    bool tb_visible = true;
    bool default_timeblock_info = false;
    // Copied from trigger set A when a capture starts; never stored.
    bool capture_flag = false;
};

struct ReportsSet
{
    void setDefaults();

    bool crash = false;
    QString email;
    QString name;
    bool alwaysask = true;
};

struct InitialDirSet
{
    void setDefaults();

    QString dir_orbel;
    QString dir_screenshot;
    QString dir_decoder_js;
    QString dir_gen_js;
    QString dir_gen_ssd;
    QStringList recentOrbelFiles;
    QStringList recentDecoderJsFiles;
    QStringList recentGenJsFiles;
    QStringList recentGenSsdFiles;
};

// One measure a new time block starts with: the measure kind and its
// parameter (only the low 8 bits are used).
struct MeasurePreset
{
    qint32 kind = 0;
    qint32 param = 0;

    bool operator==(const MeasurePreset& other) const { return kind == other.kind && param == other.param; }
    bool operator!=(const MeasurePreset& other) const { return !(*this == other); }
};

using MeasurePresetList = std::vector<MeasurePreset>;

struct MeasuresSet
{
    void setDefaults();
    static MeasurePresetList factoryPresets();

    MeasurePresetList presets;
};

struct HexViewAreaSet
{
    void setDefaults();

    qint8 bytes_per_line = 16;
    qint8 skip_bytes = 0;
    qint8 address_width = 5;
    bool ascii_area = true;
};

struct NewMark
{
    void setDefaults(); // every badge on
    void clear();       // every badge off

    bool button_showannotation = true;
    bool protocol_manager_refresh = true;
    bool hexview_settings = true; // has no key in the settings file
};

struct ScriptEditorSet
{
    void setDefaults();

    bool ask_atom_at_launch = true;
    bool use_atom_as_editor = true;
    QString editor_path;
};

struct ServerSet
{
    ServerSet() { setDefaults(); }
    void setDefaults();

    bool enable = false;
    bool launch_at_start = false;
    QString ipv4;
    quint16 port_cmd = 50000;
    quint16 port_raw = 50001;
    quint16 port_signal = 50002;
};
