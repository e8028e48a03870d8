/*
 * Checks that the settings dialog loads the store into its pages, writes it back on Apply and
 * leaves it alone on Escape or Close. Most tests fill the store first, build the dialog, change
 * pages through their setters or buttons, press a button and compare the store with what they
 * expect. A snapshot holds the whole store as plain values, and signals_seen records what the
 * dialog emits and the state at that moment. The theme belongs to the process and not to the
 * dialog, so it is checked separately.
 */
#include "settings_fixture.h"

#include "highlevel/mainwindow/settings/settings_dialog.h"

#include <QSettings>
#include <QTest>

#include <tuple>

using namespace settings_test;

namespace {

// Flattens the record into a tuple of copies, so that two states can be compared with one
// operator. A field missing here is compared by no snapshot, so a new setting has to be added to
// the list.
auto fields(const ZelvaroSet& s)
{
    return std::make_tuple(s.language, s.style, s.enable_update_app, s.enable_update_dec, s.enable_adapt_zoom,
                           s.enable_wheel_zoom, s.enable_demo_workspace, s.enable_printer_friendly_colors,
                           s.genscriptcloseafterapply, s.enable_minimap, s.light_theme, s.proxy.proxy_type,
                           s.proxy.proxy_http_host_name, s.proxy.proxy_http_port,
                           s.proxy.proxy_http_authentification, s.proxy.proxy_http_username,
                           s.proxy.proxy_http_password);
}

auto fields(const ReportsSet& s)
{
    return std::make_tuple(s.crash, s.email, s.name, s.alwaysask);
}

auto fields(const ScriptEditorSet& s)
{
    return std::make_tuple(s.ask_atom_at_launch, s.use_atom_as_editor, s.editor_path);
}

// Walks the table of entries through member pointers, so a shortcut added to that table is
// compared without a change here. The order of the strings is the order of the table.
QStringList fields(const ShortcutSet& s)
{
    QStringList keys;
    for (const ShortcutSet::Entry& entry : ShortcutSet::entries())
        keys << s.*entry.field;
    return keys;
}

// Every record of the store, to compare before and after.
struct snapshot
{
    // Reads everything at once and keeps copies, so later changes to the store don't reach a
    // snapshot already taken.
    explicit snapshot(const AppSettings& store)
        : general(fields(store.getZelvaroSet())), reports(fields(store.getReportsSet())),
          editor(fields(store.getScriptEditorSet())), shortcuts(fields(store.getShortcutSet())),
          hdpi(store.getHdpiDisplay()), smartFilter(store.getSmartFilter())
    {}
    // The types are taken from the overloads above, which therefore have to be defined before this
    // struct. The calls inside decltype are never run.
    decltype(fields(ZelvaroSet())) general;
    decltype(fields(ReportsSet())) reports;
    decltype(fields(ScriptEditorSet())) editor;
    QStringList shortcuts;
    bool hdpi;
    bool smartFilter;
};

// Compares record by record, without stopping at the first difference, so a failure tells which
// parts of the store changed.
void expectSame(const snapshot& a, const snapshot& b)
{
    EXPECT_EQ(a.general, b.general);
    EXPECT_EQ(a.reports, b.reports);
    EXPECT_EQ(a.editor, b.editor);
    EXPECT_EQ(a.shortcuts, b.shortcuts);
    EXPECT_EQ(a.hdpi, b.hdpi);
    EXPECT_EQ(a.smartFilter, b.smartFilter);
}

// What the dialog says while it runs and after.
struct signals_seen
{
    // The lambdas hold the address of this object, so it must stay where it was made for as long
    // as the dialog can emit.
    signals_seen(SettingsDialog& dialog, AppSettings& store)
    {
        QObject::connect(&dialog, &SettingsDialog::needRebootForScaling, [this, &store] {
            ++reboots;
            // Read while the signal is being emitted, which shows whether the store still had the
            // old value when the restart question came up.
            hdpiAtReboot = store.getHdpiDisplay();
        });
        QObject::connect(&dialog, &SettingsDialog::connectShortcut, [this, &dialog](bool enable) {
            shortcuts << enable;
            visibleAtShortcuts = dialog.isVisible();
        });
    }
    int reboots = 0;
    // Starts as the opposite of what the scaling test expects, so a signal that never came can't
    // pass for a right answer. The visible flag below starts as true for the same reason.
    bool hdpiAtReboot = false;
    QList<bool> shortcuts;
    bool visibleAtShortcuts = true;
};

} // namespace

class SettingsDialogTest : public SettingsFixture
{
protected:
    // A store where every field differs from its default.
    void storeNonDefaults()
    {
        // Starts from the stored record, so a field not set here keeps its value.
        ZelvaroSet general = store->getZelvaroSet();
        general.language = QStringLiteral("fr");
        general.enable_update_app = false;
        general.enable_update_dec = false;
        general.enable_adapt_zoom = false;
        general.enable_wheel_zoom = false;
        general.enable_demo_workspace = false;
        general.enable_printer_friendly_colors = true;
        general.genscriptcloseafterapply = false;
        general.enable_minimap = false;
        // Despite its name the field holds the number of the theme, and 1 is the dark one.
        general.light_theme = 1;
        general.proxy.proxy_type = 2;
        general.proxy.proxy_http_host_name = QStringLiteral("proxy.lan");
        general.proxy.proxy_http_port = 3128;
        general.proxy.proxy_http_authentification = true;
        general.proxy.proxy_http_username = QStringLiteral("alice");
        general.proxy.proxy_http_password = QStringLiteral("s3cret pass");
        store->setZelvaroSet(general);
        ShortcutSet keys;
        keys.setDefaults();
        keys.zoom_in = QStringLiteral("CTRL+SHIFT+I");
        keys.stop = QStringLiteral("F9");
        keys.protocol = QStringLiteral("ALT+P");
        store->setShortcutSet(keys);
        // An assertion in a helper leaves only the helper. The calling test would go on with a
        // store that is partly filled.
        ASSERT_TRUE(store->setSmartFilter(false));
        store->setHdpiDisplay(false);
        ScriptEditorSet editor;
        editor.ask_atom_at_launch = false;
        editor.use_atom_as_editor = false;
        editor.editor_path = QStringLiteral("/opt/editor/bin/edit");
        store->setScriptEditorSet(editor);
        ReportsSet reports;
        reports.crash = true;
        reports.email = QStringLiteral("alice@velomar.example");
        reports.name = QStringLiteral("Alice");
        reports.alwaysask = false;
        store->setReportsSet(reports);
    }
};

TEST_F(SettingsDialogTest, OpensOnUpdatesAndOffersSevenPagesOnly)
{
    SettingsDialog dialog(nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Zelvaro: Settings"));
    EXPECT_EQ(dialog.size(), QSize(700, 350));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.pageList().getCurrentItem(), 0);
    EXPECT_EQ(dialog.pageStack().currentWidget(), &dialog.updatesPage());

    // Each offered entry shows its own page; the filter and server pages never.
    const QList<std::pair<QString, QWidget*>> offered{
        {QStringLiteral("Updates"), &dialog.updatesPage()},
        {QStringLiteral("Network"), &dialog.connectionPage()},
        {QStringLiteral("Navigation"), &dialog.navigationPage()},
        {QStringLiteral("Shorcuts"), &dialog.shortcutsPage()},
        {QStringLiteral("Display"), &dialog.themePage()},
        {QStringLiteral("Script Editor"), &dialog.scriptEditorPage()},
        {QStringLiteral("Report settings"), &dialog.reportPage()},
    };
    QList<std::pair<QString, QWidget*>> shown;
    // Clicks each visible entry and notes its text with the page that comes up. Comparing the two
    // lists then checks labels, order and pages together.
    for (int i = 0; i < dialog.pageList().count(); ++i) {
        const auto item = dialog.listItem(i);
        if (!item->isVisibleTo(&dialog))
            continue;
        item->click();
        shown.append({item->text(), dialog.pageStack().currentWidget()});
    }
    EXPECT_EQ(shown, offered);
    // The count includes the entries kept hidden, so it isn't the seven collected above.
    EXPECT_EQ(dialog.pageList().count(), SettingsDialog::list_entries);
    EXPECT_FALSE(dialog.serverPage().isVisible());
    EXPECT_FALSE(dialog.filterPage().isVisible());
}

// The store says dark while the application still shows light. Apply with no edits must leave each
// record as it was and still switch the colours, because it applies the stored theme whether or
// not it was changed.
TEST_F(SettingsDialogTest, ApplyUnchangedKeepsEveryRecordAndReappliesTheTheme)
{
    storeNonDefaults();
    const snapshot before(*store);
    SettingsDialog dialog(nullptr);
    dialog.show();
    signals_seen seen(dialog, *store);
    // Without this starting point the dark theme seen after Apply would prove nothing.
    ASSERT_EQ(Vel_widgets::Vel_color::instance()->getTheme(), Vel_widgets::Vel_color::light_theme);

    dialog.applyButton().click();

    expectSame(snapshot(*store), before);
    EXPECT_EQ(Vel_widgets::Vel_color::instance()->getTheme(), Vel_widgets::Vel_color::dark_theme);
    EXPECT_EQ(seen.reboots, 0);
    EXPECT_EQ(seen.shortcuts, QList<bool>{true});
    // The shortcuts are connected again only once the dialog is hidden.
    EXPECT_FALSE(seen.visibleAtShortcuts);
    EXPECT_FALSE(dialog.isVisible());
    // The password went to the keyring, and only there.
    EXPECT_EQ(secrets->value(QStringLiteral("proxy_http_password")), QStringLiteral("s3cret pass"));
    // Looks for the first word only, which would find the password even if its space were written
    // in another form.
    EXPECT_FALSE(savedConfig().contains("s3cret"));
}

// Edits some pages and leaves others alone, so it shows both that changes are stored and that
// untouched fields survive. The dialog is never shown, so Apply can't depend on being visible.
TEST_F(SettingsDialogTest, ApplyStoresWhatThePagesShow)
{
    storeNonDefaults();
    const snapshot before(*store);
    SettingsDialog dialog(nullptr);
    dialog.updatesPage().setCheckForDecodersUpdates(true);
    dialog.navigationPage().setCheckForWheelZoom(true);
    // Replaces all the proxy values at once. Authentication isn't set here, and the stored true
    // has to become false.
    ProxySet proxy;
    proxy.proxy_type = 0;
    proxy.proxy_http_host_name = QStringLiteral("other.lan");
    proxy.proxy_http_port = 8080;
    proxy.proxy_http_username = QStringLiteral("bob");
    proxy.proxy_http_password = QStringLiteral("new secret");
    dialog.connectionPage().setProxySettings(proxy);
    // Row 0 is the new workspace shortcut, read back below as new_ws.
    dialog.shortcutsPage().row(0).setText(QStringLiteral("CTRL+SHIFT+N"));
    dialog.scriptEditorPage().setEditorPath(QStringLiteral("/usr/bin/other"));
    dialog.scriptEditorPage().setUseVSCodeAsEditor(true);
    dialog.reportPage().setReportEnabled(true);

    dialog.applyButton().click();

    const ZelvaroSet general = store->getZelvaroSet();
    // Stored as false and not edited, so it stays false, while the decoder and wheel zoom settings
    // go from false to true.
    EXPECT_FALSE(general.enable_update_app);
    EXPECT_TRUE(general.enable_update_dec);
    EXPECT_FALSE(general.enable_adapt_zoom);
    EXPECT_TRUE(general.enable_wheel_zoom);
    EXPECT_FALSE(general.enable_minimap);
    EXPECT_EQ(general.proxy.proxy_type, 0);
    EXPECT_EQ(general.proxy.proxy_http_host_name, QStringLiteral("other.lan"));
    EXPECT_EQ(general.proxy.proxy_http_port, 8080);
    EXPECT_FALSE(general.proxy.proxy_http_authentification);
    EXPECT_EQ(general.proxy.proxy_http_username, QStringLiteral("bob"));
    EXPECT_EQ(general.proxy.proxy_http_password, QStringLiteral("new secret"));
    EXPECT_EQ(secrets->value(QStringLiteral("proxy_http_password")), QStringLiteral("new secret"));
    // Fields no page shows.
    EXPECT_EQ(general.language, QStringLiteral("fr"));
    EXPECT_TRUE(general.enable_printer_friendly_colors);
    EXPECT_FALSE(general.enable_demo_workspace);
    EXPECT_FALSE(general.genscriptcloseafterapply);
    EXPECT_EQ(store->getShortcutSet().new_ws, QStringLiteral("CTRL+SHIFT+N"));
    EXPECT_EQ(store->getShortcutSet().stop, QStringLiteral("F9"));
    const ScriptEditorSet editor = store->getScriptEditorSet();
    // The setter for the editor choice ends up in use_atom_as_editor, the second value. The first
    // keeps its stored false.
    EXPECT_EQ(fields(editor), std::make_tuple(false, true, QStringLiteral("/usr/bin/other")));
    const ReportsSet reports = store->getReportsSet();
    // Enabling reports changes alwaysask from false to true. Crash was true already, and the
    // address and name stay.
    EXPECT_EQ(fields(reports),
              std::make_tuple(true, QStringLiteral("alice@velomar.example"), QStringLiteral("Alice"), true));
    EXPECT_EQ(snapshot(*store).smartFilter, before.smartFilter);
    EXPECT_EQ(snapshot(*store).hdpi, before.hdpi);
}

// One click turns scaling from true to false and asks for a restart once. Two clicks bring it back
// to true, so nothing has changed at Apply and no question comes.
TEST_F(SettingsDialogTest, ChangedScalingAsksForARestartOnceBeforeStoringIt)
{
    struct row
    {
        int clicks;
        int reboots;
    };
    for (const row r : {row{1, 1}, row{2, 0}}) {
        SCOPED_TRACE(r.clicks);
        // Set again for each row, since the first one leaves false in the store.
        store->setHdpiDisplay(true);
        SettingsDialog dialog(nullptr);
        dialog.show();
        signals_seen seen(dialog, *store);
        for (int i = 0; i < r.clicks; ++i)
            dialog.themePage().hdpiBox().click();
        dialog.applyButton().click();
        EXPECT_EQ(seen.reboots, r.reboots);
        if (r.reboots > 0) {
            EXPECT_TRUE(seen.hdpiAtReboot) << "the restart question comes before the store changes";
        }
        // An even number of clicks ends on the starting value, true.
        EXPECT_EQ(store->getHdpiDisplay(), r.clicks % 2 == 0);
        EXPECT_EQ(seen.shortcuts, QList<bool>{true});
    }
}

TEST_F(SettingsDialogTest, ChosenThemeIsStoredAndShownAtOnce)
{
    struct row
    {
        bool dark;
        int stored_before;
    };
    // Each row starts from the other theme, so Apply has a real change to make in both directions.
    for (const row r : {row{true, 0}, row{false, 1}}) {
        SCOPED_TRACE(r.dark);
        ZelvaroSet general = store->getZelvaroSet();
        general.light_theme = r.stored_before;
        store->setZelvaroSet(general);
        // Set before the counter is connected, so this change of colours isn't counted.
        Vel_widgets::Vel_color::instance()->setTheme(r.stored_before);
        SettingsDialog dialog(nullptr);
        dialog.show();
        int recoloured = 0;
        QObject::connect(Vel_widgets::Vel_color::instance(), &Vel_widgets::Vel_color::updateColor, &dialog,
                         [&recoloured] { ++recoloured; });
        (r.dark ? dialog.themePage().darkButton() : dialog.themePage().lightButton()).click();
        dialog.applyButton().click();
        EXPECT_EQ(store->getZelvaroSet().light_theme, r.dark ? 1 : 0);
        EXPECT_EQ(Vel_widgets::Vel_color::instance()->getTheme(), r.dark ? 1 : 0);
        // At least one update is required. More are accepted, since only the final theme matters.
        EXPECT_GE(recoloured, 1);
    }
}

// Both ways leave the store and the theme untouched. They differ in one point: Close asks for the
// shortcuts to be connected again, and Escape sends nothing.
TEST_F(SettingsDialogTest, EscapeAndCloseDiscardTheEdits)
{
    struct row
    {
        const char* way;
        QList<bool> shortcuts;
    };
    for (const row& r : {row{"Escape", {}}, row{"Close", {true}}}) {
        SCOPED_TRACE(r.way);
        const snapshot before(*store);
        SettingsDialog dialog(nullptr);
        dialog.show();
        signals_seen seen(dialog, *store);
        dialog.updatesPage().setCheckForSoftwareUpdates(false);
        dialog.themePage().darkButton().click();
        dialog.themePage().hdpiBox().click();
        dialog.shortcutsPage().row(4).setText(QStringLiteral("F5"));
        dialog.connectionPage().typeButton(0).click();
        // Made into a QByteArray so that the text is compared. Two plain char pointers would
        // compare addresses.
        if (QByteArray(r.way) == "Escape")
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.closeButton().click();
        EXPECT_FALSE(dialog.isVisible());
        expectSame(snapshot(*store), before);
        // Clicking the dark button alone must not recolour the application. The theme changes on
        // Apply.
        EXPECT_EQ(Vel_widgets::Vel_color::instance()->getTheme(), Vel_widgets::Vel_color::light_theme);
        EXPECT_EQ(seen.reboots, 0);
        EXPECT_EQ(seen.shortcuts, r.shortcuts);
    }
}

// Without a key the filter counts as on. Apply writes the key in all three rows, so a file that
// had none holds true afterwards.
TEST_F(SettingsDialogTest, ApplyWritesTheSmartFilterChoiceBackAsLoaded)
{
    struct row
    {
        const char* name;
        QVariant stored; // invalid: no key in the file
        bool expected;
    };
    for (const row& r :
         {row{"absent", QVariant(), true}, row{"false", false, false}, row{"true", true, true}}) {
        SCOPED_TRACE(r.name);
        {
            // The block matters: the file object writes its changes out when it is destroyed,
            // which has to happen before the dialog reads the settings.
            QSettings file(store->settingsFilePath(), QSettings::IniFormat);
            // Removes the whole group, so the absent row really starts without the key, whatever
            // the row before it wrote.
            file.remove(QStringLiteral("SMARTFILTER"));
            if (r.stored.isValid())
                file.setValue(QStringLiteral("SMARTFILTER/smartfilter"), r.stored);
        }
        SettingsDialog dialog(nullptr);
        EXPECT_EQ(dialog.filterPage().getSmartFilter(), r.expected);
        dialog.applyButton().click();
        QSettings file(store->settingsFilePath(), QSettings::IniFormat);
        // Checked before the value, because a missing key reads as false and would look like a
        // stored false.
        ASSERT_TRUE(file.contains(QStringLiteral("SMARTFILTER/smartfilter")));
        EXPECT_EQ(file.value(QStringLiteral("SMARTFILTER/smartfilter")).toBool(), r.expected);
    }
}

TEST_F(SettingsDialogTest, LanguageChangeKeepsTheFilterEntryHiddenAndTheEdits)
{
    SettingsDialog dialog(nullptr);
    dialog.show();
    dialog.updatesPage().setCheckForSoftwareUpdates(false);
    dialog.shortcutsPage().row(0).setText(QStringLiteral("F2"));
    QEvent change(QEvent::LanguageChange);
    // Sent directly, so the handlers have finished when the call returns and the checks can follow
    // at once.
    QCoreApplication::sendEvent(&dialog, &change);
    for (QWidget* page :
         {static_cast<QWidget*>(&dialog.updatesPage()), static_cast<QWidget*>(&dialog.shortcutsPage())})
        QCoreApplication::sendEvent(page, &change);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Zelvaro: Settings"));
    int shown = 0;
    for (int i = 0; i < dialog.pageList().count(); ++i)
        shown += dialog.listItem(i)->isVisibleTo(&dialog) ? 1 : 0;
    // Setting the texts again must not bring hidden entries back into the list.
    EXPECT_EQ(shown, 7);
    EXPECT_FALSE(dialog.listItem(SettingsDialog::hidden_entry)->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.updatesPage().getCheckForSoftwareUpdates());
    // The key typed by the user survives, although the row's description next to it has been set
    // again.
    EXPECT_EQ(dialog.shortcutsPage().row(0).text(), QStringLiteral("F2"));
    EXPECT_EQ(dialog.shortcutsPage().row(0).descriptionText(), QStringLiteral("New workspace"));
}
