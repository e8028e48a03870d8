/*
 * Exercises the settings pages as stand-alone widgets: a test builds a page without a parent,
 * fills it through its setter or its controls, and compares the state of the controls and the
 * values read back. The connection page gets the closest look; one helper supplies its record and
 * another reduces seven fields to a vector that compares in one step. The inherited fixture has to
 * run first, since it installs the temporary store and the light theme before a page is built.
 */
#include "settings_fixture.h"

#include "highlevel/mainwindow/settings/settings_page_connection.h"
#include "highlevel/mainwindow/settings/settings_page_filter_behaviour.h"
#include "highlevel/mainwindow/settings/settings_page_script_editor.h"
#include "highlevel/mainwindow/settings/settings_page_server.h"
#include "highlevel/mainwindow/settings/settings_page_theme.h"

#include <QFileDialog>
#include <QTemporaryFile>
#include <QTest>

using namespace settings_test;

namespace {

// Type 2 is the manual choice, the one of the types 0, 1 and 2 for which the page enables these
// fields. The flag decides whether the user and password fields are enabled as well.
ProxySet manualProxy(bool authentication)
{
    ProxySet set;
    set.proxy_type = 2;
    set.proxy_http_host_name = QStringLiteral("proxy.lan");
    set.proxy_http_port = 3128;
    set.proxy_http_authentification = authentication;
    set.proxy_http_username = QStringLiteral("alice");
    set.proxy_http_password = QStringLiteral("pa55 word");
    return set;
}

// host, port, authentication box, then user label, user, password label, password.
std::vector<bool> enabledFields(SettingsPageConnection& page)
{
    return {page.hostEdit().isEnabled(),    page.portSpin().isEnabled(), page.authenticationBox().isEnabled(),
            page.userLabel().isEnabled(),   page.userEdit().isEnabled(), page.passwordLabel().isEnabled(),
            page.passwordEdit().isEnabled()};
}

// Parentheses give seven equal elements; braces would list the elements themselves.
const std::vector<bool> all_disabled(7, false);
// The positions follow enabledFields: host, port and box first, then the four credential widgets.
// A new order there has to be repeated here.
const std::vector<bool> server_only{true, true, true, false, false, false, false};
const std::vector<bool> all_enabled(7, true);

} // namespace

class SettingsPagesTest : public SettingsFixture
{
};

TEST_F(SettingsPagesTest, ManualProxyEnablesCredentialsOnlyWithAuthentication)
{
    SettingsPageConnection page(nullptr);
    EXPECT_TRUE(page.typeButton(1).isChecked()) << "a new page shows the record's defaults";
    EXPECT_EQ(enabledFields(page), all_disabled);

    page.setProxySettings(manualProxy(false));
    EXPECT_TRUE(page.typeButton(2).isChecked());
    EXPECT_EQ(enabledFields(page), server_only);
    // The clicks change the box alone, with no new record, so the credential fields have to follow
    // the box's own signal.
    page.authenticationBox().click();
    EXPECT_EQ(enabledFields(page), all_enabled);
    page.authenticationBox().click();
    EXPECT_EQ(enabledFields(page), server_only);

    // The second click left the box off, so the setter itself has to check it and enable the
    // credentials.
    page.setProxySettings(manualProxy(true));
    EXPECT_EQ(enabledFields(page), all_enabled);
}

TEST_F(SettingsPagesTest, NoProxyDisablesTheManualFieldsButKeepsThem)
{
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        // A new page for each type, so that the second round does not start from the first round's
        // selection.
        SettingsPageConnection page(nullptr);
        page.setProxySettings(manualProxy(true));
        page.typeButton(type).click();
        EXPECT_EQ(enabledFields(page), all_disabled);
        EXPECT_EQ(page.hostEdit().text(), QStringLiteral("proxy.lan"));
        // Disabled fields still count when the record is read: only the type changes, and the
        // host, port and credentials come back as they were set.
        const ProxySet read = page.getProxySettings();
        EXPECT_EQ(read.proxy_type, type);
        EXPECT_EQ(read.proxy_http_host_name, QStringLiteral("proxy.lan"));
        EXPECT_EQ(read.proxy_http_port, 3128);
        EXPECT_TRUE(read.proxy_http_authentification);
        EXPECT_EQ(read.proxy_http_username, QStringLiteral("alice"));
        EXPECT_EQ(read.proxy_http_password, QStringLiteral("pa55 word"));
        page.typeButton(2).click();
        EXPECT_EQ(enabledFields(page), all_enabled) << "back to manual, the box's state counts again";
    }
}

TEST_F(SettingsPagesTest, UnknownProxyTypeKeepsTheSelectionAndReadsBackAsSystem)
{
    SettingsPageConnection page(nullptr);
    ProxySet odd = manualProxy(true);
    // No button stands for type 3. The page keeps the selection it had, which on a new page is
    // type 1, and that is what it reads back; the rest of the record is loaded all the same.
    odd.proxy_type = 3;
    page.setProxySettings(odd);
    EXPECT_FALSE(page.typeButton(0).isChecked());
    EXPECT_TRUE(page.typeButton(1).isChecked());
    EXPECT_FALSE(page.typeButton(2).isChecked());
    EXPECT_EQ(enabledFields(page), all_disabled);
    EXPECT_EQ(page.getProxySettings().proxy_type, 1);
    EXPECT_EQ(page.getProxySettings().proxy_http_host_name, QStringLiteral("proxy.lan"));
}

TEST_F(SettingsPagesTest, PasswordIsMaskedButReadBackAsTyped)
{
    SettingsPageConnection page(nullptr);
    page.setProxySettings(manualProxy(true));
    page.show();
    page.passwordEdit().clear();
    QTest::keyClicks(&page.passwordEdit(), QStringLiteral("typed s3cret"));
    EXPECT_EQ(page.passwordEdit().echoMode(), QLineEdit::Password);
    // displayText() is what the field draws, so it holds mask characters, while the record below
    // gets the real text.
    EXPECT_FALSE(page.passwordEdit().displayText().contains(QStringLiteral("s3cret")));
    EXPECT_EQ(page.getProxySettings().proxy_http_password, QStringLiteral("typed s3cret"));
}

TEST_F(SettingsPagesTest, FreshServerPageShowsTheServerDefaults)
{
    SettingsPageServer page(nullptr);
    const ServerSet shown = page.getServerSettings();
    EXPECT_FALSE(shown.enable);
    EXPECT_FALSE(shown.launch_at_start);
    EXPECT_EQ(shown.ipv4, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(shown.port_cmd, 50000);
    EXPECT_EQ(shown.port_signal, 50002);
    EXPECT_EQ(shown.port_raw, 50001);
    // Each port goes to and comes back from its own field.
    ServerSet other;
    // Three different numbers, so that two swapped fields cannot pass.
    other.port_cmd = 1;
    other.port_signal = 2;
    other.port_raw = 3;
    page.setServerSettings(other);
    EXPECT_EQ(page.getServerSettings().port_cmd, 1);
    EXPECT_EQ(page.getServerSettings().port_signal, 2);
    EXPECT_EQ(page.getServerSettings().port_raw, 3);
}

TEST_F(SettingsPagesTest, BrowseTakesTheChosenProgramAndCancelKeepsThePath)
{
    QTemporaryFile program;
    // The name of a temporary file is empty until it has been opened, and opening also creates the
    // file that the dialog selects.
    ASSERT_TRUE(program.open());
    struct row
    {
        const char* name;
        bool accept;
    };
    for (const row r : {row{"cancel", false}, row{"choose", true}}) {
        SCOPED_TRACE(r.name);
        SettingsPageScriptEditor page(nullptr);
        page.setEditorPath(QStringLiteral("/opt/editor/bin/edit"));
        bool answered = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopped before the dialog is answered, so that another tick cannot answer it a
            // second time while it closes.
            answer.stop();
            answered = true;
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select a program for script editing"));
            if (r.accept) {
                dialog->selectFile(program.fileName());
                // QFileDialog makes accept() protected while QDialog has it public. The call is
                // virtual, so the file dialog's own version still runs.
                static_cast<QDialog*>(dialog)->accept();
            } else {
                static_cast<QDialog*>(dialog)->reject();
            }
        });
        answer.start(5);
        // The click returns only after the file dialog has closed, so the timer has to be running
        // by now; it ticks in the dialog's event loop.
        page.browseButton().click();
        EXPECT_TRUE(answered);
        EXPECT_EQ(page.getEditorPath(),
                  r.accept ? program.fileName() : QStringLiteral("/opt/editor/bin/edit"));
    }
}

TEST_F(SettingsPagesTest, FilterAndThemeChoicesReadBackAsSet)
{
    SettingsPageFilterBehaviour filter(nullptr);
    EXPECT_FALSE(filter.onlySubpacketButton().isChecked());
    EXPECT_FALSE(filter.allPacketsButton().isChecked());
    EXPECT_FALSE(filter.getSmartFilter()) << "neither chosen";
    SettingsPageTheme theme(nullptr);
    // With no button checked the two pages differ: the filter reads as false, the theme as 1, the
    // value that also means dark.
    EXPECT_EQ(theme.getTheme(), 1) << "neither chosen";
    // The first round starts from no choice at all, the next two flip the pair in each direction.
    // A value of true means all packets on one page and dark, or 1, on the other.
    for (bool on : {true, false, true}) {
        SCOPED_TRACE(on);
        filter.setSmartFilter(on);
        EXPECT_EQ(filter.allPacketsButton().isChecked(), on);
        EXPECT_EQ(filter.onlySubpacketButton().isChecked(), !on);
        EXPECT_EQ(filter.getSmartFilter(), on);
        theme.setTheme(on);
        EXPECT_EQ(theme.darkButton().isChecked(), on);
        EXPECT_EQ(theme.lightButton().isChecked(), !on);
        EXPECT_EQ(theme.getTheme(), on ? 1 : 0);
    }
}
