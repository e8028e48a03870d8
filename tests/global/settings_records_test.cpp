/*
 * Pins the factory values of the settings records, the table of shortcuts, the choice of language
 * and the comparison of decoder entries. The record tests spoil some fields first and then call
 * setDefaults(), so a field that the reset forgets shows up with its spoiled value. The values are
 * spelled out here rather than taken from the code, which means that a deliberate change of a
 * default has to be made in this test as well.
 */
#include "global/app_settings_records.h"
#include "global/decoder_info.h"
#include "global/language.h"
#include "global/shortcut_set.h"

#include <QKeySequence>
#include <QSet>

#include <gtest/gtest.h>

TEST(SettingsRecords, ResetGivesEveryDefault)
{
    ZelvaroSet general;
    general.enable_wheel_zoom = false;
    general.light_theme = 1;
    // The reset has to reach into the nested proxy record as well: the type goes from 2 back to 1,
    // the value of ProxyKind::System.
    general.proxy.proxy_type = 2;
    general.setDefaults();
    EXPECT_EQ(general.language, QStringLiteral("en"));
    EXPECT_EQ(general.style, QStringLiteral("style"));
    EXPECT_TRUE(general.enable_update_app);
    EXPECT_TRUE(general.enable_update_dec);
    EXPECT_TRUE(general.enable_adapt_zoom);
    EXPECT_TRUE(general.enable_wheel_zoom);
    EXPECT_TRUE(general.enable_demo_workspace);
    EXPECT_FALSE(general.enable_printer_friendly_colors);
    EXPECT_TRUE(general.genscriptcloseafterapply);
    EXPECT_TRUE(general.enable_minimap);
    EXPECT_EQ(general.light_theme, 0);
    EXPECT_EQ(general.proxy.proxy_type, 1);

    const ProxySet proxy; // applies its defaults when constructed
    EXPECT_EQ(proxy.proxy_type, static_cast<qint32>(ProxyKind::System));
    EXPECT_TRUE(proxy.proxy_http_host_name.isEmpty());
    EXPECT_EQ(proxy.proxy_http_port, 0);
    EXPECT_FALSE(proxy.proxy_http_authentification);
    EXPECT_TRUE(proxy.proxy_http_username.isEmpty());
    EXPECT_TRUE(proxy.proxy_http_password.isEmpty());

    WaveformsSet waveforms;
    waveforms.view_scale = 3.0;
    waveforms.v_grid = false;
    waveforms.setDefaults();
    EXPECT_EQ(waveforms.view_value_1, 10);
    EXPECT_EQ(waveforms.view_value_2, 0);
    EXPECT_EQ(waveforms.view_value_3, 0);
    EXPECT_EQ(waveforms.view_scale, 1.0);
    EXPECT_TRUE(waveforms.v_grid && waveforms.h_grid && waveforms.time_mk && waveforms.mk_visible &&
                waveforms.tb_visible);
    EXPECT_FALSE(waveforms.default_timeblock_info);
    EXPECT_FALSE(waveforms.capture_flag);

    ReportsSet reports;
    reports.setDefaults();
    EXPECT_FALSE(reports.crash);
    EXPECT_TRUE(reports.alwaysask);

    HexViewAreaSet hex;
    hex.bytes_per_line = 3;
    hex.setDefaults();
    EXPECT_EQ(hex.bytes_per_line, 16);
    EXPECT_EQ(hex.skip_bytes, 0);
    EXPECT_EQ(hex.address_width, 5);
    EXPECT_TRUE(hex.ascii_area);

    ScriptEditorSet editor;
    editor.editor_path = QStringLiteral("/usr/bin/editor");
    editor.setDefaults();
    EXPECT_TRUE(editor.ask_atom_at_launch);
    EXPECT_TRUE(editor.use_atom_as_editor);
    EXPECT_TRUE(editor.editor_path.isEmpty());

    ServerSet server;
    // Only the command port is spoiled; the three ports must come out as neighbours, 50000 to
    // 50002.
    server.port_cmd = 1;
    server.setDefaults();
    EXPECT_FALSE(server.enable);
    EXPECT_FALSE(server.launch_at_start);
    EXPECT_EQ(server.ipv4, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(server.port_cmd, 50000);
    EXPECT_EQ(server.port_raw, 50001);
    EXPECT_EQ(server.port_signal, 50002);

    InitialDirSet dirs;
    dirs.dir_orbel = QStringLiteral("/tmp");
    // The list of recent files belongs to the reset too, not just the folder paths.
    dirs.recentGenJsFiles = QStringList{QStringLiteral("/tmp/a.js")};
    dirs.setDefaults();
    EXPECT_TRUE(dirs.dir_orbel.isEmpty());
    EXPECT_TRUE(dirs.recentGenJsFiles.isEmpty());
}

TEST(SettingsRecords, MeasurePresetsInFactoryOrder)
{
    MeasuresSet measures;
    // Unlike ProxySet, this record starts empty when constructed and gets its presets only from
    // setDefaults().
    EXPECT_TRUE(measures.presets.empty());
    // An extra preset shows whether the reset replaces the list: appending would leave five
    // entries instead of four. The comparison also fixes their order.
    measures.presets.push_back({9, 9});
    measures.setDefaults();
    const MeasurePresetList expected{{3, 3}, {0, 3}, {2, 3}, {1, 3}};
    EXPECT_EQ(measures.presets, expected);
    EXPECT_EQ(MeasuresSet::factoryPresets(), expected);
}

TEST(SettingsRecords, NewMarkBadgesOnAndOff)
{
    // clear() comes first so that setDefaults() has to turn each badge on, whatever the
    // constructor left in it.
    NewMark badges;
    badges.clear();
    EXPECT_FALSE(badges.button_showannotation || badges.protocol_manager_refresh || badges.hexview_settings);
    badges.setDefaults();
    EXPECT_TRUE(badges.button_showannotation && badges.protocol_manager_refresh && badges.hexview_settings);
}

TEST(SettingsRecords, DefaultShortcutsAreDistinctValidKeySequences)
{
    ShortcutSet shortcuts;
    shortcuts.setDefaults();
    // A new shortcut needs this number and the two set sizes below changed with it.
    ASSERT_EQ(ShortcutSet::entries().size(), 28u);
    QSet<QString> keys;
    QSet<QString> sequences;
    for (const ShortcutSet::Entry& entry : ShortcutSet::entries()) {
        // Each entry holds a pointer to a member of ShortcutSet, so the loop reads the field that
        // belongs to the key and shows whether the table and the record agree.
        const QString text = shortcuts.*entry.field;
        SCOPED_TRACE(entry.key);
        EXPECT_EQ(text, QString::fromLatin1(entry.default_sequence));
        const QKeySequence sequence(text, QKeySequence::PortableText);
        // Each shortcut must be one key combination, not a series of them. The check is fatal
        // because sequence[0] below needs at least one.
        ASSERT_EQ(sequence.count(), 1);
        EXPECT_NE(sequence[0], 0);
        // Removing the modifier bits leaves the bare key, which Qt sets to Key_unknown for a name
        // it cannot read.
        EXPECT_NE(static_cast<int>(sequence[0] & ~Qt::KeyboardModifierMask),
                  static_cast<int>(Qt::Key_unknown));
        keys.insert(QString::fromLatin1(entry.key));
        // The text goes in as Qt writes it back, so two spellings of one combination, such as
        // "CTRL+N" and "Ctrl+N", count as a duplicate.
        sequences.insert(sequence.toString(QKeySequence::PortableText));
    }
    EXPECT_EQ(keys.size(), 28);
    EXPECT_EQ(sequences.size(), 28);
    EXPECT_EQ(shortcuts.new_ws, QStringLiteral("CTRL+N"));
    EXPECT_EQ(shortcuts.zoom_in, QStringLiteral("CTRL++"));
    EXPECT_EQ(shortcuts.stop, QStringLiteral("ESC"));
}

TEST(SettingsRecords, LanguageFromLocaleAndBuiltInTranslations)
{
    struct Case
    {
        const char* locale;
        QStringList files;
        const char* expected;
    };
    // The locale is tried from its longer form to its shorter ones: zh_Hant_TW finds the file for
    // zh_Hant, and fr_FR the one for fr. Without a matching file the result is "en", as for de_DE
    // with only French present. The locale "C" also gives "en", even beside a file whose language
    // part is empty.
    const Case cases[] = {
        {"fr_FR", {QStringLiteral("traduction_fr.qm")}, "fr"},
        {"fr_FR", {}, "en"},
        {"fr_FR", {QStringLiteral("traduction_de.qm"), QStringLiteral("traduction_fr.qm")}, "fr"},
        {"de_DE", {QStringLiteral("traduction_fr.qm")}, "en"},
        {"C", {QStringLiteral("traduction_.qm")}, "en"},
        {"zh_Hant_TW", {QStringLiteral("traduction_zh_Hant.qm")}, "zh_Hant"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(languageForLocale(QString::fromLatin1(c.locale), c.files), QString::fromLatin1(c.expected));
    }
    // The program carries no translations.
    EXPECT_EQ(buildLanguage(), QStringLiteral("en"));
}

TEST(SettingsRecords, DecoderInfoComparesEveryField)
{
    DecoderInfo a;
    a.name = QStringLiteral("I2C");
    a.state = DecoderInfo::UpToDate;
    DecoderInfo b = a;
    EXPECT_EQ(a, b);
    b.releaseNotes = QStringLiteral("fixed");
    EXPECT_NE(a, b);
    // Copying again undoes the changed release notes, so the state is the only difference in the
    // last comparison.
    b = a;
    b.state = DecoderInfo::NeedUpdate;
    EXPECT_NE(a, b);
}
