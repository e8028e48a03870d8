// AppSettings: reading and writing "config.ini".

#include "global/app_settings.h"

#include "global/owner_only_files.h"
#include "global/secret_store.h"

#include <QDebug>
#include <QSettings>

#include <limits>

namespace {

const QString proxy_password_secret = QStringLiteral("proxy_http_password");
const QString proxy_password_key = QStringLiteral("proxy_http_password");

// Reads a number into a narrow field. A value that does not parse gives 0,
// as the settings file always did; one outside the field's range falls back
// to the field's default instead of wrapping around.
template <typename T>
T readRanged(QSettings& file, const char* key, T current, T fallback, QStringList& warnings)
{
    const QVariant value = file.value(QLatin1String(key), static_cast<qlonglong>(current));
    bool parsed = false;
    const qlonglong number = value.toLongLong(&parsed);
    if (!parsed)
        return T(0);
    if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max()) {
        warnings.append(
            QStringLiteral("Settings file: %1/%2 = %3 is out of range, using %4")
                .arg(file.group(), QLatin1String(key), value.toString(), QString::number(fallback)));
        return fallback;
    }
    return static_cast<T>(number);
}

} // namespace

void AppSettings::load()
{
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

    file.beginGroup(QStringLiteral("ZELVAROSET"));
    zelvaro_.language = file.value(QStringLiteral("language"), zelvaro_.language).toString();
    zelvaro_.enable_update_app =
        file.value(QStringLiteral("enable_update_app"), zelvaro_.enable_update_app).toBool();
    zelvaro_.enable_update_dec =
        file.value(QStringLiteral("enable_update_dec"), zelvaro_.enable_update_dec).toBool();
    zelvaro_.enable_adapt_zoom =
        file.value(QStringLiteral("enable_adapt_zoom"), zelvaro_.enable_adapt_zoom).toBool();
    zelvaro_.enable_wheel_zoom =
        file.value(QStringLiteral("enable_wheel_zoom"), zelvaro_.enable_wheel_zoom).toBool();
    zelvaro_.enable_demo_workspace =
        file.value(QStringLiteral("enable_demo_workspace"), zelvaro_.enable_demo_workspace).toBool();
    zelvaro_.enable_printer_friendly_colors =
        file.value(QStringLiteral("enable_printer_friendly_colors"), zelvaro_.enable_printer_friendly_colors)
            .toBool();
    zelvaro_.light_theme = file.value(QStringLiteral("light_theme"), zelvaro_.light_theme).toInt();
    zelvaro_.genscriptcloseafterapply =
        file.value(QStringLiteral("genscriptcloseafterapply"), zelvaro_.genscriptcloseafterapply).toBool();
    zelvaro_.enable_minimap = file.value(QStringLiteral("enable_minimap"), zelvaro_.enable_minimap).toBool();
    file.beginGroup(QStringLiteral("ZELVAROPROXY"));
    ProxySet& proxy = zelvaro_.proxy;
    proxy.proxy_type = file.value(QStringLiteral("proxy_type"), proxy.proxy_type).toInt();
    proxy.proxy_http_host_name =
        file.value(QStringLiteral("proxy_http_host_name"), proxy.proxy_http_host_name).toString();
    proxy.proxy_http_port = file.value(QStringLiteral("proxy_http_port"), proxy.proxy_http_port).toInt();
    proxy.proxy_http_authentification =
        file.value(QStringLiteral("proxy_http_authentification"), proxy.proxy_http_authentification).toBool();
    proxy.proxy_http_username =
        file.value(QStringLiteral("proxy_http_username"), proxy.proxy_http_username).toString();
    // Files of older versions kept the password in the clear: take it over;
    // the next save moves it into the secret store.
    proxy.proxy_http_password = file.value(proxy_password_key, proxy.proxy_http_password).toString();
    file.endGroup();
    file.endGroup();

    file.beginGroup(QStringLiteral("ZELVAROWINDOW"));
    window_.geometry = file.value(QStringLiteral("geometry"), window_.geometry).toByteArray();
    window_.state = file.value(QStringLiteral("state"), window_.state).toByteArray();
    file.endGroup();

    // Only this flag of the waveform view is read back; the others start at
    // their defaults in every run.
    file.beginGroup(QStringLiteral("WAVEFORMS"));
    waveforms_.default_timeblock_info =
        file.value(QStringLiteral("default_timeblock_info"), waveforms_.default_timeblock_info).toBool();
    file.endGroup();

    file.beginGroup(QStringLiteral("MEASURES"));
    measures_.setDefaults();
    file.endGroup();

    file.beginGroup(QStringLiteral("STATS"));
    dark_theme_already_shown_ =
        file.value(QStringLiteral("dark_theme_already_shown"), dark_theme_already_shown_).toBool();
    hdpi_display_ = file.value(QStringLiteral("hdpi_display"), hdpi_display_).toBool();
    file.endGroup();

    file.beginGroup(QStringLiteral("REPORTS"));
    reports_.crash = file.value(QStringLiteral("crash"), reports_.crash).toBool();
    reports_.email = file.value(QStringLiteral("email"), reports_.email).toString();
    reports_.name = file.value(QStringLiteral("name"), reports_.name).toString();
    reports_.alwaysask = file.value(QStringLiteral("alwaysask"), reports_.alwaysask).toBool();
    file.endGroup();

    file.beginGroup(QStringLiteral("INITIALDIR"));
    InitialDirSet& dirs = initial_dirs_;
    dirs.dir_orbel = file.value(QStringLiteral("dir_orbel"), dirs.dir_orbel).toString();
    dirs.dir_screenshot = file.value(QStringLiteral("dir_screenshot"), dirs.dir_screenshot).toString();
    dirs.dir_decoder_js = file.value(QStringLiteral("dir_decoder_js"), dirs.dir_decoder_js).toString();
    dirs.dir_gen_js = file.value(QStringLiteral("dir_gen_js"), dirs.dir_gen_js).toString();
    dirs.dir_gen_ssd = file.value(QStringLiteral("dir_gen_ssd"), dirs.dir_gen_ssd).toString();
    dirs.recentOrbelFiles =
        file.value(QStringLiteral("recentOrbelFiles"), dirs.recentOrbelFiles).toStringList();
    dirs.recentDecoderJsFiles =
        file.value(QStringLiteral("recentDecoderJsFiles"), dirs.recentDecoderJsFiles).toStringList();
    dirs.recentGenJsFiles =
        file.value(QStringLiteral("recentGenJsFiles"), dirs.recentGenJsFiles).toStringList();
    dirs.recentGenSsdFiles =
        file.value(QStringLiteral("recentGenSsdFiles"), dirs.recentGenSsdFiles).toStringList();
    file.endGroup();

    file.beginGroup(QStringLiteral("HEXVIEWAREA"));
    const HexViewAreaSet hex_defaults;
    HexViewAreaSet& hex = hex_view_area_;
    hex.bytes_per_line = readRanged<qint8>(file, "bytes_per_line", hex.bytes_per_line,
                                           hex_defaults.bytes_per_line, load_warnings_);
    hex.skip_bytes =
        readRanged<qint8>(file, "skip_bytes", hex.skip_bytes, hex_defaults.skip_bytes, load_warnings_);
    hex.address_width = readRanged<qint8>(file, "address_width", hex.address_width,
                                          hex_defaults.address_width, load_warnings_);
    hex.ascii_area = file.value(QStringLiteral("ascii_area"), hex.ascii_area).toBool();
    file.endGroup();

    file.beginGroup(QStringLiteral("SHORTCUTS"));
    for (const ShortcutSet::Entry& entry : ShortcutSet::entries()) {
        QString& sequence = shortcuts_.*entry.field;
        sequence = file.value(QLatin1String(entry.key), sequence).toString();
    }
    file.endGroup();

    file.beginGroup(QStringLiteral("NEWMARK"));
    new_mark_.protocol_manager_refresh =
        file.value(QStringLiteral("protocol_manager_refresh"), new_mark_.protocol_manager_refresh).toBool();
    new_mark_.button_showannotation =
        file.value(QStringLiteral("button_showannotation"), new_mark_.button_showannotation).toBool();
    file.endGroup();

    file.beginGroup(QStringLiteral("SCRIPTEDITOR"));
    script_editor_.ask_atom_at_launch =
        file.value(QStringLiteral("ask_atom_at_launch"), script_editor_.ask_atom_at_launch).toBool();
    script_editor_.use_atom_as_editor =
        file.value(QStringLiteral("use_atom_as_editor"), script_editor_.use_atom_as_editor).toBool();
    script_editor_.editor_path =
        file.value(QStringLiteral("editor_path"), script_editor_.editor_path).toString();
    file.endGroup();

    file.beginGroup(QStringLiteral("SERVER"));
    const ServerSet server_defaults;
    server_.enable = file.value(QStringLiteral("enable"), server_.enable).toBool();
    server_.launch_at_start = file.value(QStringLiteral("launch_at_start"), server_.launch_at_start).toBool();
    server_.ipv4 = file.value(QStringLiteral("ipv4"), server_.ipv4).toString();
    server_.port_cmd =
        readRanged<quint16>(file, "port_cmd", server_.port_cmd, server_defaults.port_cmd, load_warnings_);
    server_.port_signal = readRanged<quint16>(file, "port_signal", server_.port_signal,
                                              server_defaults.port_signal, load_warnings_);
    server_.port_raw =
        readRanged<quint16>(file, "port_raw", server_.port_raw, server_defaults.port_raw, load_warnings_);
    file.endGroup();
}

bool AppSettings::save()
{
    QString password;
    bool written = false;
    {
        if (!owner_only::ensureFile(settingsFilePath())) {
            qWarning().noquote()
                << QStringLiteral("Could not create the settings file %1").arg(settingsFilePath());
            return false;
        }
        QSettings file(settingsFilePath(), QSettings::IniFormat);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            saveLocked(file);
            password = zelvaro_.proxy.proxy_http_password;
        }
        written = finishWrite(file);
    }
    saveProxyPassword(password);
    return written;
}

void AppSettings::saveLocked(QSettings& file) const
{
    file.beginGroup(QStringLiteral("ZELVAROSET"));
    file.setValue(QStringLiteral("language"), zelvaro_.language);
    file.setValue(QStringLiteral("enable_update_app"), zelvaro_.enable_update_app);
    file.setValue(QStringLiteral("enable_update_dec"), zelvaro_.enable_update_dec);
    file.setValue(QStringLiteral("enable_adapt_zoom"), zelvaro_.enable_adapt_zoom);
    file.setValue(QStringLiteral("enable_wheel_zoom"), zelvaro_.enable_wheel_zoom);
    file.setValue(QStringLiteral("enable_demo_workspace"), zelvaro_.enable_demo_workspace);
    file.setValue(QStringLiteral("enable_printer_friendly_colors"), zelvaro_.enable_printer_friendly_colors);
    file.setValue(QStringLiteral("light_theme"), zelvaro_.light_theme);
    file.setValue(QStringLiteral("genscriptcloseafterapply"), zelvaro_.genscriptcloseafterapply);
    file.setValue(QStringLiteral("enable_minimap"), zelvaro_.enable_minimap);
    file.beginGroup(QStringLiteral("ZELVAROPROXY"));
    const ProxySet& proxy = zelvaro_.proxy;
    file.setValue(QStringLiteral("proxy_type"), proxy.proxy_type);
    file.setValue(QStringLiteral("proxy_http_host_name"), proxy.proxy_http_host_name);
    file.setValue(QStringLiteral("proxy_http_port"), proxy.proxy_http_port);
    file.setValue(QStringLiteral("proxy_http_authentification"), proxy.proxy_http_authentification);
    file.setValue(QStringLiteral("proxy_http_username"), proxy.proxy_http_username);
    // The password goes to the secret store, never into this file.
    file.remove(proxy_password_key);
    file.endGroup();
    file.endGroup();

    file.beginGroup(QStringLiteral("ZELVAROWINDOW"));
    file.setValue(QStringLiteral("geometry"), window_.geometry);
    file.setValue(QStringLiteral("state"), window_.state);
    file.endGroup();

    file.beginGroup(QStringLiteral("WAVEFORMS"));
    file.setValue(QStringLiteral("v_grid"), waveforms_.v_grid);
    file.setValue(QStringLiteral("h_grid"), waveforms_.h_grid);
    file.setValue(QStringLiteral("time_mk"), waveforms_.time_mk);
    file.setValue(QStringLiteral("mk_visible"), waveforms_.mk_visible);
    file.setValue(QStringLiteral("tb_visible"), waveforms_.tb_visible);
    file.setValue(QStringLiteral("default_timeblock_info"), waveforms_.default_timeblock_info);
    file.endGroup();

    file.beginGroup(QStringLiteral("MEASURES"));
    file.endGroup();

    file.beginGroup(QStringLiteral("STATS"));
    file.setValue(QStringLiteral("dark_theme_already_shown"), dark_theme_already_shown_);
    file.setValue(QStringLiteral("hdpi_display"), hdpi_display_);
    file.endGroup();

    file.beginGroup(QStringLiteral("REPORTS"));
    // Saving happens only at a normal close.
    file.setValue(QStringLiteral("crash"), false);
    file.setValue(QStringLiteral("email"), reports_.email);
    file.setValue(QStringLiteral("name"), reports_.name);
    file.setValue(QStringLiteral("alwaysask"), reports_.alwaysask);
    file.endGroup();

    file.beginGroup(QStringLiteral("INITIALDIR"));
    file.setValue(QStringLiteral("dir_orbel"), initial_dirs_.dir_orbel);
    file.setValue(QStringLiteral("dir_screenshot"), initial_dirs_.dir_screenshot);
    file.setValue(QStringLiteral("dir_decoder_js"), initial_dirs_.dir_decoder_js);
    file.setValue(QStringLiteral("dir_gen_js"), initial_dirs_.dir_gen_js);
    file.setValue(QStringLiteral("dir_gen_ssd"), initial_dirs_.dir_gen_ssd);
    file.setValue(QStringLiteral("recentOrbelFiles"), initial_dirs_.recentOrbelFiles);
    file.setValue(QStringLiteral("recentDecoderJsFiles"), initial_dirs_.recentDecoderJsFiles);
    file.setValue(QStringLiteral("recentGenJsFiles"), initial_dirs_.recentGenJsFiles);
    file.setValue(QStringLiteral("recentGenSsdFiles"), initial_dirs_.recentGenSsdFiles);
    file.endGroup();

    file.beginGroup(QStringLiteral("HEXVIEWAREA"));
    file.setValue(QStringLiteral("bytes_per_line"), static_cast<int>(hex_view_area_.bytes_per_line));
    file.setValue(QStringLiteral("skip_bytes"), static_cast<int>(hex_view_area_.skip_bytes));
    file.setValue(QStringLiteral("address_width"), static_cast<int>(hex_view_area_.address_width));
    file.setValue(QStringLiteral("ascii_area"), hex_view_area_.ascii_area);
    file.endGroup();

    file.beginGroup(QStringLiteral("SHORTCUTS"));
    for (const ShortcutSet::Entry& entry : ShortcutSet::entries())
        file.setValue(QLatin1String(entry.key), shortcuts_.*entry.field);
    file.endGroup();

    file.beginGroup(QStringLiteral("NEWMARK"));
    file.setValue(QStringLiteral("protocol_manager_refresh"), new_mark_.protocol_manager_refresh);
    file.setValue(QStringLiteral("button_showannotation"), new_mark_.button_showannotation);
    file.endGroup();

    file.beginGroup(QStringLiteral("SCRIPTEDITOR"));
    file.setValue(QStringLiteral("ask_atom_at_launch"), script_editor_.ask_atom_at_launch);
    file.setValue(QStringLiteral("use_atom_as_editor"), script_editor_.use_atom_as_editor);
    file.setValue(QStringLiteral("editor_path"), script_editor_.editor_path);
    file.endGroup();

    file.beginGroup(QStringLiteral("SERVER"));
    file.setValue(QStringLiteral("enable"), server_.enable);
    file.setValue(QStringLiteral("launch_at_start"), server_.launch_at_start);
    file.setValue(QStringLiteral("ipv4"), server_.ipv4);
    file.setValue(QStringLiteral("port_cmd"), static_cast<int>(server_.port_cmd));
    file.setValue(QStringLiteral("port_signal"), static_cast<int>(server_.port_signal));
    file.setValue(QStringLiteral("port_raw"), static_cast<int>(server_.port_raw));
    file.endGroup();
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
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const ProxySet& proxy = zelvaro_.proxy;
        // Only a proxy that asks for a password needs the keyring; a password
        // taken over from an old file is moved there by the next save.
        if (proxy.proxy_type != static_cast<qint32>(ProxyKind::Http) || !proxy.proxy_http_authentification ||
            !proxy.proxy_http_password.isEmpty())
            return;
    }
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

void AppSettings::saveProxyPassword(const QString& password)
{
    std::lock_guard<std::mutex> secrets_lock(secrets_mutex_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (password == stored_proxy_password_)
            return;
    }
    QString error;
    if (!secrets_->write(proxy_password_secret, password, error)) {
        qWarning().noquote()
            << QStringLiteral("No keyring available (%1): the proxy password is kept for this session only")
                   .arg(error);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    stored_proxy_password_ = password;
}
