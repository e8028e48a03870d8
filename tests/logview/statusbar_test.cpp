// The status bar: state colours and the blink, the hint composition and the
// width of the cursor item.

#include "panel_fixture.h"

#include "highlevel/mainwindow/statusbar/mainwindow_statusbar.h"
#include "highlevel/workspace/workspace_status.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>

using namespace logview_test;
using Vel_widgets::Vel_color;

namespace {

// Drives the main window's status bar through its setters and checks what its items then report,
// and for the state colour also the painted pixel. A status arrives as text and sets the colour
// role and the blink; a hint arrives as a cursor_txt record, from which a line is composed to fit
// the cursor item. Order matters: a width is set before setHint(), and a theme is set in the
// shared Vel_color before themeChanged(). The blink runs on a timer, so its test serves events
// until the awaited colour shows.
class StatusBarTest : public fixture
{
protected:
    void SetUp() override
    {
        fixture::SetUp();
        bar = std::make_unique<MainWindowStatusBar>(nullptr);
        bar->resize(1000, 40);
    }
    void TearDown() override
    {
        // The bar goes while the test's own settings are still the global ones; the base then
        // restores the previous settings and the light theme.
        bar.reset();
        fixture::TearDown();
    }

    // The colour of the state bar as painted.
    QRgb painted() { return bar->deviceItem().grab().toImage().pixel(7, 20); }
    static QColor lightened(QColor base)
    {
        QColor c;
        // Keeps hue and saturation and raises the lightness by 30 on Qt's scale of 0 to 255: 100
        // becomes 130. A base above 225 would leave the range.
        c.setHsl(base.hslHue(), base.hslSaturation(), base.lightness() + 30, 255);
        return c;
    }

    std::unique_ptr<MainWindowStatusBar> bar;
};

QString status(Workspace_Status::code code)
{
    return Workspace_Status::status_text(code);
}

} // namespace

TEST_F(StatusBarTest, EachStatusPaintsItsColourRole)
{
    using code = Workspace_Status::code;
    struct row
    {
        QString text;
        // An index into the theme's colours, not a colour, so that one row serves both themes.
        int role;
        bool blinks;
    };
    // Only the wait for the next trigger blinks, though three rows share role 13. The empty text
    // comes right after it, so it also shows that a running blink is stopped.
    const row rows[] = {
        {status(code::ready), 12, false},
        {status(code::demo), 12, false},
        {status(code::offline), 10, false},
        {status(code::generating), 11, false},
        {status(code::error), 14, false},
        {status(code::waiting_trigger), 13, false},
        {QStringLiteral("Collecting samples"), 13, false},
        {status(code::waiting_next_trigger), 13, true},
        {QString(), 2, false},
    };
    bar->setDeviceName(QStringLiteral("KT4 #6403124"));
    for (int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
        Vel_color::instance()->setTheme(theme);
        bar->themeChanged();
        for (const row& r : rows) {
            SCOPED_TRACE(testing::Message() << theme << " " << r.text.toStdString());
            bar->setDeviceStatus(r.text);
            // The event loop does not run between the new status and these checks, so the blink
            // timer cannot have switched the colour yet and even the blinking row shows its plain
            // role.
            EXPECT_EQ(bar->deviceItem().statusColor(), Vel_color::getColor(r.role));
            EXPECT_EQ(painted(), Vel_color::getColor(r.role).rgb());
            EXPECT_EQ(bar->deviceItem().isBlinking(), r.blinks);
            EXPECT_EQ(bar->deviceItem().isBlinkTimerActive(), r.blinks);
            if (!r.text.isEmpty())
                render(bar->deviceItem(), QStringLiteral("statusbar_role%1").arg(r.role));
        }
    }
    EXPECT_EQ(bar->deviceItem().name(), QStringLiteral("KT4 #6403124"));
}

TEST_F(StatusBarTest, WaitingForTheNextTriggerBlinksUntilTheNextStatus)
{
    StatusBar_item_infodevice& item = bar->deviceItem();
    EXPECT_EQ(StatusBar_item_infodevice::blink_interval_ms, 200);
    bar->setDeviceStatus(status(Workspace_Status::waiting_next_trigger));
    const QColor base = Vel_color::getColor(13);
    // Both phases are awaited, the lighter one first, since a blink starts from the plain colour.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return item.statusColor() == lightened(base); }));
    EXPECT_EQ(painted(), lightened(base).rgb());
    ASSERT_TRUE(test_wait::until_serving_events([&] { return item.statusColor() == base; }));
    // The same status again keeps the running blink.
    bar->setDeviceStatus(status(Workspace_Status::waiting_next_trigger));
    EXPECT_TRUE(item.isBlinkTimerActive());

    // A theme change recomputes the colour in the new theme and blinks on.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return item.statusColor() == lightened(base); }));
    // The theme changes in the lighter phase. The colour expected next is the plain dark one, so
    // neither the old theme's colour nor the phase may carry over.
    Vel_color::instance()->setTheme(Vel_color::dark_theme);
    bar->themeChanged();
    const QColor dark = Vel_color::getColor(13);
    EXPECT_EQ(item.statusColor(), dark);
    EXPECT_TRUE(item.isBlinkTimerActive());
    ASSERT_TRUE(test_wait::until_serving_events([&] { return item.statusColor() == lightened(dark); }));
    ASSERT_TRUE(test_wait::until_serving_events([&] { return item.statusColor() == dark; }));

    // The next status ends the blink on role 13.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return item.statusColor() == lightened(dark); }));
    // This status has role 13 as well, and it comes in the lighter phase: a blink that merely
    // stopped would leave the lighter colour standing.
    bar->setDeviceStatus(QStringLiteral("Collecting samples"));
    EXPECT_FALSE(item.isBlinkTimerActive());
    EXPECT_EQ(item.statusColor(), dark);
    // Stands for a timer tick that comes after the blink has ended; it must not lighten the colour
    // again.
    item.refreshTimeoutBlink();
    EXPECT_EQ(item.statusColor(), dark);
}

TEST_F(StatusBarTest, TheHintTakesPartsWhileTheyFit)
{
    StatusBar_item_cursorinfo& cursor = bar->cursorItem();
    WorkspacePainter::cursor_txt record;
    record.t_high = QStringLiteral("High: 1.25 ms");
    record.t_low = QStringLiteral("Low: 250 us");
    record.frequency = QStringLiteral("F: 666 Hz");
    record.duty = QStringLiteral("D: 83 %");
    const QString all = QStringLiteral("High: 1.25 ms | Low: 250 us | F: 666 Hz | D: 83 %");

    struct row
    {
        const char* what;
        int width;
        bool high_first;
        QString text;
        QString duty;
        QString shown;
    };
    const QFontMetrics metrics(cursor.font());
    // A line fits when it is at least one pixel narrower than the item: at this width all four
    // parts show, one pixel less and the duty drops out. The 80 px row cuts its text to 79 for the
    // same reason.
    const int wide = metrics.size(Qt::TextSingleLine, all).width() + 1;
    const int primaryOnly = metrics.size(Qt::TextSingleLine, record.t_high).width() + 20;
    const row rows[] = {
        {"everything fits", wide, true, {}, record.duty, all},
        {"one pixel short",
         wide - 1,
         true,
         {},
         record.duty,
         QStringLiteral("High: 1.25 ms | Low: 250 us | F: 666 Hz")},
        {"low first",
         wide,
         false,
         {},
         record.duty,
         QStringLiteral("Low: 250 us | High: 1.25 ms | F: 666 Hz | D: 83 %")},
        // The secondary part does not fit: the short ones after it are not tried.
        {"narrow", primaryOnly, true, {}, QStringLiteral("D"), record.t_high},
        {"own text", wide, true, QStringLiteral("Marker 3"), record.duty, QStringLiteral("Marker 3")},
        // Cut short where the item ends, as a label of that width shows it.
        {"own text, narrow", 80, true, QStringLiteral("A long text of its own"), record.duty,
         metrics.elidedText(QStringLiteral("A long text of its own"), Qt::ElideRight, 79)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        cursor.setFixedWidth(r.width);
        WorkspacePainter::cursor_txt shown = record;
        shown.high_first = r.high_first;
        shown.text = r.text;
        shown.duty = r.duty;
        bar->setHint(shown);
        EXPECT_EQ(cursor.hint(), r.shown);
    }
    WorkspacePainter::cursor_txt gap = record;
    gap.t_low.clear();
    cursor.setFixedWidth(wide);
    bar->setHint(gap);
    // Without its second part the line ends after the first: the frequency and the duty are not
    // shown, although the item is wide enough for them.
    EXPECT_EQ(cursor.hint(), record.t_high);

    bar->setTime(QStringLiteral("T: 12.5 ms"));
    EXPECT_EQ(cursor.time(), QStringLiteral("T: 12.5 ms"));
}

// The subscripts' markup takes no room on screen: a part is taken when the
// line as the label shows it fits, however long its source text.
TEST_F(StatusBarTest, TheHintMeasuresTheLineAsShown)
{
    StatusBar_item_cursorinfo& cursor = bar->cursorItem();
    WorkspacePainter::cursor_txt record;
    record.t_high = QStringLiteral("T<SUB>H</SUB> = 15.200 us");
    record.t_low = QStringLiteral("T<SUB>L</SUB> = 5.720 us");
    record.frequency = QStringLiteral("F = 47.801 kHz");
    record.duty = QStringLiteral("D = 72.66");
    const QString three = record.t_high + " | " + record.t_low + " | " + record.frequency;
    const QString all = three + " | " + record.duty;
    // A label with the same font and rich text measures the line as displayed, where the SUB tags
    // themselves take no width.
    QLabel probe;
    probe.setFont(cursor.hintLine().font());
    probe.setTextFormat(Qt::RichText);
    probe.setText(all);
    const int shown = probe.sizeHint().width();
    // The source text must be wider than the displayed line, or the test could not tell which of
    // the two is measured.
    ASSERT_LT(shown, QFontMetrics(cursor.font()).horizontalAdvance(all));

    cursor.setFixedWidth(shown + 1);
    bar->setHint(record);
    EXPECT_EQ(cursor.hint(), all);
    cursor.setFixedWidth(shown);
    bar->setHint(record);
    EXPECT_EQ(cursor.hint(), three);
}

// A record's own text holds a name from a file: it shows as written, markup
// and all; the pulse texts after it are the view's markup again.
TEST_F(StatusBarTest, AnOwnTextIsPlainAndThePulseTextsRich)
{
    StatusBar_item_cursorinfo& cursor = bar->cursorItem();
    cursor.setFixedWidth(600);
    WorkspacePainter::cursor_txt marker;
    // Holds tags and an entity on purpose: read as rich text, the tags would vanish and the entity
    // would turn into a bare ampersand.
    marker.text = QStringLiteral("M<b>Clock</b> &amp; 1.250 ms");
    bar->setHint(marker);
    EXPECT_EQ(cursor.hint(), marker.text);
    EXPECT_EQ(cursor.hintLine().textFormat(), Qt::PlainText);

    WorkspacePainter::cursor_txt pulse;
    pulse.t_high = QStringLiteral("T<SUB>H</SUB> = 15.200 us");
    // The same label is used again after a plain text, so its format has to be switched back for
    // the subscript to show.
    bar->setHint(pulse);
    EXPECT_EQ(cursor.hint(), pulse.t_high);
    EXPECT_EQ(cursor.hintLine().textFormat(), Qt::RichText);
}

// A marker's name too long for the item is cut short before its time,
// which shows whole; a right-to-left name's isolate closes before it.
TEST_F(StatusBarTest, ANameTooLongForTheItemIsCutBeforeItsTime)
{
    StatusBar_item_cursorinfo& cursor = bar->cursorItem();
    cursor.setFixedWidth(300);
    const QString time = QStringLiteral(" 1.250 ms");
    // U+2068 and U+2069 open and close a Unicode directional isolate. Left open by the cut, it
    // would take in the time after the name and could change its order on screen.
    const QString isolate_open(QChar(0x2068));
    const QString isolate_close(QChar(0x2069));
    const struct
    {
        const char* what;
        QString name;
    } rows[] = {
        {"latin", QString(512, QLatin1Char('W')) + QChar(0x2026)},
        {"right to left", isolate_open + QString(512, QChar(0x05D0)) + QChar(0x2026) + isolate_close},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        WorkspacePainter::cursor_txt marker;
        marker.text = QStringLiteral("M") + row.name + time;
        // The number of characters at the end that the cut must spare: 9 for the time with its
        // leading space.
        marker.text_kept_end = time.size();
        bar->setHint(marker);
        const QString shown = cursor.hint();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("M") + row.name.left(1))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(time)) << shown.toStdString();
        EXPECT_LT(shown.size(), marker.text.size());
        // None of either for the Latin name, one of each for the other, whose opening mark the
        // first check already found.
        EXPECT_EQ(shown.count(isolate_open), shown.count(isolate_close));
        EXPECT_LE(cursor.hintLine().sizeHint().width(), cursor.width());
    }
}

TEST_F(StatusBarTest, TheCursorItemTakesAThirdRightOfTheDeviceItem)
{
    bar->show();
    for (int width : {800, 1000, 1601}) {
        SCOPED_TRACE(width);
        bar->resize(width, 40);
        ASSERT_TRUE(test_wait::until_serving_events([&] { return bar->width() == width; }));
        // Integer division: a remainder is dropped, so the item may be up to two thirds of a pixel
        // under an exact third.
        EXPECT_EQ(bar->cursorItem().width(), (width - StatusBar_item_infodevice::item_width) / 3);
    }
    bar->setSamplingRate(QStringLiteral("100 MHz"));
    bar->setCaptureTime(QStringLiteral("10 ms"));
    bar->setTriggerInfo(QStringLiteral("Trigger: rising edge"));
    EXPECT_EQ(bar->samplingRate(), QStringLiteral("100 MHz"));
    EXPECT_EQ(bar->captureTime(), QStringLiteral("10 ms"));
    EXPECT_EQ(bar->triggerInfo(), QStringLiteral("Trigger: rising edge"));
    bar->setDeviceName(QStringLiteral("KT4 #6403124"));
    bar->setDeviceStatus(status(Workspace_Status::ready));
    bar->setTime(QStringLiteral("T: 12.5 ms"));
    WorkspacePainter::cursor_txt hint;
    hint.t_high = QStringLiteral("High: 1.25 ms");
    hint.t_low = QStringLiteral("Low: 250 us");
    bar->setHint(hint);
    // Only makes pictures of the filled bar in both themes; nothing is checked here.
    for (int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
        Vel_color::instance()->setTheme(theme);
        bar->themeChanged();
        render(*bar, QStringLiteral("statusbar"));
    }
}
