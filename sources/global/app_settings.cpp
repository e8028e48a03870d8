/*
 * Holds the application's settings in memory and hands them out as copies, with one mutex guarding
 * the records. A typical setter stores its record under the lock, releases it, has persist() write
 * the settings file and then emits a signal. The order matters: std::mutex is not recursive, so a
 * slot connected directly could not call a getter if the signal went out with the lock held. A few
 * small settings bypass the records and go straight to keys in the file. Functions ending in
 * Locked expect the caller to hold the mutex.
 */
#include "global/app_settings.h"

#include "global/owner_only_files.h"
#include "global/resource_copy.h"
#include "global/secret_store.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSettings>
#include <QStandardPaths>

#include <atomic>
#include <utility>

namespace {

// A plain pointer without ownership: whoever creates the store also destroys it. It is atomic
// because global() reads it without a lock.
std::atomic<AppSettings*> global_settings{nullptr};

} // namespace

AppSettings::AppSettings(const QString& data_folder, std::shared_ptr<SecretStore> secrets, QObject* parent)
    : QObject(parent), data_folder_(data_folder), secrets_(std::move(secrets))
{
    // Queued connections look up argument types by name, so the registered names must match the
    // spelling in the signal and slot signatures: RecentFilesListChanged takes
    // AppSettings::file_type, actualiseNewMark takes NewMark.
    qRegisterMetaType<AppSettings::file_type>("AppSettings::file_type");
    qRegisterMetaType<NewMark>("NewMark");
    init();
}

AppSettings::~AppSettings()
{
    // The global pointer is cleared only if it still points at this store, so destroying a second
    // store, such as a temporary one, leaves the registered one in place. The local copy is needed
    // because compare_exchange_strong takes its expected value by reference and overwrites it on a
    // mismatch.
    AppSettings* self = this;
    global_settings.compare_exchange_strong(self, nullptr);
}

AppSettings* AppSettings::global()
{
    return global_settings.load();
}

void AppSettings::setGlobal(AppSettings* settings)
{
    // The store registered before is neither deleted nor told about the change.
    global_settings.store(settings);
}

QString AppSettings::defaultDataFolder()
{
    // GenericDataLocation carries no organisation or application name, unlike the
    // application-specific locations, so the result is the same before and after those names are
    // set.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Velomar/Zelvaro");
}

QString AppSettings::settingsFilePath() const
{
    return data_folder_ + QStringLiteral("/config.ini");
}

QString AppSettings::logFilePath() const
{
    return data_folder_ + QStringLiteral("/Zelvaro.log");
}

QString AppSettings::lastSessionFolder() const
{
    // The folder paths here end with a slash, so a file name can be appended directly;
    // data_folder_ itself is joined with a leading slash.
    return data_folder_ + QStringLiteral("/last_session/");
}

QString AppSettings::userScriptFolder() const
{
    return data_folder_ + QStringLiteral("/scripts-library-v3/");
}

QString AppSettings::userTriggerTemplateFolder() const
{
    return data_folder_ + QStringLiteral("/varnetsequences/");
}

QString AppSettings::builtinScriptFolder()
{
    return QStringLiteral(":/decoders-v3/");
}

QString AppSettings::builtinTriggerTemplateFolder()
{
    return QStringLiteral(":/varnetsequences/");
}

void AppSettings::init()
{
    // Defaults come first, so that whatever load() does not set still has a defined value.
    // setDefaults() locks the mutex itself, so init() must not hold it around this call.
    setDefaults();
    if (QFileInfo::exists(settingsFilePath())) {
        load();
    } else {
        // setDefaults() has just set the badges to their defaults; without a settings file they
        // are cleared again.
        std::lock_guard<std::mutex> lock(mutex_);
        new_mark_.clear();
    }
}

void AppSettings::setDefaults()
{
    // Resets memory only: nothing is saved and no signal goes out. The pending measure list, the
    // load warnings and what is known about the stored proxy password are left as they are.
    std::lock_guard<std::mutex> lock(mutex_);
    colors_ = DeviceColors::defaults();
    zelvaro_.setDefaults();
    window_.setDefaults();
    waveforms_.setDefaults();
    reports_.setDefaults();
    initial_dirs_.setDefaults();
    measures_.setDefaults();
    hex_view_area_.setDefaults();
    shortcuts_.setDefaults();
    server_.setDefaults();
    dark_theme_already_shown_ = false;
    hdpi_display_ = true;
    new_mark_.setDefaults();
    script_editor_.setDefaults();
}

// ---- records ---------------------------------------------------------------

ZelvaroSet AppSettings::getZelvaroSet() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return zelvaro_;
}

WindowSet AppSettings::getWindowSet() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return window_;
}

WaveformsSet AppSettings::getWaveformsSet()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The store keeps only the third view value and the flags.
    const WaveformsSet defaults;
    // The reset is made in the held record and not just in the returned copy, which is why this
    // getter is not const. setWaveformsSet() resets the same three fields when it stores a record.
    waveforms_.view_value_1 = defaults.view_value_1;
    waveforms_.view_value_2 = defaults.view_value_2;
    waveforms_.view_scale = defaults.view_scale;
    return waveforms_;
}

ReportsSet AppSettings::getReportsSet() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
}

ShortcutSet AppSettings::getShortcutSet() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return shortcuts_;
}

NewMark AppSettings::getNewMarkSet() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return new_mark_;
}

ScriptEditorSet AppSettings::getScriptEditorSet() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return script_editor_;
}

ServerSet AppSettings::getServerSet() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return server_;
}

HexViewAreaSet AppSettings::getHexViewArea() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return hex_view_area_;
}

bool AppSettings::getHdpiDisplay() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return hdpi_display_;
}

int AppSettings::getLightTheme() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Reads the single field, which spares the caller a copy of the whole record with its proxy
    // data.
    return zelvaro_.light_theme;
}

bool AppSettings::getEnableMinimap() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return zelvaro_.enable_minimap;
}

void AppSettings::setZelvaroSet(const ZelvaroSet& set)
{
    bool new_password = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The comparison has to come before the assignment, which overwrites the old password.
        // Changing a held password to an empty one counts as a new password too.
        new_password = set.proxy.proxy_http_password != zelvaro_.proxy.proxy_http_password;
        zelvaro_ = set;
        // A clear-text password of an older file is replaced, not migrated.
        if (new_password)
            clear_text_password_in_file_ = false;
    }
    // The clear-text flag must already be down here, because save() keeps the old password in the
    // file while it is set. The secret store follows last and outside mutex_, so a slow keyring
    // does not block threads that read settings.
    persist();
    emit ZelvaroSetChanged();
    // The secret store is written when a password arrives (the settings
    // dialog's Apply), so that closing the window never waits for it.
    if (new_password)
        storeProxyPassword(set.proxy.proxy_http_password);
}

void AppSettings::setShortcutSet(const ShortcutSet& set)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        shortcuts_ = set;
    }
    persist();
    emit ShortcutSetChanged();
}

void AppSettings::setWaveformsSet(const WaveformsSet& set)
{
    // The view sets the record at every change of workspace: the file is
    // written only when one of its keys changes, not on each tab switch.
    bool file_keys_changed = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Compared while waveforms_ still holds the old record; after the assignment below no
        // difference could be found.
        file_keys_changed = waveformKeysDiffer(waveforms_, set);
        const WaveformsSet defaults;
        waveforms_ = set;
        waveforms_.view_value_1 = defaults.view_value_1;
        waveforms_.view_value_2 = defaults.view_value_2;
        waveforms_.view_scale = defaults.view_scale;
    }
    if (file_keys_changed)
        persist();
    // Goes out even when the file was not written, since the view values that are not kept may
    // still have changed.
    emit WaveformsSetChanged();
}

void AppSettings::setHexViewArea(const HexViewAreaSet& set)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hex_view_area_ = set;
    }
    persist();
    emit HexViewAreaSetChanged();
}

void AppSettings::setWindowSet(const WindowSet& set)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        window_ = set;
    }
    // No signal follows, so other code sees the new record only when it next calls getWindowSet().
    // The report, script editor, server and display setters below work the same way.
    persist();
}

void AppSettings::setReportsSet(const ReportsSet& set)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reports_ = set;
    }
    persist();
}

void AppSettings::setScriptEditorSet(const ScriptEditorSet& set)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        script_editor_ = set;
    }
    persist();
}

void AppSettings::setServerSet(const ServerSet& set)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        server_ = set;
    }
    persist();
}

void AppSettings::setHdpiDisplay(bool enabled)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hdpi_display_ = enabled;
    }
    persist();
}

// ---- slots -----------------------------------------------------------------

void AppSettings::setUpdateAppAtStart(bool enabled)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        zelvaro_.enable_update_app = enabled;
    }
    persist();
}

void AppSettings::setUpdateDecAtStart(bool enabled)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        zelvaro_.enable_update_dec = enabled;
    }
    persist();
}

void AppSettings::setEnableDemoDialog(bool enabled)
{
    {
        // This is the same flag that setEnableDemoWorkspace() sets; the difference is that this
        // slot also writes the file at once.
        std::lock_guard<std::mutex> lock(mutex_);
        zelvaro_.enable_demo_workspace = enabled;
    }
    persist();
}

void AppSettings::setEnableDemoWorkspace(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    zelvaro_.enable_demo_workspace = on;
}

void AppSettings::setEnablePrinterFriendlyColors(bool enabled)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        zelvaro_.enable_printer_friendly_colors = enabled;
    }
    persist();
    // Only the flag has changed, not the colour table. The signal follows the store, so a slot
    // that calls getZelvaroSet() already reads the new value.
    emit ColorChanged();
}

void AppSettings::setEnableAutomaticBugReport(bool enabled)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.alwaysask = enabled;
    }
    persist();
}

void AppSettings::actualiseNewMark(NewMark n_m)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Badges only ever go away.
        new_mark_.button_showannotation = new_mark_.button_showannotation && n_m.button_showannotation;
        // With false held and true passed in, the result is false, so an outdated copy from a
        // caller cannot bring a badge back.
        new_mark_.protocol_manager_refresh =
            new_mark_.protocol_manager_refresh && n_m.protocol_manager_refresh;
        new_mark_.hexview_settings = new_mark_.hexview_settings && n_m.hexview_settings;
    }
    persist();
}

// ---- folders, recent files, measures --------------------------------------

QString* AppSettings::initialDirLocked(file_type type)
{
    // The mapping from type to folder is written once, in the const overload. std::as_const
    // selects it; without that this function would call itself endlessly. Casting const away is
    // allowed because this object is not const here.
    return const_cast<QString*>(std::as_const(*this).initialDirLocked(type));
}

// The pointer leads into initial_dirs_, so it may be used only while the caller holds mutex_. A
// value outside the enumeration, such as a cast integer, gives null, and callers have to check for
// it.
const QString* AppSettings::initialDirLocked(file_type type) const
{
    switch (type) {
    case file_type::workspace:
        return &initial_dirs_.dir_orbel;
    case file_type::screenshot:
        return &initial_dirs_.dir_screenshot;
    case file_type::decoder_script:
        return &initial_dirs_.dir_decoder_js;
    case file_type::generator_script:
        return &initial_dirs_.dir_gen_js;
    case file_type::generator_ssd:
        return &initial_dirs_.dir_gen_ssd;
    }
    return nullptr;
}

QStringList* AppSettings::recentListLocked(file_type type)
{
    switch (type) {
    case file_type::workspace:
        return &initial_dirs_.recentOrbelFiles;
    case file_type::decoder_script:
        return &initial_dirs_.recentDecoderJsFiles;
    case file_type::generator_script:
        return &initial_dirs_.recentGenJsFiles;
    case file_type::generator_ssd:
        return &initial_dirs_.recentGenSsdFiles;
    // Screenshots have a start folder but no recent list, so callers must expect null for a valid
    // type as well.
    case file_type::screenshot:
        break;
    }
    return nullptr;
}

QString AppSettings::getInitialDir(file_type type) const
{
    QString folder;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const QString* stored = initialDirLocked(type);
        if (stored == nullptr)
            return QString();
        // Copied so that the disk check below runs without the lock; a slow drive then does not
        // hold up other threads. If the folder is gone, the home folder is returned but the stored
        // value stays, and it is used again once the folder is back.
        folder = *stored;
    }
    // An empty folder names the working folder, which exists.
    return QDir(folder).exists() ? folder : QDir::homePath();
}

void AppSettings::setInitialDir(file_type type, const QString& folder)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The folder is stored without a check, because getInitialDir() tests for existence each
        // time it is asked.
        if (QString* stored = initialDirLocked(type))
            *stored = folder;
    }
    persist();
}

QStringList AppSettings::cleanRecentFiles(const QStringList& files)
{
    QStringList cleaned;
    for (const QString& path : files) {
        // The first occurrence is kept, which preserves a newest-first order. Paths are compared
        // as text, so two spellings of one file count as two entries.
        if (!cleaned.contains(path))
            cleaned.append(path);
    }
    // Runs backwards because removeAt() shifts the later entries down; going forwards, the entry
    // after a removed one would be skipped.
    for (int i = cleaned.size() - 1; i >= 0; --i) {
        if (!QFileInfo::exists(cleaned.at(i)))
            cleaned.removeAt(i);
    }
    // Cut only after missing files are gone: of twelve paths with three missing, all nine others
    // stay. Cutting to ten first could have dropped existing files in favour of missing ones.
    while (cleaned.size() > max_recent_files)
        cleaned.removeLast();
    return cleaned;
}

QStringList AppSettings::getRecentFiles(file_type type)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The cleaned list replaces the held one, so this getter is not const. It neither saves nor
    // signals.
    QStringList* stored = recentListLocked(type);
    if (stored == nullptr)
        return QStringList();
    *stored = cleanRecentFiles(*stored);
    return *stored;
}

void AppSettings::setRecentFiles(file_type type, const QStringList& files)
{
    // Cleaning asks the disk about every path, so it is done before the lock is taken.
    const QStringList cleaned = cleanRecentFiles(files);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (QStringList* stored = recentListLocked(type))
            *stored = cleaned;
    }
    persist();
    emit RecentFilesListChanged(type);
}

QStringList AppSettings::addRecentFile(const QString& path, file_type type)
{
    QStringList files = getRecentFiles(type);
    // Removing the path before prepending it moves a known file to the front instead of listing it
    // twice.
    files.removeAll(path);
    files.prepend(path);
    setRecentFiles(type, files);
    // This is the list as it was before setRecentFiles() cleaned it: with ten files held and a new
    // one added it has eleven entries, while the store keeps ten.
    return files;
}

MeasurePresetList AppSettings::getMeasureKinds(bool current)
{
    if (!current)
        return MeasuresSet::factoryPresets();
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty pending list means that none is pending, so setting an empty one has no effect
    // beyond dropping an earlier one. Taking and emptying it under one lock gives each pending
    // list to a single caller.
    if (!pending_measures_.empty())
        return std::exchange(pending_measures_, {});
    return measures_.presets;
}

void AppSettings::setMeasureKinds(const MeasurePresetList& presets, bool pending)
{
    // Changes memory only; neither branch writes the file or emits a signal.
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending)
        pending_measures_ = presets;
    else
        measures_.presets = presets;
}

// ---- direct keys -----------------------------------------------------------

bool AppSettings::setCrashFlag()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // writeKey() runs with mutex_ held here, so it must not lock that mutex itself.
    return writeKey("REPORTS", "crash", true);
}

bool AppSettings::clearCrashFlag()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return writeKey("REPORTS", "crash", false);
}

QString AppSettings::getCsvSeparator() const
{
    // The CSV and smart filter settings have no copy in memory: each call reads the file, and the
    // fallback given here applies while the key is absent.
    return readKey("CSV", "separator", QStringLiteral(";")).toString();
}

bool AppSettings::setCsvSeparator(const QString& separator)
{
    return writeKey("CSV", "separator", separator);
}

bool AppSettings::getCsvDecimal() const
{
    return readKey("CSV", "decimal", true).toBool();
}

bool AppSettings::setCsvDecimal(bool decimal)
{
    return writeKey("CSV", "decimal", decimal);
}

bool AppSettings::getSmartFilter() const
{
    return readKey("SMARTFILTER", "smartfilter", true).toBool();
}

bool AppSettings::setSmartFilter(bool enabled)
{
    return writeKey("SMARTFILTER", "smartfilter", enabled);
}

bool AppSettings::getDarkThemeAlreadyShown() const
{
    bool in_memory = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        in_memory = dark_theme_already_shown_;
    }
    // The key in the file wins; the value in memory serves only as the fallback when the key is
    // absent. The lock is released before the file is read.
    return readKey("STATS", "dark_theme_already_shown", in_memory).toBool();
}

bool AppSettings::setDarkThemeAlreadyShown(bool shown)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dark_theme_already_shown_ = shown;
    }
    // The result tells whether the file was written; the value in memory has changed either way.
    return persist();
}

// ---- proxy, resources, colours ---------------------------------------------

void AppSettings::applyProxy(QNetworkAccessManager* manager) const
{
    ProxySet proxy;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied so that the calls on the manager run without the lock.
        proxy = zelvaro_.proxy;
    }
    switch (static_cast<ProxyKind>(proxy.proxy_type)) {
    case ProxyKind::None:
        // An explicit NoProxy makes the manager connect directly even when an application-wide
        // proxy is set, which differs from leaving the manager alone.
        manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        break;
    case ProxyKind::Http: {
        // The record can hold a user name and password while authentication is off; they are then
        // replaced by empty strings and not handed to the proxy.
        const bool with_user = proxy.proxy_http_authentification;
        manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxy.proxy_http_host_name,
                                        static_cast<quint16>(proxy.proxy_http_port),
                                        with_user ? proxy.proxy_http_username : QString(),
                                        with_user ? proxy.proxy_http_password : QString()));
        break;
    }
    case ProxyKind::System:
    // The proxy type is stored as a plain number, so a value that matches no enumerator also ends
    // up here and is treated like the system setting.
    default:
        // The application-wide proxy (the system's configuration) applies.
        break;
    }
}

bool AppSettings::loadRessourceDec(bool overwrite, bool clean)
{
    // This loader and the next differ only in folders, file filter and message texts. Both flags
    // pass unchanged to copyResourceFiles(), whose result is returned.
    ResourceCopy copy;
    copy.resource_folder = builtinScriptFolder();
    copy.user_folder = userScriptFolder();
    copy.name_filter = QStringLiteral("*.js");
    copy.place_text = QStringLiteral("in protocols local dir ");
    copy.failure_text = QStringLiteral("Error wile trying to create protocols ressources files");
    return copyResourceFiles(copy, overwrite, clean);
}

bool AppSettings::loadRessourcesFts(bool overwrite, bool clean)
{
    ResourceCopy copy;
    copy.resource_folder = builtinTriggerTemplateFolder();
    copy.user_folder = userTriggerTemplateFolder();
    copy.name_filter = QStringLiteral("*.fts");
    copy.place_text = QStringLiteral("in Varnet Sequences local dir ");
    copy.failure_text = QStringLiteral("Error wile trying to create Varnet Sequences ressources files");
    return copyResourceFiles(copy, overwrite, clean);
}

QColor AppSettings::getColor(quint64 channel, int device_type, int set) const
{
    // setDefaults() replaces the whole colour table, so each lookup takes the lock to avoid
    // reading it halfway through.
    std::lock_guard<std::mutex> lock(mutex_);
    return colors_.channelColor(channel, device_type, set);
}

QColor AppSettings::getBackgroundColor(int device_type, int set) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return colors_.backgroundColor(device_type, set);
}

QColor AppSettings::getForegroundColor(int device_type, int set) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return colors_.foregroundColor(device_type, set);
}

QColor AppSettings::getLineColor(int device_type, int set) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return colors_.lineColor(device_type, set);
}

qint32 AppSettings::getPenWidth(int device_type, int set) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return colors_.penWidth(device_type, set);
}
