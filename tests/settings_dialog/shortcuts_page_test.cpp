/*
 * Checks the shortcuts page through its rows: how a record spreads over them, how keys taken by
 * one row leave another, how a row's dialog captures keys, and how the defaults come back. The
 * tests share the page that SetUp fills with the defaults, change it by row text, key dialog or
 * whole record, and read it back as a record or as a list of row texts. Rows are addressed by
 * number, so the constants below have to follow the order of the page.
 */
#include "settings_fixture.h"

#include "highlevel/mainwindow/settings/settings_page_shortcuts.h"
#include "highlevel/mainwindow/settings/settings_page_shortcuts_keydial.h"

#include <QTest>

using namespace settings_test;

namespace {

// Page rows of the actions the tests name.
constexpr int save_row = 4;
// Rows count from 0, so a row inserted into the page shifts the numbers of those behind it.
constexpr int start_row = 6;
constexpr int stop_row = 7;
constexpr int protocol_row = 8;
constexpr int zoom_in_row = 11;
constexpr int undo_row = 26;
constexpr int beginning_row = 24;

// A snapshot of the whole page, so that one comparison also catches a change in a row the test did
// not touch.
QStringList rowTexts(SettingsPageShortcuts& page)
{
    QStringList texts;
    for (int i = 0; i < SettingsPageShortcuts::row_count; ++i)
        texts << page.row(i).text();
    return texts;
}

ShortcutSet defaults()
{
    ShortcutSet set;
    set.setDefaults();
    return set;
}

} // namespace

class ShortcutsPageTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because it installs the store and the theme that have to be in
        // place when the page is built.
        SettingsFixture::SetUp();
        page = std::make_unique<SettingsPageShortcuts>(nullptr);
        page->setShortcut(defaults());
        page->show();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the page goes while the store is still set, and only then does the
        // base clear it.
        page.reset();
        SettingsFixture::TearDown();
    }

    // Opens the row's key dialog the way its edit button does.
    SettingsPageShortcuts_keydial* openKeyDialog(int row)
    {
        // The dialog is modal but does not block: the click returns with it open, and it is found
        // as a child of its row. It deletes itself on close, so the returned pointer must not be
        // used after that.
        page->row(row).editButton().click();
        auto* dialog = page->row(row).findChild<SettingsPageShortcuts_keydial*>();
        EXPECT_NE(dialog, nullptr);
        if (dialog != nullptr) {
            EXPECT_TRUE(dialog->isModal());
            EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
        }
        return dialog;
    }

    std::unique_ptr<SettingsPageShortcuts> page;
};

TEST_F(ShortcutsPageTest, RowsShowTheirOwnRecordFields)
{
    EXPECT_EQ(page->row(stop_row).descriptionText(), QStringLiteral("Stop acquisition"));
    EXPECT_EQ(page->row(stop_row).text(), QStringLiteral("ESC"));
    EXPECT_EQ(page->row(protocol_row).descriptionText(), QStringLiteral("Open protocol window"));
    EXPECT_EQ(page->row(27).descriptionText(), QStringLiteral("Redo in overlay editor"));
    // Distinct keys for all 28 fields come back into the same fields.
    ShortcutSet distinct;
    int n = 1;
    // Gives CTRL+F1, CTRL+F2 and so on up to CTRL+F28. They have to differ, because equal keys
    // would be emptied from all but one row.
    for (const ShortcutSet::Entry& entry : ShortcutSet::entries())
        distinct.*entry.field = QStringLiteral("CTRL+F%1").arg(n++);
    page->setShortcut(distinct);
    const ShortcutSet read = page->getShortcut();
    for (const ShortcutSet::Entry& entry : ShortcutSet::entries())
        EXPECT_EQ(read.*entry.field, distinct.*entry.field) << entry.key;
}

TEST_F(ShortcutsPageTest, KeysTakenByAnotherRowLeaveTheOldRowSilently)
{
    // Created before the row changes, so that a message box raised by the change would be counted
    // and rejected instead of blocking the test.
    BoxAnswer noBoxExpected{QString()};
    page->row(zoom_in_row).setText(QStringLiteral("CTRL+S"));
    EXPECT_EQ(page->row(zoom_in_row).text(), QStringLiteral("CTRL+S"));
    EXPECT_EQ(page->row(save_row).text(), QString());
    EXPECT_EQ(page->getShortcut().save_ws, QString());
    // Every other row kept its key.
    QStringList texts = rowTexts(*page);
    // The two rows involved are blanked on both sides, in the texts here and in the reference
    // record below, which leaves only the rows that should not have changed.
    texts[save_row].clear();
    texts[zoom_in_row].clear();
    ShortcutSet reference = defaults();
    reference.save_ws.clear();
    reference.zoom_in.clear();
    // A second page turns the reference record into row texts, so the test needs no table of its
    // own for which field belongs to which row.
    SettingsPageShortcuts other(nullptr);
    other.setShortcut(reference);
    EXPECT_EQ(texts, rowTexts(other));
    QCoreApplication::processEvents();
    EXPECT_EQ(noBoxExpected.boxes, 0);
}

TEST_F(ShortcutsPageTest, DuplicatesAreFoundByTheKeysNotTheText)
{
    struct row
    {
        const char* given;
        int row_given;
        int row_holding;
        bool taken;
    };
    // Written as ctrl+home the keys still empty the row that holds them, whereas CTRL+SHIFT+Z has
    // one modifier more than the undo keys and leaves that row alone.
    const row rows[] = {
        {"CTRL+HOME", start_row, beginning_row, true},
        {"ctrl+home", start_row, beginning_row, true},
        {"Ctrl+Z", start_row, undo_row, true},
        {"CTRL+SHIFT+Z", start_row, undo_row, false},
        {"Esc", start_row, stop_row, true},
        {"SHIFT+CTRL+S", zoom_in_row, 5, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.given);
        // The case before may have emptied a row, so each one starts from the defaults, and the
        // held text is read only after that.
        page->setShortcut(defaults());
        const QString held = page->row(r.row_holding).text();
        page->row(r.row_given).setText(QString::fromLatin1(r.given));
        // The row keeps the text exactly as given, so ctrl+home stays in lower case even though it
        // is compared as keys.
        EXPECT_EQ(page->row(r.row_given).text(), QString::fromLatin1(r.given));
        EXPECT_EQ(page->row(r.row_holding).text(), r.taken ? QString() : held);
    }
}

TEST_F(ShortcutsPageTest, SameKeysComparesKeySequences)
{
    struct row
    {
        const char* a;
        const char* b;
        bool same;
    };
    // Case and the order of modifiers do not matter. Names that are no known keys have to be told
    // apart by their text: CTRL+FOO equals itself but not CTRL+BAR. Two empty texts are the same,
    // an empty and a filled one are not.
    const row rows[] = {
        {"CTRL+HOME", "CTRL+Home", true},
        {"CTRL+SHIFT+S", "Shift+Ctrl+S", true},
        {"CTRL++", "Ctrl++", true},
        {"CTRL+-", "CTRL++", false},
        {"CTRL+1", "CTRL+2", false},
        {"", "", true},
        {"CTRL+FOO", "CTRL+BAR", false},
        {"CTRL+FOO", "CTRL+FOO", true},
        {"CTRL+S", "", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.a) + " / " + r.b);
        EXPECT_EQ(SettingsPageShortcuts::sameKeys(QString::fromLatin1(r.a), QString::fromLatin1(r.b)),
                  r.same);
    }
}

TEST_F(ShortcutsPageTest, EqualFieldsInARecordStayOnTheLaterRow)
{
    ShortcutSet set = defaults();
    // Rows 7 and 8 get the same keys. The later row takes them from the earlier one, so row 7 ends
    // up empty and row 8 shows CTRL+P.
    set.stop = QStringLiteral("CTRL+P");
    set.protocol = QStringLiteral("CTRL+P");
    page->setShortcut(set);
    EXPECT_EQ(page->row(stop_row).text(), QString());
    EXPECT_EQ(page->row(protocol_row).text(), QStringLiteral("CTRL+P"));
}

TEST_F(ShortcutsPageTest, KeyDialogCapturesOneKeyWithItsModifiers)
{
    struct press
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* shown; // what the dialog shows afterwards
    };
    // The presses go to one dialog in turn, so each builds on the last. A modifier alone changes
    // nothing, before or after a capture; any other key here replaces what was shown, and Escape
    // is captured like the rest.
    const press presses[] = {
        {Qt::Key_Control, Qt::ControlModifier, ""},
        {Qt::Key_Shift, Qt::ShiftModifier, ""},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "CTRL+SHIFT+S"},
        {Qt::Key_Alt, Qt::AltModifier, "CTRL+SHIFT+S"},
        {Qt::Key_Escape, Qt::NoModifier, "ESC"},
        {Qt::Key_F7, Qt::AltModifier, "ALT+F7"},
        {Qt::Key_Home, Qt::ControlModifier, "CTRL+HOME"},
    };
    SettingsPageShortcuts_keydial* dialog = openKeyDialog(zoom_in_row);
    ASSERT_NE(dialog, nullptr);
    // Turns null when the dialog is deleted, which the plain pointer cannot show.
    QPointer<SettingsPageShortcuts_keydial> alive(dialog);
    EXPECT_EQ(dialog->size(), QSize(300, 150));
    for (const press& p : presses) {
        SCOPED_TRACE(p.shown);
        QTest::keyClick(dialog, p.key, p.modifiers);
        EXPECT_EQ(dialog->keyText(), QString::fromLatin1(p.shown));
        EXPECT_TRUE(dialog->isVisible()) << "no key closes the dialog";
    }
    dialog->applyButton().click();
    // Deletion on close happens later, from the event loop, so the test has to let events run
    // until it is done.
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }));
    EXPECT_EQ(page->row(zoom_in_row).text(), QStringLiteral("CTRL+HOME"));
    EXPECT_EQ(page->row(beginning_row).text(), QString()) << "the default CTRL+Home row gives the keys up";
}

TEST_F(ShortcutsPageTest, ApplyWithoutAKeyEmptiesTheRow)
{
    SettingsPageShortcuts_keydial* dialog = openKeyDialog(save_row);
    ASSERT_NE(dialog, nullptr);
    // Control alone captures nothing, so applying writes an empty text over CTRL+S.
    QTest::keyClick(dialog, Qt::Key_Control, Qt::ControlModifier);
    dialog->applyButton().click();
    EXPECT_EQ(page->row(save_row).text(), QString());
    // Taken from the page after the change and patched in the save row only. If it then equals the
    // defaults, no other row can have changed.
    QStringList expected = rowTexts(*page);
    page->setShortcut(defaults());
    expected[save_row] = QStringLiteral("CTRL+S");
    EXPECT_EQ(rowTexts(*page), expected) << "no other row changed";
}

TEST_F(ShortcutsPageTest, RestoreDefaultsOnlyAfterYes)
{
    ShortcutSet custom = defaults();
    // CTRL+S moves from the save row to the zoom row here, so restoring has to refill a row that
    // lost its keys as well as the edited ones.
    custom.zoom_in = QStringLiteral("CTRL+S");
    custom.stop = QStringLiteral("F9");
    custom.undo_editor = QString();
    page->setShortcut(custom);
    const QStringList edited = rowTexts(*page);

    {
        // The block ends this helper's life before the next one starts; otherwise two timers with
        // different answers would compete for the second box.
        BoxAnswer answer(QStringLiteral("No"));
        page->restoreButton().click();
        EXPECT_EQ(answer.boxes, 1);
        EXPECT_EQ(answer.texts.value(0),
                  QStringLiteral("Restore default shortcuts|Are you sure you want to restore "
                                 "default shortcuts ?"));
        EXPECT_EQ(rowTexts(*page), edited);
    }
    {
        BoxAnswer answer(QStringLiteral("Yes"));
        page->restoreButton().click();
        EXPECT_EQ(answer.boxes, 1);
    }
    const ShortcutSet read = page->getShortcut();
    // Compared with the table of entries instead of defaults(), so the check does not lean on
    // setDefaults().
    for (const ShortcutSet::Entry& entry : ShortcutSet::entries())
        EXPECT_EQ(read.*entry.field, QString::fromLatin1(entry.default_sequence)) << entry.key;
}
