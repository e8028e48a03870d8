/*
 * Tests AppSettings, the store of the program's settings, against a config.ini in a test folder.
 * The usual path is to build a store with makeSettings(), change records through its setters, drop
 * it and read the values back through a second store; writeConfig() and readConfig() reach single
 * keys of the file without going through the store. This separates what lives in memory from what
 * is in the file, which differs for some values, such as the crash flag and most of the waveform
 * view. Other tests cover signals, recent files, folders, the proxy and the global pointer.
 */
#include "global_test_support.h"

#include "global/app_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>

#include <functional>
#include <vector>

namespace {

// Every saved and loaded field away from its default.
void changeEverything(AppSettings& settings)
{
    // Records are mostly fetched, changed and handed back whole, because a setter takes the
    // complete record.
    ZelvaroSet general = settings.getZelvaroSet();
    general.language = QStringLiteral("fr");
    general.enable_update_app = false;
    general.enable_update_dec = false;
    general.enable_adapt_zoom = false;
    general.enable_wheel_zoom = false;
    general.enable_demo_workspace = false;
    general.enable_printer_friendly_colors = true;
    general.genscriptcloseafterapply = false;
    general.enable_minimap = false;
    general.light_theme = 1;
    general.proxy.proxy_type = 2;
    general.proxy.proxy_http_host_name = QStringLiteral("proxy.example");
    general.proxy.proxy_http_port = 3128;
    general.proxy.proxy_http_authentification = true;
    general.proxy.proxy_http_username = QStringLiteral("anna");
    // A comma separates list entries in an INI file, so this password shows whether the text comes
    // back as one string.
    general.proxy.proxy_http_password = QStringLiteral("s3cret, with comma");
    settings.setZelvaroSet(general);

    WindowSet window;
    // The length is given because the data holds a zero byte, at which a plain C string would end.
    // Binary window data must survive the file unchanged.
    window.geometry = QByteArray("\x01\x02\x00\xff", 4);
    window.state = QByteArray("state");
    settings.setWindowSet(window);

    WaveformsSet waveforms = settings.getWaveformsSet();
    waveforms.view_value_3 = 44;
    waveforms.v_grid = false;
    waveforms.h_grid = false;
    waveforms.time_mk = false;
    waveforms.mk_visible = false;
    waveforms.tb_visible = false;
    waveforms.default_timeblock_info = true;
    settings.setWaveformsSet(waveforms);

    ReportsSet reports;
    // Set on purpose although save() does not write it; the loading test expects false for it.
    reports.crash = true;
    reports.email = QStringLiteral("anna@example.com");
    reports.name = QStringLiteral("Anna Ødegård");
    reports.alwaysask = false;
    settings.setReportsSet(reports);

    // These folders need not exist: the setter stores the text, and the check for existence comes
    // when the folder is read.
    settings.setInitialDir(AppSettings::file_type::workspace, QStringLiteral("/w"));
    settings.setInitialDir(AppSettings::file_type::screenshot, QStringLiteral("/s"));
    settings.setInitialDir(AppSettings::file_type::decoder_script, QStringLiteral("/d"));
    settings.setInitialDir(AppSettings::file_type::generator_script, QStringLiteral("/g"));
    settings.setInitialDir(AppSettings::file_type::generator_ssd, QStringLiteral("/ssd"));

    HexViewAreaSet hex;
    hex.bytes_per_line = 32;
    hex.skip_bytes = -3;
    hex.address_width = 8;
    hex.ascii_area = false;
    settings.setHexViewArea(hex);

    ShortcutSet shortcuts = settings.getShortcutSet();
    int n = 0;
    // Walks the table of member pointers and gives each shortcut its own text, ALT+F1, ALT+F2 and
    // so on. Two swapped keys would show, and a new entry in the table is covered without a change
    // here.
    for (const ShortcutSet::Entry& entry : ShortcutSet::entries())
        shortcuts.*entry.field = QStringLiteral("ALT+F%1").arg(++n);
    settings.setShortcutSet(shortcuts);

    NewMark cleared;
    cleared.clear();
    // Badges have no plain setter: this call can switch them off but not on again.
    settings.actualiseNewMark(cleared);

    ScriptEditorSet editor;
    editor.ask_atom_at_launch = false;
    editor.use_atom_as_editor = false;
    editor.editor_path = QStringLiteral("/opt/editor/bin/edit");
    settings.setScriptEditorSet(editor);

    ServerSet server;
    server.enable = true;
    server.launch_at_start = true;
    server.ipv4 = QStringLiteral("10.1.2.3");
    // The highest port number, to show that the upper limit itself is accepted on loading.
    server.port_cmd = 65535;
    server.port_raw = 1;
    server.port_signal = 2;
    settings.setServerSet(server);

    settings.setHdpiDisplay(false);
    settings.setDarkThemeAlreadyShown(true);
}

} // namespace

using AppSettingsTest = SettingsFolder;

TEST_F(AppSettingsTest, FirstStartHasDefaultsAndNoBadgesAndWritesNothing)
{
    // Building the store must not create the file. Whether the file exists decides about the
    // badges: a new user gets none, as the next test shows for an existing file.
    auto settings = makeSettings();
    EXPECT_FALSE(QFileInfo::exists(configPath()));
    const NewMark badges = settings->getNewMarkSet();
    EXPECT_FALSE(badges.button_showannotation || badges.protocol_manager_refresh || badges.hexview_settings);
    EXPECT_TRUE(settings->getHdpiDisplay());
    EXPECT_FALSE(settings->getDarkThemeAlreadyShown());
    EXPECT_EQ(settings->getLightTheme(), 0);
    EXPECT_TRUE(settings->getEnableMinimap());
    EXPECT_EQ(settings->getServerSet().port_cmd, 50000);
    EXPECT_EQ(settings->getShortcutSet().save_as_ws, QStringLiteral("CTRL+SHIFT+S"));
    // Asks for pending measures when none were set; the factory presets are the last fallback.
    EXPECT_EQ(settings->getMeasureKinds(true), MeasuresSet::factoryPresets());
    EXPECT_FALSE(settings->getReportsSet().crash);
    EXPECT_EQ(settings->getZelvaroSet().language, QStringLiteral("en"));
}

TEST_F(AppSettingsTest, StartWithFileShowsBadgesUnlessTheFileClearsThem)
{
    // Writing one key is enough to make the file exist, so this start counts as a later one. A
    // badge without a key is then on, and the one stored as false stays off.
    writeConfig(QStringLiteral("NEWMARK/protocol_manager_refresh"), false);
    auto settings = makeSettings();
    const NewMark badges = settings->getNewMarkSet();
    EXPECT_TRUE(badges.button_showannotation);
    EXPECT_FALSE(badges.protocol_manager_refresh);
    EXPECT_TRUE(badges.hexview_settings); // has no key
}

TEST_F(AppSettingsTest, EveryRecordSurvivesSaveAndLoad)
{
    {
        // The inner block destroys the first store, so the values checked below can come only from
        // what was saved.
        auto settings = makeSettings();
        changeEverything(*settings);
        ASSERT_TRUE(settings->save());
    }
    auto settings = makeSettings();
    // Secrets are loaded in a step of their own after construction; the proxy password compared
    // below is read after it.
    settings->loadSecrets();

    const ZelvaroSet general = settings->getZelvaroSet();
    EXPECT_EQ(general.language, QStringLiteral("fr"));
    EXPECT_FALSE(general.enable_update_app);
    EXPECT_FALSE(general.enable_update_dec);
    EXPECT_FALSE(general.enable_adapt_zoom);
    EXPECT_FALSE(general.enable_wheel_zoom);
    EXPECT_FALSE(general.enable_demo_workspace);
    EXPECT_TRUE(general.enable_printer_friendly_colors);
    EXPECT_FALSE(general.genscriptcloseafterapply);
    EXPECT_FALSE(general.enable_minimap);
    EXPECT_EQ(general.light_theme, 1);
    EXPECT_EQ(general.proxy.proxy_type, 2);
    EXPECT_EQ(general.proxy.proxy_http_host_name, QStringLiteral("proxy.example"));
    EXPECT_EQ(general.proxy.proxy_http_port, 3128);
    EXPECT_TRUE(general.proxy.proxy_http_authentification);
    EXPECT_EQ(general.proxy.proxy_http_username, QStringLiteral("anna"));
    EXPECT_EQ(general.proxy.proxy_http_password, QStringLiteral("s3cret, with comma"));

    const WindowSet window = settings->getWindowSet();
    EXPECT_EQ(window.geometry, QByteArray("\x01\x02\x00\xff", 4));
    EXPECT_EQ(window.state, QByteArray("state"));

    // Only default_timeblock_info is read back; each run starts the others anew.
    const WaveformsSet waveforms = settings->getWaveformsSet();
    EXPECT_TRUE(waveforms.default_timeblock_info);
    EXPECT_TRUE(waveforms.v_grid && waveforms.h_grid && waveforms.time_mk && waveforms.mk_visible &&
                waveforms.tb_visible);
    // It was saved from 44 but is back at 0, since the view values belong to one run.
    EXPECT_EQ(waveforms.view_value_3, 0);

    const ReportsSet reports = settings->getReportsSet();
    EXPECT_FALSE(reports.crash); // the crash flag is not saved with the records
    EXPECT_EQ(reports.email, QStringLiteral("anna@example.com"));
    EXPECT_EQ(reports.name, QStringLiteral("Anna Ødegård"));
    EXPECT_FALSE(reports.alwaysask);

    // getInitialDir() answers with the home folder when the stored one is missing, so "/d" could
    // not be checked through it. A real folder is used for the getter, and other kinds are
    // compared by their raw keys in the file.
    QDir().mkpath(folder.path() + QStringLiteral("/w"));
    settings->setInitialDir(AppSettings::file_type::decoder_script, folder.path() + QStringLiteral("/w"));
    EXPECT_EQ(settings->getInitialDir(AppSettings::file_type::decoder_script),
              folder.path() + QStringLiteral("/w"));
    EXPECT_EQ(readConfig(QStringLiteral("INITIALDIR/dir_gen_ssd")).toString(), QStringLiteral("/ssd"));
    EXPECT_EQ(readConfig(QStringLiteral("INITIALDIR/dir_screenshot")).toString(), QStringLiteral("/s"));

    const HexViewAreaSet hex = settings->getHexViewArea();
    EXPECT_EQ(hex.bytes_per_line, 32);
    EXPECT_EQ(hex.skip_bytes, -3);
    EXPECT_EQ(hex.address_width, 8);
    EXPECT_FALSE(hex.ascii_area);

    const ShortcutSet shortcuts = settings->getShortcutSet();
    int n = 0;
    // Goes through the table in the same order as changeEverything(), so the counter yields the
    // same text for each field.
    for (const ShortcutSet::Entry& entry : ShortcutSet::entries())
        EXPECT_EQ(shortcuts.*entry.field, QStringLiteral("ALT+F%1").arg(++n)) << entry.key;

    const NewMark badges = settings->getNewMarkSet();
    EXPECT_FALSE(badges.button_showannotation);
    EXPECT_FALSE(badges.protocol_manager_refresh);
    // It was cleared before the save, but with no key in the file the second store cannot know
    // that and shows it again.
    EXPECT_TRUE(badges.hexview_settings);

    const ScriptEditorSet editor = settings->getScriptEditorSet();
    EXPECT_FALSE(editor.ask_atom_at_launch);
    EXPECT_FALSE(editor.use_atom_as_editor);
    EXPECT_EQ(editor.editor_path, QStringLiteral("/opt/editor/bin/edit"));

    const ServerSet server = settings->getServerSet();
    EXPECT_TRUE(server.enable);
    EXPECT_TRUE(server.launch_at_start);
    EXPECT_EQ(server.ipv4, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(server.port_cmd, 65535);
    EXPECT_EQ(server.port_raw, 1);
    EXPECT_EQ(server.port_signal, 2);

    EXPECT_FALSE(settings->getHdpiDisplay());
    EXPECT_TRUE(settings->getDarkThemeAlreadyShown());
}

TEST_F(AppSettingsTest, RecentListsSurviveSaveAndEmptyListsAreWritten)
{
    QStringList files;
    // The files are really created, because the recent lists drop paths that do not exist. Each
    // one is closed when its QFile goes out of scope.
    for (const char* name : {"a.orbel", "b.js", "c.js", "d.fts"}) {
        const QString path = folder.path() + QLatin1Char('/') + QLatin1String(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        files << path;
    }
    {
        auto settings = makeSettings();
        settings->setRecentFiles(AppSettings::file_type::workspace, {files[0]});
        settings->setRecentFiles(AppSettings::file_type::decoder_script, {files[1], files[2]});
        settings->setRecentFiles(AppSettings::file_type::generator_ssd, {files[3]});
        ASSERT_TRUE(settings->save());
    }
    // The generator script list was never set, yet its key is there and holds an empty list. An
    // emptied list can thus replace an older one in the file.
    EXPECT_TRUE(readConfig(QStringLiteral("INITIALDIR/recentGenJsFiles")).isValid());
    EXPECT_TRUE(readConfig(QStringLiteral("INITIALDIR/recentGenJsFiles")).toStringList().isEmpty());
    auto settings = makeSettings();
    EXPECT_EQ(settings->getRecentFiles(AppSettings::file_type::workspace), QStringList{files[0]});
    EXPECT_EQ(settings->getRecentFiles(AppSettings::file_type::decoder_script),
              (QStringList{files[1], files[2]}));
    EXPECT_TRUE(settings->getRecentFiles(AppSettings::file_type::generator_script).isEmpty());
    EXPECT_EQ(settings->getRecentFiles(AppSettings::file_type::generator_ssd), QStringList{files[3]});
}

TEST_F(AppSettingsTest, SaveKeepsUnknownKeysAndTheCrashFlag)
{
    // The crash flag is set by an earlier run, and the two keys below are not part of the records
    // that save() writes. All three have to survive the save.
    writeConfig(QStringLiteral("REPORTS/crash"), true);
    writeConfig(QStringLiteral("CSV/separator"), QStringLiteral(","));
    writeConfig(QStringLiteral("FUTURE/key"), 7);
    auto settings = makeSettings();
    EXPECT_TRUE(settings->getReportsSet().crash);
    ASSERT_TRUE(settings->save());
    // A save also runs when the window goes away after a failure: only a
    // clean close clears the flag.
    EXPECT_TRUE(readConfig(QStringLiteral("REPORTS/crash")).toBool());
    EXPECT_TRUE(settings->getReportsSet().crash); // memory keeps the previous run's flag
    settings->clearCrashFlag();
    // A save after the clearing must not bring the flag back from the records in memory.
    ASSERT_TRUE(settings->save());
    EXPECT_FALSE(readConfig(QStringLiteral("REPORTS/crash")).toBool());
    EXPECT_EQ(readConfig(QStringLiteral("CSV/separator")).toString(), QStringLiteral(","));
    EXPECT_EQ(readConfig(QStringLiteral("FUTURE/key")).toInt(), 7);
    EXPECT_TRUE(readConfig(QStringLiteral("ZELVAROSET/ZELVAROPROXY/proxy_type")).isValid());
    EXPECT_TRUE(readConfig(QStringLiteral("WAVEFORMS/tb_visible")).isValid());
    // No such key was in the file, and save() must not add one.
    EXPECT_FALSE(readConfig(QStringLiteral("ZELVAROSET/style")).isValid());
}

TEST_F(AppSettingsTest, OlderFileWithoutServerGroupGivesServerDefaults)
{
    // The file exists but has no SERVER group. Missing keys take their defaults one by one, while
    // the key that is present is still honoured.
    writeConfig(QStringLiteral("ZELVAROSET/light_theme"), 1);
    auto settings = makeSettings();
    const ServerSet server = settings->getServerSet();
    EXPECT_FALSE(server.enable);
    EXPECT_FALSE(server.launch_at_start);
    EXPECT_EQ(server.ipv4, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(server.port_cmd, 50000);
    EXPECT_EQ(server.port_raw, 50001);
    EXPECT_EQ(server.port_signal, 50002);
    EXPECT_EQ(settings->getLightTheme(), 1);
}

TEST_F(AppSettingsTest, NumbersOutOfRangeFallBackToDefaultsWithAWarning)
{
    // Mixes values outside their range with accepted ones in the same groups. A bad number costs
    // just its own key: port_signal keeps 8080 while the two other ports fall back to 50000 and
    // 50001.
    writeConfig(QStringLiteral("SERVER/port_cmd"), 70000);
    writeConfig(QStringLiteral("SERVER/port_raw"), -1);
    writeConfig(QStringLiteral("SERVER/port_signal"), 8080);
    writeConfig(QStringLiteral("HEXVIEWAREA/bytes_per_line"), 300);
    writeConfig(QStringLiteral("HEXVIEWAREA/skip_bytes"), QStringLiteral("many"));
    writeConfig(QStringLiteral("HEXVIEWAREA/address_width"), -128);
    writeConfig(QStringLiteral("ZELVAROSET/light_theme"), QStringLiteral("dark"));
    auto settings = makeSettings();

    const ServerSet server = settings->getServerSet();
    EXPECT_EQ(server.port_cmd, 50000);
    EXPECT_EQ(server.port_raw, 50001);
    EXPECT_EQ(server.port_signal, 8080);
    const HexViewAreaSet hex = settings->getHexViewArea();
    EXPECT_EQ(hex.bytes_per_line, 16);
    EXPECT_EQ(hex.skip_bytes, 0);       // not a number: 0, as the file always gave
    // The lowest value of a signed 8-bit number is still accepted, so the range check must include
    // its lower end.
    EXPECT_EQ(hex.address_width, -128); // in range of the field
    EXPECT_EQ(settings->getLightTheme(), 0);

    const QStringList warnings = settings->takeLoadWarnings();
    // Three warnings for three numbers out of range. The texts "many" and "dark" read as 0, which
    // is in range, so they give no warning. The order follows the loading, with the hex view
    // before the server, and not the order in which the keys were written above.
    ASSERT_EQ(warnings.size(), 3);
    EXPECT_EQ(warnings[0],
              QStringLiteral("Settings file: HEXVIEWAREA/bytes_per_line = 300 is out of range, using 16"));
    EXPECT_EQ(warnings[1],
              QStringLiteral("Settings file: SERVER/port_cmd = 70000 is out of range, using 50000"));
    EXPECT_EQ(warnings[2],
              QStringLiteral("Settings file: SERVER/port_raw = -1 is out of range, using 50001"));
    // Taking the warnings empties the list, so that they are not shown twice.
    EXPECT_TRUE(settings->takeLoadWarnings().isEmpty());
}

TEST_F(AppSettingsTest, FailedWriteIsReported)
{
    // The data folder's place is taken by a file, so nothing can be written.
    const QString blocked = folder.path() + QStringLiteral("/blocked");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Built directly because makeSettings() would use the usable test folder. Creating a file
    // below a path that is itself a file fails whatever the user's rights are.
    AppSettings settings(blocked, secrets);
    EXPECT_FALSE(settings.save());
    // The setters that write a key directly report the failure by their own result, without a
    // save().
    EXPECT_FALSE(settings.setCrashFlag());
    EXPECT_FALSE(settings.setCsvSeparator(QStringLiteral(",")));
}

TEST_F(AppSettingsTest, SettingsFileIsOwnerOnly)
{
    auto settings = makeSettings();
    ASSERT_TRUE(settings->setCrashFlag());
    // Qt keeps separate bits for the owner, the current user, the group and others. The mask
    // 0x7077 leaves out the current-user digit, which repeats the owner's rights when the owner
    // runs the test. What remains must be exactly read and write for the owner.
    EXPECT_EQ(QFile::permissions(configPath()) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Checked again after a full save, since rewriting the file could give it other permissions
    // than the direct write of one key.
    ASSERT_TRUE(settings->save());
    EXPECT_EQ(QFile::permissions(configPath()) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(AppSettingsTest, RecentFilesAreCleaned)
{
    QStringList existing;
    // Twelve files, two more than a list keeps.
    for (int i = 0; i < 12; ++i) {
        const QString path = folder.path() + QStringLiteral("/file%1.orbel").arg(i);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        existing << path;
    }
    const QString missing = folder.path() + QStringLiteral("/missing.orbel");
    const QString a = existing[0], b = existing[1];
    auto settings = makeSettings();

    // The second mention of a and the missing file are dropped, and the order of the rest is kept.
    settings->setRecentFiles(AppSettings::file_type::workspace, {a, b, a, missing});
    EXPECT_EQ(settings->getRecentFiles(AppSettings::file_type::workspace), (QStringList{a, b}));

    settings->setRecentFiles(AppSettings::file_type::generator_script, existing);
    // The first ten are kept, so the cut falls on the end of the list, where the oldest entries
    // are after addRecentFile().
    EXPECT_EQ(settings->getRecentFiles(AppSettings::file_type::generator_script), existing.mid(0, 10));

    settings->setRecentFiles(AppSettings::file_type::workspace, existing.mid(0, 5));
    // A file that is already listed moves to the front and is not entered twice: the order 0 1 2 3
    // 4 becomes 2 0 1 3 4.
    const QStringList moved = settings->addRecentFile(existing[2], AppSettings::file_type::workspace);
    const QStringList expected{existing[2], existing[0], existing[1], existing[3], existing[4]};
    EXPECT_EQ(moved, expected);
    EXPECT_EQ(settings->getRecentFiles(AppSettings::file_type::workspace), expected);

    // A file deleted since is gone on the next read.
    QFile::remove(existing[0]);
    // The list is filtered on reading as well as on setting, with no new call of a setter in
    // between.
    EXPECT_EQ(settings->getRecentFiles(AppSettings::file_type::workspace),
              (QStringList{existing[2], existing[1], existing[3], existing[4]}));
}

TEST_F(AppSettingsTest, ScreenshotKindHasNoListButStillAnnouncesIt)
{
    const QString path = folder.path() + QStringLiteral("/shot.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    auto settings = makeSettings();
    std::vector<AppSettings::file_type> announced;
    // A connection to a lambda without a context object is direct, so the kind is recorded before
    // the setter returns and the order can be compared.
    QObject::connect(settings.get(), &AppSettings::RecentFilesListChanged,
                     [&](AppSettings::file_type type) { announced.push_back(type); });

    settings->setRecentFiles(AppSettings::file_type::screenshot, {path});
    EXPECT_TRUE(settings->getRecentFiles(AppSettings::file_type::screenshot).isEmpty());
    // A number outside the known kinds has to be accepted without a list and without a failure. It
    // is announced like the others, with its own value.
    settings->setRecentFiles(static_cast<AppSettings::file_type>(7), {path});
    EXPECT_TRUE(settings->getRecentFiles(static_cast<AppSettings::file_type>(7)).isEmpty());
    settings->addRecentFile(path, AppSettings::file_type::decoder_script);
    const std::vector<AppSettings::file_type> expected{AppSettings::file_type::screenshot,
                                                       static_cast<AppSettings::file_type>(7),
                                                       AppSettings::file_type::decoder_script};
    EXPECT_EQ(announced, expected);
}

TEST_F(AppSettingsTest, InitialFolders)
{
    auto settings = makeSettings();
    // An unknown kind gives an empty text and not the home folder, which stands in only for a
    // stored folder that has gone.
    EXPECT_TRUE(settings->getInitialDir(static_cast<AppSettings::file_type>(7)).isEmpty());
    // An empty folder names the working folder, which exists.
    EXPECT_TRUE(settings->getInitialDir(AppSettings::file_type::screenshot).isEmpty());

    const QString gone = folder.path() + QStringLiteral("/gone");
    // Created first, so that the same stored path can be read once while it exists and once after
    // its removal.
    QDir().mkpath(gone);
    settings->setInitialDir(AppSettings::file_type::workspace, gone);
    EXPECT_EQ(settings->getInitialDir(AppSettings::file_type::workspace), gone);
    QDir(gone).removeRecursively();
    EXPECT_EQ(settings->getInitialDir(AppSettings::file_type::workspace), QDir::homePath());

    settings->setInitialDir(static_cast<AppSettings::file_type>(9), gone); // ignored
}

TEST_F(AppSettingsTest, PendingMeasuresAreHandedOutOnce)
{
    auto settings = makeSettings();
    const MeasurePresetList pending{{7, 1}, {8, 2}};
    const MeasurePresetList defaults{{5, 5}};
    // Sets both lists, in the order that would let the second overwrite the first if they shared
    // one place.
    settings->setMeasureKinds(defaults, false);
    settings->setMeasureKinds(pending, true);
    // The first request takes the pending list and uses it up, so the second falls back to the
    // defaults set above. Asking with false yields the factory presets, even though other defaults
    // were set.
    EXPECT_EQ(settings->getMeasureKinds(true), pending);
    EXPECT_EQ(settings->getMeasureKinds(true), defaults);
    EXPECT_EQ(settings->getMeasureKinds(false), MeasuresSet::factoryPresets());
}

TEST_F(AppSettingsTest, StoreKeepsOnlyTheThirdViewValueOfTheWaveformView)
{
    auto settings = makeSettings();
    WaveformsSet set;
    set.view_value_1 = 5;
    set.view_value_2 = 7;
    set.view_value_3 = 9;
    set.view_scale = 2.5;
    set.mk_visible = false;
    // The first two view values and the scale are reset to 10, 0 and 1.0, whatever is passed in;
    // the third value and the visibility flags are taken over.
    settings->setWaveformsSet(set);
    const WaveformsSet stored = settings->getWaveformsSet();
    EXPECT_EQ(stored.view_value_1, 10);
    EXPECT_EQ(stored.view_value_2, 0);
    EXPECT_EQ(stored.view_value_3, 9);
    EXPECT_EQ(stored.view_scale, 1.0);
    EXPECT_FALSE(stored.mk_visible);
}

// The view hands over its record at every change of workspace: only a change
// of a key the file keeps writes the file; the announcement comes each time.
TEST_F(AppSettingsTest, TheWaveformRecordIsWrittenOnlyWhenAKeyOfTheFileChanges)
{
    auto settings = makeSettings();
    int announced = 0;
    QObject::connect(settings.get(), &AppSettings::WaveformsSetChanged, [&] { ++announced; });
    // Starts from the stored record, so that h_grid is the one difference in the first call.
    WaveformsSet set = settings->getWaveformsSet();
    set.h_grid = false;
    settings->setWaveformsSet(set);
    ASSERT_TRUE(QFile::exists(configPath()));

    // Gone from the disk: an unchanged record, or a change of a value the
    // file does not keep, does not write it again.
    QFile::remove(configPath());
    settings->setWaveformsSet(set);
    set.view_value_1 = 55;
    set.view_value_3 = 77;
    set.view_scale = 3.0;
    set.capture_flag = true;
    // Four values change here, but none has a key that counts for writing. The file must stay away
    // even though the record differs from the stored one.
    settings->setWaveformsSet(set);
    EXPECT_FALSE(QFile::exists(configPath()));
    // One announcement for each of the three calls: the changed key, the unchanged record and the
    // values kept in memory only.
    EXPECT_EQ(announced, 3);
    EXPECT_EQ(settings->getWaveformsSet().view_value_3, 77);

    const struct
    {
        const char* key;
        // A member pointer lets one loop flip each field in turn; the key is its name in the
        // WAVEFORMS group.
        bool WaveformsSet::*field;
    } keys[] = {{"v_grid", &WaveformsSet::v_grid},
                {"h_grid", &WaveformsSet::h_grid},
                {"time_mk", &WaveformsSet::time_mk},
                {"mk_visible", &WaveformsSet::mk_visible},
                {"tb_visible", &WaveformsSet::tb_visible},
                {"default_timeblock_info", &WaveformsSet::default_timeblock_info}};
    for (const auto& each : keys) {
        SCOPED_TRACE(each.key);
        // With the file removed before each step, its return proves that this one field caused the
        // write. The flipped values add up in the record, so each call differs from the one before
        // by a single key.
        QFile::remove(configPath());
        set.*each.field = !(set.*each.field);
        settings->setWaveformsSet(set);
        ASSERT_TRUE(QFile::exists(configPath()));
        EXPECT_EQ(readConfig(QStringLiteral("WAVEFORMS/") + QLatin1String(each.key)).toBool(),
                  set.*each.field);
    }
}

TEST_F(AppSettingsTest, BadgesOnlyEverGoAway)
{
    // The file must exist for badges to be on at the start; this key creates it.
    writeConfig(QStringLiteral("NEWMARK/button_showannotation"), true);
    auto settings = makeSettings();
    NewMark keep_first;
    keep_first.setDefaults();
    keep_first.protocol_manager_refresh = false;
    keep_first.hexview_settings = false;
    // The new state is the old one and the given one together: on with on stays on, on with off
    // goes off. So the first badge remains and the other two disappear.
    settings->actualiseNewMark(keep_first);
    NewMark badges = settings->getNewMarkSet();
    EXPECT_TRUE(badges.button_showannotation);
    EXPECT_FALSE(badges.protocol_manager_refresh);
    EXPECT_FALSE(badges.hexview_settings);

    NewMark all_on;
    all_on.setDefaults();
    // Off with on stays off, so a record full of defaults cannot bring a dismissed badge back.
    settings->actualiseNewMark(all_on);
    EXPECT_FALSE(settings->getNewMarkSet().protocol_manager_refresh);

    NewMark all_off;
    all_off.clear();
    settings->actualiseNewMark(all_off);
    badges = settings->getNewMarkSet();
    EXPECT_FALSE(badges.button_showannotation || badges.protocol_manager_refresh || badges.hexview_settings);
}

TEST_F(AppSettingsTest, DirectKeysGoStraightToTheFile)
{
    auto settings = makeSettings();
    // These are the answers without a file: a semicolon as separator, and both switches on.
    EXPECT_EQ(settings->getCsvSeparator(), QStringLiteral(";"));
    EXPECT_TRUE(settings->getCsvDecimal());
    EXPECT_TRUE(settings->getSmartFilter());

    EXPECT_TRUE(settings->setCsvSeparator(QStringLiteral("\t")));
    EXPECT_TRUE(settings->setCsvDecimal(false));
    EXPECT_TRUE(settings->setSmartFilter(false));
    // A tab is whitespace, which an INI file could lose if it were written unescaped. It is read
    // back from the file and through the store.
    EXPECT_EQ(readConfig(QStringLiteral("CSV/separator")).toString(), QStringLiteral("\t"));
    EXPECT_EQ(settings->getCsvSeparator(), QStringLiteral("\t"));
    EXPECT_FALSE(settings->getCsvDecimal());
    EXPECT_FALSE(settings->getSmartFilter());

    EXPECT_TRUE(settings->setCrashFlag());
    EXPECT_TRUE(readConfig(QStringLiteral("REPORTS/crash")).toBool());
    // The record keeps describing the previous run, while the flag in the file is about the
    // current one. Mixing them would report a crash that has not happened.
    EXPECT_FALSE(settings->getReportsSet().crash); // memory unchanged
    EXPECT_TRUE(settings->clearCrashFlag());
    EXPECT_FALSE(readConfig(QStringLiteral("REPORTS/crash")).toBool());

    settings->setEnableAutomaticBugReport(false);
    // Unlike the crash flag, this value changes in memory and in the file together.
    EXPECT_FALSE(settings->getReportsSet().alwaysask);
    EXPECT_FALSE(readConfig(QStringLiteral("REPORTS/alwaysask")).toBool());

    EXPECT_FALSE(settings->getDarkThemeAlreadyShown());
    EXPECT_TRUE(settings->setDarkThemeAlreadyShown(true));
    EXPECT_TRUE(readConfig(QStringLiteral("STATS/dark_theme_already_shown")).toBool());
    // The reader asks the file, which wins over memory.
    writeConfig(QStringLiteral("STATS/dark_theme_already_shown"), false);
    EXPECT_FALSE(settings->getDarkThemeAlreadyShown());
}

// The program may end without a clean exit at any moment: every setting the
// user changes is in the file as soon as it is changed, and settings changed
// one after the other never disagree there (the theme chosen and the flag
// that the theme question was asked).
TEST_F(AppSettingsTest, EveryChangeIsInTheFileBeforeAnyCleanExit)
{
    // One row of the table: make changes a setting in the first store, and kept asks the second
    // store whether it arrived.
    struct change
    {
        const char* name;
        std::function<void(AppSettings&)> make;
        std::function<bool(AppSettings&)> kept;
    };
    const change changes[] = {
        {"dark theme, then the question asked",
         [](AppSettings& s) {
             // Two calls one after the other on purpose: the second writes its own key, and must
             // not lose the theme that the first one has just stored.
             ZelvaroSet general = s.getZelvaroSet();
             general.light_theme = 1;
             s.setZelvaroSet(general);
             s.setDarkThemeAlreadyShown(true);
         },
         [](AppSettings& s) { return s.getLightTheme() == 1 && s.getDarkThemeAlreadyShown(); }},
        {"shortcut",
         [](AppSettings& s) {
             ShortcutSet keys = s.getShortcutSet();
             keys.save_as_ws = QStringLiteral("ALT+S");
             s.setShortcutSet(keys);
         },
         [](AppSettings& s) { return s.getShortcutSet().save_as_ws == QStringLiteral("ALT+S"); }},
        {"hex view",
         [](AppSettings& s) {
             HexViewAreaSet hex = s.getHexViewArea();
             hex.bytes_per_line = 32;
             s.setHexViewArea(hex);
         },
         [](AppSettings& s) { return s.getHexViewArea().bytes_per_line == 32; }},
        {"server",
         [](AppSettings& s) {
             ServerSet server = s.getServerSet();
             server.port_cmd = 50123;
             s.setServerSet(server);
         },
         [](AppSettings& s) { return s.getServerSet().port_cmd == 50123; }},
        {"script editor",
         [](AppSettings& s) {
             ScriptEditorSet editor = s.getScriptEditorSet();
             editor.editor_path = QStringLiteral("/opt/edit");
             s.setScriptEditorSet(editor);
         },
         [](AppSettings& s) { return s.getScriptEditorSet().editor_path == QStringLiteral("/opt/edit"); }},
        {"start-up checks and demo offer",
         [](AppSettings& s) {
             // Three setters that each change one field of the same record. If one of them wrote
             // back an old copy, the others would be lost, which kept() checks for all three at
             // once.
             s.setUpdateAppAtStart(false);
             s.setUpdateDecAtStart(false);
             s.setEnableDemoDialog(false);
         },
         [](AppSettings& s) {
             const ZelvaroSet general = s.getZelvaroSet();
             return !general.enable_update_app && !general.enable_update_dec &&
                    !general.enable_demo_workspace;
         }},
        {"printer-friendly colours", [](AppSettings& s) { s.setEnablePrinterFriendlyColors(true); },
         [](AppSettings& s) { return s.getZelvaroSet().enable_printer_friendly_colors; }},
        {"report question", [](AppSettings& s) { s.setEnableAutomaticBugReport(false); },
         [](AppSettings& s) { return !s.getReportsSet().alwaysask; }},
        {"display scaling", [](AppSettings& s) { s.setHdpiDisplay(false); },
         [](AppSettings& s) { return !s.getHdpiDisplay(); }},
        {"time-block info",
         [](AppSettings& s) {
             // The field chosen here is the one of this record that is read back on loading;
             // another flag would be written and still start anew.
             WaveformsSet waveforms = s.getWaveformsSet();
             waveforms.default_timeblock_info = true;
             s.setWaveformsSet(waveforms);
         },
         [](AppSettings& s) { return s.getWaveformsSet().default_timeblock_info; }},
        {"workspace folder",
         [](AppSettings& s) { s.setInitialDir(AppSettings::file_type::workspace, QDir::tempPath()); },
         [](AppSettings& s) {
             // The temporary folder exists, which matters because a missing one would be answered
             // with the home folder.
             return s.getInitialDir(AppSettings::file_type::workspace) == QDir::tempPath();
         }},
    };
    for (const change& c : changes) {
        SCOPED_TRACE(c.name);
        // Each row starts without a file, so a value left by the row before cannot make the check
        // pass.
        QFile::remove(configPath());
        auto before = makeSettings();
        c.make(*before);
        // No save(): the program ends here. What starts next reads the file.
        before.reset();
        auto after = makeSettings();
        EXPECT_TRUE(c.kept(*after));
    }
}

TEST_F(AppSettingsTest, ReceiversMayCallBackIntoTheStore)
{
    auto settings = makeSettings();
    int light_theme_seen = -1;
    int colour_changes = 0;
    bool printer_friendly_seen = false;
    // The receiver reads the store while the setter is still running. The new value has to be
    // stored before the signal goes out, and the store must not hold a lock that the getter needs,
    // or this call would hang.
    QObject::connect(settings.get(), &AppSettings::ZelvaroSetChanged,
                     [&] { light_theme_seen = settings->getLightTheme(); });
    QObject::connect(settings.get(), &AppSettings::ColorChanged, [&] {
        ++colour_changes;
        printer_friendly_seen = settings->getZelvaroSet().enable_printer_friendly_colors;
    });
    int other_signals = 0;
    QObject::connect(settings.get(), &AppSettings::ShortcutSetChanged, [&] { ++other_signals; });
    QObject::connect(settings.get(), &AppSettings::WaveformsSetChanged, [&] {
        settings->getWaveformsSet();
        ++other_signals;
    });
    QObject::connect(settings.get(), &AppSettings::HexViewAreaSetChanged, [&] { ++other_signals; });

    ZelvaroSet general = settings->getZelvaroSet();
    general.light_theme = 1;
    settings->setZelvaroSet(general);
    EXPECT_EQ(light_theme_seen, 1);
    settings->setEnablePrinterFriendlyColors(true);
    // Exactly one, and it saw the new flag. The theme change above therefore raised no
    // ColorChanged, only the printer-friendly switch did.
    EXPECT_EQ(colour_changes, 1);
    EXPECT_TRUE(printer_friendly_seen);
    // Each record is handed back unchanged, and the signal is expected all the same: one for each
    // of the three calls.
    settings->setShortcutSet(settings->getShortcutSet());
    settings->setWaveformsSet(settings->getWaveformsSet());
    settings->setHexViewArea(settings->getHexViewArea());
    EXPECT_EQ(other_signals, 3);

    settings->setUpdateAppAtStart(false);
    settings->setUpdateDecAtStart(false);
    settings->setEnableDemoDialog(false);
    general = settings->getZelvaroSet();
    // All three fields are off together, so each setter changed its own field and left those of
    // the others alone.
    EXPECT_FALSE(general.enable_update_app || general.enable_update_dec || general.enable_demo_workspace);
}

TEST_F(AppSettingsTest, ColourLookupsOfTheStore)
{
    auto settings = makeSettings();
    // The expected colours are written out as numbers and not taken from the program's tables, so
    // an accidental change of a table shows here. The store is fresh and has light theme 0.
    EXPECT_EQ(settings->getColor(20, 5, 0), QColor(255, 85, 0));
    EXPECT_EQ(settings->getColor(4, 3, 1), QColor(Qt::transparent));
    EXPECT_EQ(settings->getBackgroundColor(0, 0), QColor(Qt::transparent));
    EXPECT_EQ(settings->getForegroundColor(8, 0), QColor(255, 255, 255));
    EXPECT_EQ(settings->getLineColor(4, 1), QColor(63, 81, 84));
    EXPECT_EQ(settings->getPenWidth(0, 0), 1);
}

TEST_F(AppSettingsTest, ProxyIsAppliedToNetworkManagers)
{
    auto settings = makeSettings();
    QNetworkAccessManager manager;
    // A proxy that the store would not produce itself, so it can be recognised if applyProxy()
    // leaves the manager alone.
    const QNetworkProxy untouched(QNetworkProxy::Socks5Proxy, QStringLiteral("untouched"), 1080);
    manager.setProxy(untouched);

    settings->applyProxy(&manager); // system proxy: left alone
    EXPECT_EQ(manager.proxy(), untouched);

    ZelvaroSet general = settings->getZelvaroSet();
    // Type 0 means no proxy at all. It has to replace the one in the manager, unlike the default
    // type, which does not touch it.
    general.proxy.proxy_type = 0;
    settings->setZelvaroSet(general);
    settings->applyProxy(&manager);
    EXPECT_EQ(manager.proxy().type(), QNetworkProxy::NoProxy);

    general.proxy.proxy_type = 2;
    general.proxy.proxy_http_host_name = QStringLiteral("proxy.example");
    general.proxy.proxy_http_port = 3128;
    general.proxy.proxy_http_username = QStringLiteral("anna");
    general.proxy.proxy_http_password = QStringLiteral("pw");
    settings->setZelvaroSet(general);
    settings->applyProxy(&manager);
    // User name and password are already stored at this point, but they are passed on only once
    // authentication is switched on, as the last step shows.
    EXPECT_EQ(manager.proxy().type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(manager.proxy().hostName(), QStringLiteral("proxy.example"));
    EXPECT_EQ(manager.proxy().port(), 3128);
    EXPECT_TRUE(manager.proxy().user().isEmpty()); // no authentication asked

    general.proxy.proxy_http_authentification = true;
    settings->setZelvaroSet(general);
    // Applied anew after the change; the host and the port are the same as before.
    settings->applyProxy(&manager);
    EXPECT_EQ(manager.proxy().user(), QStringLiteral("anna"));
    EXPECT_EQ(manager.proxy().password(), QStringLiteral("pw"));
}

TEST_F(AppSettingsTest, PathsUnderTheDataFolder)
{
    auto settings = makeSettings();
    EXPECT_EQ(settings->settingsFilePath(), folder.path() + QStringLiteral("/config.ini"));
    EXPECT_EQ(settings->logFilePath(), folder.path() + QStringLiteral("/Zelvaro.log"));
    // Folder paths end with a slash, so a file name can be appended directly; the file paths above
    // have none.
    EXPECT_EQ(settings->lastSessionFolder(), folder.path() + QStringLiteral("/last_session/"));
    EXPECT_EQ(settings->userScriptFolder(), folder.path() + QStringLiteral("/scripts-library-v3/"));
    EXPECT_EQ(settings->userTriggerTemplateFolder(), folder.path() + QStringLiteral("/varnetsequences/"));
    EXPECT_TRUE(AppSettings::defaultDataFolder().endsWith(QStringLiteral("/Velomar/Zelvaro")));

    // No built-in scripts in this program: the copy has nothing to do.
    EXPECT_TRUE(settings->loadRessourceDec(false, false));
    // Although nothing is copied, the call succeeds and leaves the target folder in place for the
    // user's own scripts. The trigger templates below behave alike.
    EXPECT_TRUE(QDir(settings->userScriptFolder()).exists());
    EXPECT_TRUE(settings->loadRessourcesFts(false, false));
    EXPECT_TRUE(QDir(settings->userTriggerTemplateFolder()).exists());
}

TEST_F(AppSettingsTest, GlobalStoreIsPublishedAndWithdrawn)
{
    // Holds only if no earlier test left a store published.
    EXPECT_EQ(AppSettings::global(), nullptr);
    {
        auto settings = makeSettings();
        // The global pointer does not own the store: makeSettings() hands it to this block, which
        // destroys it at its end.
        AppSettings::setGlobal(settings.get());
        EXPECT_EQ(AppSettings::global(), settings.get());
    }
    // The store withdraws itself when it is destroyed, so that later callers find a null pointer
    // and not a dangling one.
    EXPECT_EQ(AppSettings::global(), nullptr);
}
