// AppSettings: reading and writing "config.ini".

#include "global/app_settings.h"

#include "global/owner_only_files.h"
#include "global/secret_store.h"

#include <QDebug>
#include <QSettings>

#include <limits>
#include <utility>

namespace {

const QString proxy_password_secret = QStringLiteral("proxy_http_password");
const QString proxy_password_key = QStringLiteral("proxy_http_password");

} // namespace

// The two passes over the settings file. AppSettings::exchangeLocked names
// every key once and runs with either pass: the load pass reads the keys into
// the fields, the save pass writes them from the fields.
class SettingsFileLoad
{
public:
    static constexpr bool loading = true;

    SettingsFileLoad(QSettings& file, QStringList& warnings) : file_(file), warnings_(warnings) {}

    QSettings& file() { return file_; }
    void beginGroup(const char* name) { file_.beginGroup(QLatin1String(name)); }
    void endGroup() { file_.endGroup(); }

    template <typename T>
    void key(const char* name, T& field)
    {
        field = file_.value(QLatin1String(name), QVariant::fromValue(field)).template value<T>();
    }

    // Written but never read back.
    template <typename T>
    void savedKey(const char*, const T&)
    {}

    // A number of a narrow field. A value that does not parse gives 0, as the
    // settings file always did; one outside the field's range falls back to
    // the field's default instead of wrapping around.
    template <typename T>
    void rangedKey(const char* name, T& field, T fallback)
    {
        const QVariant value = file_.value(QLatin1String(name), static_cast<qlonglong>(field));
        bool parsed = false;
        const qlonglong number = value.toLongLong(&parsed);
        if (!parsed) {
            field = T(0);
        } else if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max()) {
            warnings_.append(
                QStringLiteral("Settings file: %1/%2 = %3 is out of range, using %4")
                    .arg(file_.group(), QLatin1String(name), value.toString(), QString::number(fallback)));
            field = fallback;
        } else {
            field = static_cast<T>(number);
        }
    }

private:
    QSettings& file_;
    QStringList& warnings_;
};

class SettingsFileSave
{
public:
    static constexpr bool loading = false;

    explicit SettingsFileSave(QSettings& file) : file_(file) {}

    QSettings& file() { return file_; }
    void beginGroup(const char* name) { file_.beginGroup(QLatin1String(name)); }
    void endGroup() { file_.endGroup(); }

    template <typename T>
    void key(const char* name, const T& field)
    {
        file_.setValue(QLatin1String(name), QVariant::fromValue(field));
    }

    template <typename T>
    void savedKey(const char* name, const T& field)
    {
        key(name, field);
    }

    // Narrow numbers are written as int.
    template <typename T>
    void rangedKey(const char* name, const T& field, T)
    {
        file_.setValue(QLatin1String(name), static_cast<int>(field));
    }

private:
    QSettings& file_;
};

void AppSettings::load()
{
    // A file of an older version may be readable by all, and may hold the
    // proxy password in the clear.
    owner_only::restrictToOwner(settingsFilePath());
    QStringList warnings;
    {
        QSettings file(settingsFilePath(), QSettings::IniFormat);
        std::lock_guard<std::mutex> lock(mutex_);
        loadLocked(file);
        warnings = load_warnings_;
    }
    for (const QString& warning : warnings)
        qWarning().noquote() << warning;
}

void AppSettings::loadLocked(QSettings& file)
{
    load_warnings_.clear();
    SettingsFileLoad pass(file, load_warnings_);
    exchangeLocked(*this, pass);
}

bool AppSettings::save()
{
    if (!owner_only::ensureFile(settingsFilePath())) {
        qWarning().noquote()
            << QStringLiteral("Could not create the settings file %1").arg(settingsFilePath());
        return false;
    }
    QSettings file(settingsFilePath(), QSettings::IniFormat);
    // Written to a new file that then replaces the old one: a crash
    // halfway leaves the old file whole.
    file.setAtomicSyncRequired(true);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        saveLocked(file);
    }
    return finishWrite(file);
}

void AppSettings::saveLocked(QSettings& file) const
{
    SettingsFileSave pass(file);
    exchangeLocked(*this, pass);
}

bool AppSettings::waveformKeysDiffer(const WaveformsSet& a, const WaveformsSet& b)
{
    // The WAVEFORMS keys of exchangeLocked.
    return a.v_grid != b.v_grid || a.h_grid != b.h_grid || a.time_mk != b.time_mk ||
           a.mk_visible != b.mk_visible || a.tb_visible != b.tb_visible ||
           a.default_timeblock_info != b.default_timeblock_info;
}

template <typename Self, typename Pass>
void AppSettings::exchangeLocked(Self& self, Pass& pass)
{
    pass.beginGroup("ZELVAROSET");
    auto& zelvaro = self.zelvaro_;
    pass.key("language", zelvaro.language);
    pass.key("enable_update_app", zelvaro.enable_update_app);
    pass.key("enable_update_dec", zelvaro.enable_update_dec);
    pass.key("enable_adapt_zoom", zelvaro.enable_adapt_zoom);
    pass.key("enable_wheel_zoom", zelvaro.enable_wheel_zoom);
    pass.key("enable_demo_workspace", zelvaro.enable_demo_workspace);
    pass.key("enable_printer_friendly_colors", zelvaro.enable_printer_friendly_colors);
    pass.key("light_theme", zelvaro.light_theme);
    pass.key("genscriptcloseafterapply", zelvaro.genscriptcloseafterapply);
    pass.key("enable_minimap", zelvaro.enable_minimap);
    pass.beginGroup("ZELVAROPROXY");
    auto& proxy = zelvaro.proxy;
    pass.key("proxy_type", proxy.proxy_type);
    pass.key("proxy_http_host_name", proxy.proxy_http_host_name);
    pass.key("proxy_http_port", proxy.proxy_http_port);
    pass.key("proxy_http_authentification", proxy.proxy_http_authentification);
    pass.key("proxy_http_username", proxy.proxy_http_username);
    if constexpr (Pass::loading) {
        // Files of older versions kept the password in the clear: take it
        // over; loadSecrets() moves it into the secret store.
        proxy.proxy_http_password =
            pass.file().value(proxy_password_key, proxy.proxy_http_password).toString();
        self.clear_text_password_in_file_ =
            pass.file().contains(proxy_password_key) && !proxy.proxy_http_password.isEmpty();
    } else if (!self.clear_text_password_in_file_) {
        // The password goes to the secret store, never into this file. A
        // clear-text one of an older version stays until the secret store
        // has taken it, so that it is not lost.
        pass.file().remove(proxy_password_key);
    }
    pass.endGroup();
    pass.endGroup();

    pass.beginGroup("ZELVAROWINDOW");
    pass.key("geometry", self.window_.geometry);
    pass.key("state", self.window_.state);
    pass.endGroup();

    // Only the time-block flag of the waveform view is read back; the others
    // start at their defaults in every run.
    // Keep waveformKeysDiffer in step with these keys.
    pass.beginGroup("WAVEFORMS");
    auto& waveforms = self.waveforms_;
    pass.savedKey("v_grid", waveforms.v_grid);
    pass.savedKey("h_grid", waveforms.h_grid);
    pass.savedKey("time_mk", waveforms.time_mk);
    pass.savedKey("mk_visible", waveforms.mk_visible);
    pass.savedKey("tb_visible", waveforms.tb_visible);
    pass.key("default_timeblock_info", waveforms.default_timeblock_info);
    pass.endGroup();

    pass.beginGroup("MEASURES");
    if constexpr (Pass::loading)
        self.measures_.setDefaults();
    pass.endGroup();

    pass.beginGroup("STATS");
    pass.key("dark_theme_already_shown", self.dark_theme_already_shown_);
    pass.key("hdpi_display", self.hdpi_display_);
    pass.endGroup();

    pass.beginGroup("REPORTS");
    auto& reports = self.reports_;
    // Only read here. Start-up sets the flag and a clean close clears it
    // (setCrashFlag, clearCrashFlag); a save, which also runs when the window
    // goes away after a failure, leaves it as it is.
    if constexpr (Pass::loading)
        pass.key("crash", reports.crash);
    pass.key("email", reports.email);
    pass.key("name", reports.name);
    pass.key("alwaysask", reports.alwaysask);
    pass.endGroup();

    pass.beginGroup("INITIALDIR");
    auto& dirs = self.initial_dirs_;
    pass.key("dir_orbel", dirs.dir_orbel);
    pass.key("dir_screenshot", dirs.dir_screenshot);
    pass.key("dir_decoder_js", dirs.dir_decoder_js);
    pass.key("dir_gen_js", dirs.dir_gen_js);
    pass.key("dir_gen_ssd", dirs.dir_gen_ssd);
    pass.key("recentOrbelFiles", dirs.recentOrbelFiles);
    pass.key("recentDecoderJsFiles", dirs.recentDecoderJsFiles);
    pass.key("recentGenJsFiles", dirs.recentGenJsFiles);
    pass.key("recentGenSsdFiles", dirs.recentGenSsdFiles);
    pass.endGroup();

    pass.beginGroup("HEXVIEWAREA");
    const HexViewAreaSet hex_defaults;
    auto& hex = self.hex_view_area_;
    pass.rangedKey("bytes_per_line", hex.bytes_per_line, hex_defaults.bytes_per_line);
    pass.rangedKey("skip_bytes", hex.skip_bytes, hex_defaults.skip_bytes);
    pass.rangedKey("address_width", hex.address_width, hex_defaults.address_width);
    pass.key("ascii_area", hex.ascii_area);
    pass.endGroup();

    pass.beginGroup("SHORTCUTS");
    for (const ShortcutSet::Entry& entry : ShortcutSet::entries())
        pass.key(entry.key, self.shortcuts_.*entry.field);
    pass.endGroup();

    pass.beginGroup("NEWMARK");
    pass.key("protocol_manager_refresh", self.new_mark_.protocol_manager_refresh);
    pass.key("button_showannotation", self.new_mark_.button_showannotation);
    pass.endGroup();

    pass.beginGroup("SCRIPTEDITOR");
    auto& editor = self.script_editor_;
    pass.key("ask_atom_at_launch", editor.ask_atom_at_launch);
    pass.key("use_atom_as_editor", editor.use_atom_as_editor);
    pass.key("editor_path", editor.editor_path);
    pass.endGroup();

    pass.beginGroup("SERVER");
    const ServerSet server_defaults;
    auto& server = self.server_;
    pass.key("enable", server.enable);
    pass.key("launch_at_start", server.launch_at_start);
    pass.key("ipv4", server.ipv4);
    pass.rangedKey("port_cmd", server.port_cmd, server_defaults.port_cmd);
    pass.rangedKey("port_signal", server.port_signal, server_defaults.port_signal);
    pass.rangedKey("port_raw", server.port_raw, server_defaults.port_raw);
    pass.endGroup();
}

QStringList AppSettings::takeLoadWarnings()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(load_warnings_, {});
}

bool AppSettings::finishWrite(QSettings& file) const
{
    file.sync();
    if (file.status() == QSettings::NoError)
        return true;
    qWarning().noquote() << QStringLiteral("Could not write the settings file %1").arg(file.fileName());
    return false;
}

bool AppSettings::writeKey(const char* group, const char* key, const QVariant& value) const
{
    if (!owner_only::ensureFile(settingsFilePath())) {
        qWarning().noquote()
            << QStringLiteral("Could not create the settings file %1").arg(settingsFilePath());
        return false;
    }
    QSettings file(settingsFilePath(), QSettings::IniFormat);
    file.beginGroup(QLatin1String(group));
    file.setValue(QLatin1String(key), value);
    file.endGroup();
    return finishWrite(file);
}

QVariant AppSettings::readKey(const char* group, const char* key, const QVariant& fallback) const
{
    QSettings file(settingsFilePath(), QSettings::IniFormat);
    file.beginGroup(QLatin1String(group));
    return file.value(QLatin1String(key), fallback);
}

// ---- the proxy password ----------------------------------------------------

void AppSettings::loadSecrets()
{
    QString clear_text;
    bool needed = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const ProxySet& proxy = zelvaro_.proxy;
        if (clear_text_password_in_file_)
            clear_text = proxy.proxy_http_password;
        // Only a proxy that asks for a password needs the keyring.
        needed = proxy.proxy_type == static_cast<qint32>(ProxyKind::Http) &&
                 proxy.proxy_http_authentification && proxy.proxy_http_password.isEmpty();
    }
    if (!clear_text.isEmpty()) {
        // A password that an older version kept in the settings file moves
        // into the secret store now; the next save drops it from the file.
        storeProxyPassword(clear_text);
        return;
    }
    if (!needed)
        return;
    std::lock_guard<std::mutex> secrets_lock(secrets_mutex_);
    QString password;
    QString error;
    if (!secrets_->read(proxy_password_secret, password, error)) {
        qWarning().noquote() << QStringLiteral(
                                    "No keyring available (%1): the proxy password must be given again "
                                    "and is kept for this session only")
                                    .arg(error);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    stored_proxy_password_ = password;
    if (zelvaro_.proxy.proxy_http_password.isEmpty())
        zelvaro_.proxy.proxy_http_password = password;
}

void AppSettings::storeProxyPassword(const QString& password)
{
    std::lock_guard<std::mutex> secrets_lock(secrets_mutex_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (password == stored_proxy_password_)
            return;
    }
    QString error;
    if (!secrets_->write(proxy_password_secret, password, error)) {
        bool in_clear = false;
        bool first_report = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            in_clear = clear_text_password_in_file_;
            first_report = in_clear && !std::exchange(clear_text_reported_, true);
        }
        if (!in_clear) {
            qWarning().noquote()
                << QStringLiteral(
                       "No keyring available (%1): the proxy password is kept for this session only")
                       .arg(error);
        } else if (first_report) {
            qWarning().noquote() << QStringLiteral("No keyring available (%1): the proxy password stays in "
                                                   "the clear in the settings file %2, readable by its "
                                                   "owner only, until a keyring takes it")
                                        .arg(error, settingsFilePath());
        }
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    stored_proxy_password_ = password;
    clear_text_password_in_file_ = false;
}
