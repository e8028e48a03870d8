#pragma once

#include "global/app_settings_records.h"
#include "global/device_colors.h"
#include "global/shortcut_set.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class QNetworkAccessManager;
class QSettings;
class SecretStore;

// The program's one settings store: every application-wide settings record,
// handed out as copies under one lock, with change signals, recent-file
// lists, start folders, the proxy and the "config.ini" file behind them.
class AppSettings : public QObject
{
    Q_OBJECT

public:
    // What a recent-file list or start folder is for.
    enum class file_type : int {
        workspace = 0,        // dir_orbel, recentOrbelFiles
        screenshot = 1,       // dir_screenshot, no list
        decoder_script = 2,   // dir_decoder_js, recentDecoderJsFiles
        generator_script = 3, // dir_gen_js, recentGenJsFiles
        generator_ssd = 4,    // dir_gen_ssd, recentGenSsdFiles
    };
    Q_ENUM(file_type)

    static constexpr int max_recent_files = 10;

    // A store on a data folder (defaultDataFolder() for the program, a
    // temporary one in tests) whose secrets go to the given secret store.
    AppSettings(const QString& data_folder, std::shared_ptr<SecretStore> secrets, QObject* parent = nullptr);
    ~AppSettings() override;

    // The process-wide store that start-up creates; null before that.
    static AppSettings* global();
    static void setGlobal(AppSettings* settings);

    // The per-user data folder, ".../Velomar/Zelvaro". Does not depend on the
    // application's names, so it may be asked before they are set.
    static QString defaultDataFolder();
    QString dataFolder() const { return data_folder_; }
    QString settingsFilePath() const;
    QString logFilePath() const;
    QString lastSessionFolder() const;
    QString userScriptFolder() const;
    QString userTriggerTemplateFolder() const;
    static QString builtinScriptFolder();
    static QString builtinTriggerTemplateFolder();

    // Defaults, then the settings file when it exists (a first start shows no
    // "new" badges).
    void init();
    void setDefaults();
    // Reads the settings file; values out of range fall back to their default
    // with a warning (kept for takeLoadWarnings()).
    void load();
    // Writes the settings file; false (and a warning) when it cannot be written.
    // Leaves the crash flag and the secret store alone. Every setter of a
    // setting the user changes writes the file this way at once (but
    // setEnableDemoWorkspace), replacing it whole: after a crash the file
    // holds every change made before it, never some of them.
    bool save();
    // Warnings of the last load, for start-up to log once its log file is open.
    QStringList takeLoadWarnings();
    // Reads the proxy password from the secret store, or moves one that an
    // older version kept in the settings file into it; needs the application
    // object, so start-up calls it after creating it.
    void loadSecrets();

    ZelvaroSet getZelvaroSet() const;
    WindowSet getWindowSet() const;
    WaveformsSet getWaveformsSet();
    ReportsSet getReportsSet() const;
    ShortcutSet getShortcutSet() const;
    NewMark getNewMarkSet() const;
    ScriptEditorSet getScriptEditorSet() const;
    ServerSet getServerSet() const;
    HexViewAreaSet getHexViewArea() const;
    bool getHdpiDisplay() const;
    int getLightTheme() const;
    bool getEnableMinimap() const;

    // A proxy password different from the one held goes to the secret store
    // here (which may wait for the keyring's answer).
    void setZelvaroSet(const ZelvaroSet& set);
    void setShortcutSet(const ShortcutSet& set);
    void setWaveformsSet(const WaveformsSet& set);
    void setHexViewArea(const HexViewAreaSet& set);
    void setWindowSet(const WindowSet& set);
    void setReportsSet(const ReportsSet& set);
    void setScriptEditorSet(const ScriptEditorSet& set);
    void setServerSet(const ServerSet& set);
    void setHdpiDisplay(bool enabled);

    QString getInitialDir(file_type type) const;
    void setInitialDir(file_type type, const QString& folder);
    QStringList getRecentFiles(file_type type);
    void setRecentFiles(file_type type, const QStringList& files);
    QStringList addRecentFile(const QString& path, file_type type);
    // Without duplicates or missing files, at most max_recent_files long.
    static QStringList cleanRecentFiles(const QStringList& files);

    // current false: the factory presets; current true: the pending list once
    // (it is then emptied), else the default measure list.
    MeasurePresetList getMeasureKinds(bool current);
    void setMeasureKinds(const MeasurePresetList& presets, bool pending);

    // Keys read and written straight in the settings file. The crash flag is
    // set by start-up and cleared only by the main window's clean close.
    bool setCrashFlag();
    bool clearCrashFlag();
    QString getCsvSeparator() const;
    bool setCsvSeparator(const QString& separator);
    bool getCsvDecimal() const;
    bool setCsvDecimal(bool decimal);
    bool getSmartFilter() const;
    bool setSmartFilter(bool enabled);
    bool getDarkThemeAlreadyShown() const;
    bool setDarkThemeAlreadyShown(bool shown);

    // Points the manager at the proxy of the settings; the system proxy
    // setting leaves it on the application-wide proxy.
    void applyProxy(QNetworkAccessManager* manager) const;

    // Copy the built-in scripts / trigger templates into the user's folders.
    bool loadRessourceDec(bool overwrite, bool clean);
    bool loadRessourcesFts(bool overwrite, bool clean);

    // Stores the demo offer's flag in memory only, without a signal: the
    // settings file takes it at its next save (the demo dialog's check box,
    // clicked in the middle of a capture start).
    void setEnableDemoWorkspace(bool on);

    // Colour lookups; set 0 standard, 1 printer friendly; device_type is a
    // hw::device_t value.
    QColor getColor(quint64 channel, int device_type, int set) const;
    QColor getBackgroundColor(int device_type, int set) const;
    QColor getForegroundColor(int device_type, int set) const;
    QColor getLineColor(int device_type, int set) const;
    qint32 getPenWidth(int device_type, int set) const;

public slots:
    void setUpdateAppAtStart(bool enabled);
    void setUpdateDecAtStart(bool enabled);
    void setEnableDemoDialog(bool enabled);
    void setEnablePrinterFriendlyColors(bool enabled);
    void setEnableAutomaticBugReport(bool enabled);
    void actualiseNewMark(NewMark n_m);

signals:
    void ZelvaroSetChanged();
    void ShortcutSetChanged();
    void WaveformsSetChanged();
    void HexViewAreaSetChanged();
    void ColorChanged();
    void RecentFilesListChanged(AppSettings::file_type type);

private:
    void loadLocked(QSettings& file);
    void saveLocked(QSettings& file) const;
    // Every key of the settings file, in one list for loading and saving.
    template <typename Self, typename Pass>
    static void exchangeLocked(Self& self, Pass& pass);
    // Writes one key straight into the file; false (and a warning) on failure.
    bool writeKey(const char* group, const char* key, const QVariant& value) const;
    QVariant readKey(const char* group, const char* key, const QVariant& fallback) const;
    bool finishWrite(QSettings& file) const;
    // Whether the two records differ in a key the settings file keeps.
    static bool waveformKeysDiffer(const WaveformsSet& a, const WaveformsSet& b);
    // save() after a change made through a setter.
    bool persist() { return save(); }
    // Writes the password into the secret store unless it holds it already.
    void storeProxyPassword(const QString& password);
    QStringList* recentListLocked(file_type type);
    QString* initialDirLocked(file_type type);
    const QString* initialDirLocked(file_type type) const;

    const QString data_folder_;
    const std::shared_ptr<SecretStore> secrets_;

    mutable std::mutex mutex_;
    DeviceColors colors_;
    ZelvaroSet zelvaro_;
    WindowSet window_;
    WaveformsSet waveforms_;
    ReportsSet reports_;
    InitialDirSet initial_dirs_;
    MeasuresSet measures_;
    MeasurePresetList pending_measures_;
    HexViewAreaSet hex_view_area_;
    ShortcutSet shortcuts_;
    NewMark new_mark_;
    bool dark_theme_already_shown_ = false;
    ScriptEditorSet script_editor_;
    bool hdpi_display_ = true;
    ServerSet server_;
    QStringList load_warnings_;
    // What the secret store holds, so it is written only when that changes.
    QString stored_proxy_password_;
    // The settings file holds a clear-text password of an older version that
    // the secret store has not taken yet; save() keeps it in the file.
    bool clear_text_password_in_file_ = false;
    // The log has said once that the password stays in the clear.
    bool clear_text_reported_ = false;
    // Serialises the secret-store calls, which run outside mutex_.
    std::mutex secrets_mutex_;
};

Q_DECLARE_METATYPE(NewMark)
