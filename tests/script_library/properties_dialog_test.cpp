/*
 * Checks what the properties dialog of a script shows and does when the script is installed, only
 * online, or due for an update. A test puts a list on the local server, builds the dialog from a
 * DecoderInfo made by record(), and runs the event loop until the reply has filled the widgets.
 * Widgets are then found by icon, by exact label text or by position. The list has to be served
 * before that wait starts, as the dialog asks for it without further calls from the test.
 */
#include "common/fifo_feeder.h"
#include "common/picture_file.h"
#include "highlevel/scripts/manager/dialogdecoderproperties.h"
#include "script_library_fixture.h"
#include "url_catcher.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/theme/vel_color.h"

#include <QDesktopServices>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using script_library_test::url_catcher;

class PropertiesDialog : public script_library_test::fixture
{
protected:
    // Hidden buttons are found too, so a test can check that one is hidden. With no match the
    // result is null, which the callers dereference at once: the icon must exist in the dialog.
    static Vel_widgets::Vel_button* button(DialogDecoderProperties& dialog, Vel_widgets::Vel_icon_id icon)
    {
        for (Vel_widgets::Vel_button* b : dialog.findChildren<Vel_widgets::Vel_button*>()) {
            if (b->iconIdentifier() == icon)
                return b;
        }
        return nullptr;
    }

    // The first label with exactly this text decides. isHidden() is used because the dialog is not
    // shown here, and isVisible() would then be false for every child. A missing label gives false
    // whatever "shown" is, so a check with shown = false proves that the row exists and is hidden.
    static bool has_label(DialogDecoderProperties& dialog, const QString& text, bool shown = true)
    {
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->text() == text)
                return label->isHidden() != shown;
        }
        return false;
    }

    // Panes go by their order among the dialog's children: 0 holds the description, 1 the release
    // history.
    static QString pane_text(DialogDecoderProperties& dialog, int pane)
    {
        return dialog.findChildren<QTextEdit*>().at(pane)->toPlainText();
    }

    // The author and version differ from those in the served list ("Velomar" against "Other", 1.0
    // against 1.1), so a test can tell which source a shown text came from.
    DecoderInfo record(qint32 state)
    {
        DecoderInfo info;
        info.name = QStringLiteral("I2C");
        info.author = QStringLiteral("Velomar");
        info.version = QStringLiteral("1.0");
        info.path = QStringLiteral("i2c.js");
        info.onlineVersion = QStringLiteral("1.1");
        info.url = server->url(QStringLiteral("/i2c.js")).toString();
        info.state = state;
        return info;
    }

    // The list is made awkward on purpose: white space and line breaks around the name, a child of
    // the release notes that is not a note, a capability of 2, no child for simulation, and a
    // second script whose name differs only in case. The help address goes in unescaped, so it
    // must be valid XML text as it stands.
    void serve_full_list(const QString& help_url)
    {
        serve_list(
            QStringLiteral(
                "<script auth=\"Other\" url=\"%2\"><name>\n I2C  \r\n</name>"
                "<version>1.1</version><description>Reads I2C</description>"
                "<last_update>01/02/2026</last_update><help_url>%1</help_url>"
                "<release_notes><note> fixed </note><other>x</other><note>faster</note></release_notes>"
                "<capabilities><decode>2</decode><trigger>1</trigger><pattern>1</pattern></capabilities>"
                "</script><script auth=\"Q\"><name>i2c</name><version>9.9</version></script>")
                .arg(help_url, server->url(QStringLiteral("/i2c.js")).toString()));
    }
};

TEST_F(PropertiesDialog, InstalledUpToDateScriptShowsItsFileAndADisabledUpdate)
{
    install(QStringLiteral("i2c.js"), QStringLiteral("I2C"), QStringLiteral("1.0"));
    DialogDecoderProperties dialog(record(DecoderInfo::UpToDate));
    EXPECT_TRUE(has_label(dialog, QStringLiteral("Version: 1.0 (Already up to date)")));
    EXPECT_FALSE(button(dialog, Vel_widgets::Vel_icon_id::refresh)->isHidden());
    EXPECT_FALSE(button(dialog, Vel_widgets::Vel_icon_id::refresh)->isEnabled());
    EXPECT_TRUE(button(dialog, Vel_widgets::Vel_icon_id::download)->isHidden());
    // The file has no HELP_URL: no help button.
    EXPECT_TRUE(button(dialog, Vel_widgets::Vel_icon_id::life_ring)->isHidden());
    // install() writes a body with on_decode_signals alone, so the decode row shows while the
    // pattern row exists but stays hidden.
    EXPECT_TRUE(has_label(dialog, QStringLiteral("Can Decode captured signals")));
    EXPECT_TRUE(has_label(dialog, QStringLiteral("Can generate Patterns"), false));
    // The installed file answers everything here, so no request is expected.
    EXPECT_TRUE(server->requests().isEmpty());
}

TEST_F(PropertiesDialog, OnlineScriptIsReadFromTheListAndDownloadedFromTheDialog)
{
    serve_full_list(QStringLiteral("https://help.example/i2c"));
    server->set(QStringLiteral("/i2c.js"),
                script_text(QStringLiteral("I2C"), QStringLiteral("1.1"), QStringLiteral("Other")) +
                    "function on_decode_signals() {}\n");
    DialogDecoderProperties dialog(record(DecoderInfo::NewOnline));
    auto* stacks = dialog.findChildren<QStackedWidget*>().first();
    // Read before the event loop has run, so the reply cannot have been handled yet.
    EXPECT_EQ(stacks->currentIndex(), 1); // spinner while the list comes
    ASSERT_TRUE(test_wait::until_serving_events([&] { return stacks->currentIndex() == 0; }));

    // Each note is trimmed and ends in a line break: " fixed " and "faster" give
    // "fixed\nfaster\n", and the "other" element is skipped.
    EXPECT_EQ(dialog.record().releaseNotes, QStringLiteral("fixed\nfaster\n"));
    EXPECT_EQ(dialog.record().author, QStringLiteral("Other"));
    EXPECT_EQ(pane_text(dialog, 0), QStringLiteral("Reads I2C"));
    EXPECT_TRUE(has_label(dialog, QStringLiteral("Version: 1.1")));
    EXPECT_TRUE(has_label(dialog, QStringLiteral("Lastest update: 01/02/2026")));
    // "decode" holding 2 hides the row, 1 shows it, a missing child hides it.
    EXPECT_TRUE(has_label(dialog, QStringLiteral("Can Decode captured signals"), false));
    EXPECT_TRUE(has_label(dialog, QStringLiteral("Can generate Trigger sequences")));
    EXPECT_TRUE(has_label(dialog, QStringLiteral("Can generate Patterns")));
    EXPECT_TRUE(has_label(dialog, QStringLiteral("Can Simulate demo signals"), false));
    EXPECT_FALSE(button(dialog, Vel_widgets::Vel_icon_id::life_ring)->isHidden());
    EXPECT_FALSE(button(dialog, Vel_widgets::Vel_icon_id::download)->isHidden());

    url_catcher urls;
    button(dialog, Vel_widgets::Vel_icon_id::life_ring)->click();
    EXPECT_EQ(urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://help.example/i2c"))});

    // The spy has to exist before the download starts, as it records only what is emitted after
    // its creation.
    QSignalSpy finished(&dialog, &DialogDecoderProperties::downloadFinish);
    dialog.onDownloadStarted();
    ASSERT_TRUE(script_library_test::wait_for(finished));
    // The second argument of the signal carries the record as it stands after the download.
    const DecoderInfo after = finished.at(0).at(1).value<DecoderInfo>();
    EXPECT_EQ(after.path, QStringLiteral("i2c.js"));
    EXPECT_EQ(dialog.record(), after);
    // Now the installed file speaks: Update shown but disabled, no Download.
    EXPECT_TRUE(has_label(dialog, QStringLiteral("Version: 1.1 (Already up to date)")));
    EXPECT_TRUE(button(dialog, Vel_widgets::Vel_icon_id::download)->isHidden());
    // The list hid this row with its 2, but the downloaded file defines on_decode_signals, and the
    // file now decides.
    EXPECT_TRUE(has_label(dialog, QStringLiteral("Can Decode captured signals")));
}

TEST_F(PropertiesDialog, HelpOpensWebPagesOnly)
{
    for (const char* help : {"javascript:alert(1)", "file:///etc/passwd", "mailto:a@b.example"}) {
        serve_full_list(QLatin1String(help));
        DialogDecoderProperties dialog(record(DecoderInfo::NeedUpdate));
        // The button appears even for these addresses, so the refusal has to come from
        // onHelpClicked itself. Its appearance also tells that the list has arrived.
        ASSERT_TRUE(test_wait::until_serving_events([&] {
            return !button(dialog, Vel_widgets::Vel_icon_id::life_ring)->isHidden();
        })) << help;
        EXPECT_TRUE(has_label(dialog, QStringLiteral("Version: 1.0(Needs update to V1.1)")));
        // A new catcher for each address keeps the rounds apart.
        url_catcher urls;
        dialog.onHelpClicked();
        EXPECT_TRUE(urls.opened.isEmpty()) << help;
    }
}

// The list's texts are the server's: names, authors and versions show as
// written; a description or release notes in markup keep their formatting
// but load nothing they name (a FIFO here, which would block for good).
TEST_F(PropertiesDialog, TheListsTextsShowAsWrittenAndLoadNothing)
{
    // Declared before the feeder, so the folder is removed only after the feeder inside it is
    // gone.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    test_fifo::feeder fifo(folder.filePath(QStringLiteral("fifo")));
    ASSERT_TRUE(fifo.made());
    const QString image = QStringLiteral("<img src=\"%1\">").arg(folder.filePath(QStringLiteral("fifo")));
    const QString name = QStringLiteral("<b>I2C</b>") + image;
    const QString author = image + QStringLiteral("Other");
    // The texts are escaped so that the XML parser hands back the raw markup: "<b>" travels as
    // "&lt;b&gt;". All four are filled in by one arg() call, which does not search the inserted
    // texts for further place markers.
    serve_list(
        QStringLiteral("<script auth=\"%1\" url=\"%2\"><name>%3</name><version>%3</version>"
                       "<description>%4</description><last_update>%3</last_update>"
                       "<release_notes><note>%4</note></release_notes></script>")
            .arg(author.toHtmlEscaped(), server->url(QStringLiteral("/i2c.js")).toString(),
                 name.toHtmlEscaped(),
                 (QStringLiteral("<p>Reads <b>I2C</b>") + image + QStringLiteral("</p>")).toHtmlEscaped()));
    DecoderInfo info = record(DecoderInfo::NewOnline);
    // The record takes the marked-up name as well, so that it still names the same script as the
    // list.
    info.name = name;
    DialogDecoderProperties dialog(info);
    ASSERT_TRUE(test_wait::until_serving_events(
        [&] { return pane_text(dialog, 0).startsWith(QStringLiteral("Reads")); }));
    EXPECT_EQ(dialog.record().author, author);
    for (const QString& shown :
         {name, QStringLiteral("Author: ") + author, QStringLiteral("Version: ") + name}) {
        SCOPED_TRACE(shown.toStdString());
        const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
        const auto label =
            std::find_if(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == shown; });
        ASSERT_NE(label, labels.end());
        // Left to its default format, a QLabel guesses from the content and would render these
        // tags. Comparing text() alone would not notice, as it returns the source string either
        // way.
        EXPECT_EQ((*label)->textFormat(), Qt::PlainText);
    }
    // This label is expected to hold the escaped form, which shows the tags as characters even
    // where the text is read as markup.
    EXPECT_TRUE(has_label(dialog, QStringLiteral("Lastest update: ") + name.toHtmlEscaped()));
    for (QTextEdit* pane : dialog.findChildren<QTextEdit*>())
        EXPECT_FALSE(pane->toHtml().contains(QStringLiteral("<img"))) << pane->toHtml().toStdString();
    EXPECT_EQ(pane_text(dialog, 0), QStringLiteral("Reads I2C"));
    // The theme lives in one shared instance, so the value found here is put back at the end for
    // the tests that follow.
    const int first_theme = Vel_widgets::Vel_color::instance()->getTheme();
    for (const int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        Vel_widgets::Vel_color::instance()->setTheme(theme);
        DialogDecoderProperties themed(info);
        ASSERT_TRUE(test_wait::until_serving_events(
            [&] { return pane_text(themed, 0).startsWith(QStringLiteral("Reads")); }));
        // grab() paints the dialog without showing it. Painting is when a text pane would need its
        // pictures, so this also exercises the loading that must not happen.
        themed.grab().save(pictureFile(theme == Vel_widgets::Vel_color::light_theme
                                           ? QStringLiteral("properties_list_texts_light.png")
                                           : QStringLiteral("properties_list_texts_dark.png")));
    }
    Vel_widgets::Vel_color::instance()->setTheme(first_theme);
    // The first dialog is painted too before the readers of the FIFO are counted.
    dialog.grab();
    EXPECT_EQ(fifo.readers(), 0);
}

TEST_F(PropertiesDialog, AFailedListRequestShowsTheErrorTexts)
{
    DialogDecoderProperties dialog(record(DecoderInfo::NewOnline)); // the server has no list: 404
    // Waiting for the error text itself, since a failed request brings no other content to wait
    // for.
    ASSERT_TRUE(test_wait::until_serving_events(
        [&] { return pane_text(dialog, 0) == QStringLiteral("Recover the protocol description...ERROR"); }));
    EXPECT_EQ(pane_text(dialog, 1), QStringLiteral("Recover the protocol release history...ERROR"));
    // The help address would have come from the list, so there is nothing for the button to open.
    EXPECT_TRUE(button(dialog, Vel_widgets::Vel_icon_id::life_ring)->isHidden());
}

} // namespace
