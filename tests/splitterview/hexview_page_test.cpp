/*
 * Checks the hex page from typed text to selected bytes: a text in quotes is searched by its
 * character codes, any other as hex digits, and the result shows in the area's selection and in
 * the signal that enables the button. The search text, bytes per line, skipped bytes and scroll
 * position belong to the workspace, so the tests look at both the stored settings and the area.
 * The bubble edits the same settings, and the page applies them when told to.
 */
#include "panel_fixture.h"

#include "highlevel/mainwindow/splitterview/hexview/hexviewarea.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewsettingbubble.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewwidget.h"
#include "highlevel/mainwindow/splitterview/nodecoderwidget.h"
#include "highlevel/scripts/wizard/decoder/decoderwizard.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_combobox.h"

#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>

using namespace panel_test;

namespace {

// Holds the page by pointer, so that it is created after the base set-up and destroyed before the
// base tear-down; ws, a plain member, outlives it.
class HexPage : public fixture
{
protected:
    void SetUp() override
    {
        fixture::SetUp();
        add_decoder(ws);
        page = std::make_unique<HexViewWidget>(nullptr);
    }
    void TearDown() override
    {
        page.reset();
        fixture::TearDown();
    }
    // The store's bytes, then the page bound to the workspace.
    void bind(const QByteArray& bytes)
    {
        // Byte i covers samples 10i to 10i + 9. The page is bound only once the model has all the
        // rows, so a search right after bind sees every byte.
        for (int i = 0; i < bytes.size(); ++i)
            ws.get_device()->get_hex_storage().append(test_source, static_cast<quint8>(bytes.at(i)), 0,
                                                      10 * i, 10 * i + 9);
        ASSERT_TRUE(rows_reach(ws.get_views()->get_hex_model(), bytes.size()));
        page->workspaceChanged(nullptr, &ws);
    }
    HexViewSet stored() const { return ws.get_views()->get_hex_settings(); }

    Workspace ws{kt4_demo, nullptr};
    // Made once the settings of the test are in place.
    std::unique_ptr<HexViewWidget> page;
};

TEST_F(HexPage, QuotedTextSearchesItsCharacterCodes)
{
    // "41" as text is 34 31; 41 as hex is the letter A.
    bind(QByteArray("..41..A.", 8));
    // The 4 and the 1 stand at 2 and 3, the A at 6. The closing quote is optional: an opening one
    // is enough to search as text.
    struct quote_case
    {
        const char* typed;
        qint64 selected_first;
        qint64 selected_last;
    } cases[] = {
        {"\"41", 2, 3},
        {"41", 6, 6},
        {"\"A\"", 6, 6},
        {"\"41\"", 2, 3},
    };
    for (const quote_case& c : cases) {
        SCOPED_TRACE(c.typed);
        page->onTextChanged(QString::fromLatin1(c.typed));
        EXPECT_EQ(page->area()->selectionStart(), c.selected_first);
        EXPECT_EQ(page->area()->selectionEnd(), c.selected_last);
    }
}

TEST_F(HexPage, AsciiCodesAreTwoLatin1Digits)
{
    // Each character gives two digits with a leading zero where needed, as in 0f7f, so a pair of
    // digits stands for one byte. A character above ff makes the result empty.
    struct code_case
    {
        QString ascii;
        QString hex;
    } cases[] = {
        {QStringLiteral("Z"), QStringLiteral("5a")},
        {QString(QChar(0x01)), QStringLiteral("01")},
        {QString(QChar(0x0f)) + QChar(0x7f), QStringLiteral("0f7f")},
        {QString(QChar(0xe9)), QStringLiteral("e9")},
        {QString(QChar(0xff)), QStringLiteral("ff")},
        {QString(QChar(0x20ac)), QString()}, // no byte holds it
    };
    for (const code_case& c : cases)
        EXPECT_EQ(HexViewWidget::asciiToHex(c.ascii), c.hex) << c.ascii.toStdString();

    bind(QByteArray("\x01\xe9\x02", 3));
    page->onTextChanged(QStringLiteral("\"") + QChar(0xe9));
    EXPECT_EQ(page->area()->selectionStart(), 1);
    // Created after the first search, so the single signal counted belongs to the character that
    // has no byte. That search must disable the button and drop the selection made just before.
    QSignalSpy enabled(page.get(), &HexViewWidget::enableButton);
    page->onTextChanged(QStringLiteral("\"") + QChar(0x20ac));
    ASSERT_EQ(enabled.count(), 1);
    EXPECT_FALSE(enabled.at(0).at(0).toBool());
    EXPECT_EQ(page->area()->selectionStart(), -1);
}

// At most one of the two stored texts is filled: storing one clears the other. Text is stored
// without its quotes, hex digits as typed.
TEST_F(HexPage, HexTextReplacesAStoredAsciiSearchAndTheSameTextSearchesNoMore)
{
    bind(QByteArray("abZ", 3));
    QSignalSpy enabled(page.get(), &HexViewWidget::enableButton);
    page->onTextChanged(QStringLiteral("\"Z\""));
    EXPECT_EQ(stored().ascii_search_text, QStringLiteral("Z"));
    EXPECT_TRUE(stored().hex_search_text.isEmpty());
    page->onTextChanged(QStringLiteral("5A"));
    EXPECT_EQ(stored().hex_search_text, QStringLiteral("5A"));
    EXPECT_TRUE(stored().ascii_search_text.isEmpty());
    // A search emits enableButton, so an unchanged count proves that the repeated text started
    // none.
    const int searches = enabled.count();
    page->onTextChanged(QStringLiteral("5A"));
    EXPECT_EQ(enabled.count(), searches);
}

TEST_F(HexPage, EmptyingTheFieldEndsEitherStoredSearch)
{
    bind(QByteArray("abZ", 3));
    for (const char* typed : {"5a", "\"Z\""}) {
        SCOPED_TRACE(typed);
        page->onTextChanged(QString::fromLatin1(typed));
        // Makes sure there is a selection to lose; Z, or 5a, is the third byte.
        ASSERT_EQ(page->area()->selectionStart(), 2);
        QSignalSpy enabled(page.get(), &HexViewWidget::enableButton);
        page->onTextChanged(QString());
        EXPECT_TRUE(stored().hex_search_text.isEmpty());
        EXPECT_TRUE(stored().ascii_search_text.isEmpty());
        // The spy is newer than the search, so this one signal comes from emptying the field.
        ASSERT_EQ(enabled.count(), 1);
        EXPECT_FALSE(enabled.at(0).at(0).toBool());
        EXPECT_EQ(page->area()->selectionStart(), -1);
        EXPECT_EQ(page->area()->cursorPosition(), 0);
    }
}

TEST_F(HexPage, EachWorkspaceKeepsItsScrollAndSettings)
{
    bind(QByteArray(4000, 'x'));
    page->resize(400, 300);
    page->show();
    Workspace other(kt4_demo, nullptr);
    add_decoder(other);
    HexViewSet other_set = other.get_views()->get_hex_settings();
    other_set.bytes_per_line = 8;
    other_set.bytes_skipped = 2;
    other.get_views()->set_hex_settings(other_set);

    // The range must reach past 40 first, as the scroll bar would clamp the value.
    ASSERT_TRUE(
        test_wait::until_serving_events([&] { return page->area()->verticalScrollBar()->maximum() > 40; }));
    page->area()->verticalScrollBar()->setValue(40);
    page->workspaceChanged(&ws, &other);
    EXPECT_EQ(page->area()->bytesPerLine(), 8);
    EXPECT_EQ(page->area()->skipBytes(), 2);
    page->workspaceChanged(&other, &ws);
    EXPECT_EQ(page->area()->bytesPerLine(), 16);
    EXPECT_EQ(page->area()->verticalScrollBar()->value(), 40);
    EXPECT_EQ(page->area()->firstShown(), 40 * 16);
}

// A file may hold any bytes-per-line value (the writer stores what it is
// given): past 42 the page's 8-bit widths overflowed and the columns were
// drawn over each other. What is read and what is applied stay within what
// the page offers.
TEST_F(HexPage, AFilesBytesPerLineStaysWithinWhatThePageOffers)
{
    bind(QByteArray(400, 'x'));
    page->resize(400, 300);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("hex.orbel"));
    // Pairs of stored and shown values: above the range 32 applies, below it 2, also for zero and
    // negative numbers, and 24 passes unchanged.
    const std::pair<qint8, qint8> rows[] = {{100, 32}, {43, 32}, {127, 32}, {1, 2},
                                            {0, 2},    {-7, 2},  {24, 24}};
    for (const auto& [stored_value, shown] : rows) {
        // Cast because a qint8 would be printed as a character.
        SCOPED_TRACE(static_cast<int>(stored_value));
        {
            Workspace source(kt4_demo, nullptr);
            HexViewSet set = source.get_views()->get_hex_settings();
            set.bytes_per_line = stored_value;
            source.get_views()->set_hex_settings(set);
            ASSERT_TRUE(source.saveFile(file));
        }
        Workspace loaded(nullptr);
        ASSERT_TRUE(loaded.loadFile(file));
        EXPECT_EQ(loaded.get_views()->get_hex_settings().bytes_per_line, shown);
        page->workspaceChanged(&ws, &loaded);
        EXPECT_EQ(page->area()->bytesPerLine(), shown);
        // The page returns to ws before loaded goes out of scope at the end of the pass.
        page->workspaceChanged(&loaded, &ws);
        // The area's setter is given the raw value too, so the limit holds there without the help
        // of the file reader.
        page->area()->setBytesPerLine(stored_value);
        EXPECT_EQ(page->area()->bytesPerLine(), shown);
    }
}

TEST_F(HexPage, ThePlaceholderShowsUntilADecoderIsAdded)
{
    Workspace bare(kt4_demo, nullptr);
    page->workspaceChanged(nullptr, &bare);
    EXPECT_EQ(page->pages()->currentWidget(), page->noDecoderPage());
    script_library_test::modal_answer<DecoderWizard> answer([](DecoderWizard* wizard) { wizard->reject(); });
    page->noDecoderPage()->addButton()->click();
    EXPECT_EQ(answer.count(), 1);
    add_decoder(bare);
    page->onHexViewReport();
    // The stack holds the widget around the area, not the area itself, hence the parent.
    EXPECT_EQ(page->pages()->currentWidget(), page->area()->parentWidget());
}

TEST_F(HexPage, BubbleOffersSkipsUpToTheBytesPerLine)
{
    HexViewSettingBubble bubble(page.get());
    bubble.workspaceChanged(nullptr, &ws);
    HexViewSet set = stored();
    set.bytes_per_line = 32;
    set.bytes_skipped = 5;
    // Stored after the bubble was bound, so it has to show these values and not those it met at
    // binding.
    ws.get_views()->set_hex_settings(set);
    bubble.show();
    EXPECT_EQ(bubble.bytesPerLineBox()->currentText(), QStringLiteral("32"));
    // The skips run from 0 to 32 inclusive, which makes 33 entries.
    EXPECT_EQ(bubble.skipBytesBox()->count(), 33);
    EXPECT_EQ(bubble.skipBytesBox()->itemText(32), QStringLiteral("32"));
    EXPECT_EQ(bubble.getSkipBytes(), 5);

    bubble.bytesPerLineBox()->setCurrentText(QStringLiteral("24"));
    // A new line length rebuilds the list and puts the skip back to 0, although 5 would still fit
    // into 24.
    EXPECT_EQ(bubble.getSkipBytes(), 0);
    EXPECT_EQ(bubble.skipBytesBox()->count(), 25);
    bubble.markBox()->setChecked(false);
    QSignalSpy applied(&bubble, &HexViewSettingBubble::onNewHexViewSettings);
    // Applying hangs on pressed, so that signal is emitted directly. It stores the values, reports
    // them once and closes the bubble.
    emit bubble.applyButton()->pressed();
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(stored().bytes_per_line, 24);
    EXPECT_EQ(stored().bytes_skipped, 0);
    EXPECT_FALSE(stored().show_flag);
    EXPECT_FALSE(bubble.isVisible());

    // The entry equal to the value, or the smallest one above it.
    for (auto c : {std::pair<int, int>{16, 16}, {10, 16}, {40, 32}, {1, 2}}) {
        // 10 goes up to 16 and 1 to 2; 40 has no entry above it and gets the last one, 32.
        bubble.setBytesPerLines(static_cast<qint8>(c.first));
        EXPECT_EQ(bubble.getBytesPerLine(), c.second) << c.first;
    }
}

TEST_F(HexPage, AppliedSettingsRedrawTheDumpAndAskForANewWidth)
{
    bind(QByteArray(100, 'x'));
    QSignalSpy resized(page.get(), &HexViewWidget::updateSize);
    // Measured while the line still has its former length, to compare with 24 bytes per line.
    const int wide = page->getWidth();
    HexViewSet set = stored();
    set.bytes_per_line = 24;
    ws.get_views()->set_hex_settings(set);
    // onSetting takes no values and reads them from the workspace, so they have to be stored
    // first.
    page->onSetting();
    EXPECT_EQ(resized.count(), 1);
    EXPECT_EQ(page->area()->bytesPerLine(), 24);
    EXPECT_GT(page->getWidth(), wide);
}

} // namespace
