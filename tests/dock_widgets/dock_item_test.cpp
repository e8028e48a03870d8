/*
 * Drives the three kinds of script row from outside and reads back what they show and emit. A
 * status goes in through the statusChanged slot and the pointer through real mouse events;
 * tooltips, signals, progress and notch position come out. Tests of hovering, clicking and eliding
 * use shown rows from make_row, because the row settles its zones and tooltip while painting.
 * Tests of plain state and notch arithmetic use a bare row or the static functions.
 */
#include "dock_widgets_fixture.h"

#include "common/fifo_feeder.h"

#include "highlevel/mainwindow/dock/customdockwidget/builderdockitem.h"
#include "highlevel/mainwindow/dock/customdockwidget/decoderdockitem.h"
#include "highlevel/mainwindow/dock/customdockwidget/ocibuilderdockitem.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolTip>

using namespace dock_widgets_test;

namespace {

enum class row_kind { decoder, builder, pattern };

// Returns the base type, so that one test can loop over the kinds. The id is 7 throughout, which
// the click tests look for in the signals. At the default width the right edge R is 299.
std::unique_ptr<ScriptDockItem> make_row(row_kind kind, const QString& name, int width = 300)
{
    std::unique_ptr<ScriptDockItem> row;
    switch (kind) {
    case row_kind::decoder:
        row = std::make_unique<DecoderDockItem>(nullptr, 7, name);
        break;
    case row_kind::builder:
        row = std::make_unique<BuilderDockItem>(nullptr, 7, name);
        break;
    case row_kind::pattern:
        row = std::make_unique<OCIBuilderDockItem>(nullptr, 7, name);
        break;
    }
    row->setGeometry(100, 100, width, ScriptDockItem::row_height);
    row->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(row.get()));
    return row;
}

void set_status(ScriptDockItem& row, script::status status)
{
    // The type named here must be spelled as in the slot's signature, since Qt matches the
    // argument by type name at run time.
    QMetaObject::invokeMethod(&row, "statusChanged", Q_ARG(script::status, status));
}

// Every signal a click can give, by name, with the id it carried.
struct click_log
{
    explicit click_log(ScriptDockItem& row)
    {
        const QMetaObject* meta = row.metaObject();
        // Starting at the offset skips inherited methods, so the log holds the signals declared by
        // the row's own class and not those of its bases.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            // A spy expects the string the SIGNAL macro makes, which is the signature with a "2"
            // in front.
            if (method.methodType() == QMetaMethod::Signal)
                spies.emplace_back(QString::fromLatin1(method.name()),
                                   std::make_unique<QSignalSpy>(&row, ("2" + method.methodSignature()).constData()));
        }
    }
    // "name(id)" of each signal emitted since construction.
    QStringList emitted() const
    {
        // The result is grouped by signal in order of declaration, not by time. Each signal needs
        // at least one argument, as the first is read as the id.
        QStringList out;
        for (const auto& spy : spies) {
            for (const QList<QVariant>& args : *spy.second)
                out << QStringLiteral("%1(%2)").arg(spy.first).arg(args.at(0).toULongLong());
        }
        return out;
    }
    // The spies are held by pointer because a QObject can be neither copied nor moved into a
    // vector.
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;
};

TEST(DockItem, RowIs35PxHighInTheKitFont)
{
    DecoderDockItem row(nullptr, 3, QStringLiteral("I2C"));
    EXPECT_EQ(row.height(), 35);
    EXPECT_EQ(row.font().pixelSize(), 14);
    EXPECT_EQ(row.getId(), 3u);
    EXPECT_EQ(row.getName(), QStringLiteral("I2C"));
    EXPECT_TRUE(row.isResultVisible());
    EXPECT_EQ(row.getStatus(), script::status::idle);
    EXPECT_FALSE(row.isAnimating());
    EXPECT_EQ(row.getProgress(), 0);
    EXPECT_EQ(row.notchPosition(), 0);
    EXPECT_EQ(row.notchDirection(), 1);
    EXPECT_TRUE(row.hasMouseTracking());
}

// The room for the name is R - 72 under the pointer and R - 44 otherwise: a
// name between the two is elided (full name as tooltip) only while hovered.
TEST(DockItem, LongNameIsElidedWithTheFullNameAsTooltip)
{
    for (row_kind kind : {row_kind::decoder, row_kind::builder, row_kind::pattern}) {
        auto row = make_row(kind, QString());
        const int right = row->width() - 1;
        const QFontMetrics metrics(row->font());
        // Grows the name one letter at a time until it no longer fits R - 72 = 227 px. The check
        // after the loop makes sure it still fits R - 44 = 255 px, or the case without hovering
        // would prove nothing.
        QString between = QStringLiteral("Serial");
        while (metrics.horizontalAdvance(between) <= right - 72)
            between += QLatin1Char('x');
        ASSERT_LE(metrics.horizontalAdvance(between), right - 44);
        row->setName(between);

        point_at(*row, QPoint(200, 17));
        ASSERT_TRUE(row->isHovered());
        EXPECT_EQ(row->toolTip(), between);

        point_away(*row);
        ASSERT_FALSE(row->isHovered());
        EXPECT_TRUE(row->toolTip().isEmpty());

        // Twice a width above 227 px exceeds 255 px too, so this name is elided even without the
        // pointer.
        const QString very_long = between + between;
        row->setName(very_long);
        // The tooltip is renewed while painting, and repaint() paints at once instead of waiting
        // for the event loop.
        row->repaint();
        EXPECT_EQ(row->toolTip(), very_long);
        row->setName(QStringLiteral("SPI"));
        row->repaint();
        EXPECT_TRUE(row->toolTip().isEmpty());
    }
}

// A script's name comes from a workspace file or from the script: the
// tooltip of an elided name shows it as written, never as markup that reads
// the files it names (a FIFO here, which would block for good).
TEST(DockItem, ANameThatLooksLikeMarkupShowsAsWrittenInItsTooltip)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    test_fifo::feeder fifo(folder.filePath(QStringLiteral("fifo")));
    ASSERT_TRUE(fifo.made());
    // The 60 letters make the name too wide for the row whatever the folder is called; without
    // eliding there would be no tooltip to test.
    const QString name = QStringLiteral("<img src=\"%1\">").arg(folder.filePath(QStringLiteral("fifo"))) +
                         QString(60, QLatin1Char('x'));
    auto row = make_row(row_kind::decoder, name);
    row->repaint();
    ASSERT_FALSE(row->toolTip().isEmpty());
    QToolTip::showText(row->mapToGlobal(QPoint(40, 17)), row->toolTip(), row.get());
    QLabel* tip = nullptr;
    // Qt shows a tooltip in a top-level label with this object name, which is the way to get at
    // it.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("qtooltip_label"))
            tip = qobject_cast<QLabel*>(widget);
    }
    ASSERT_NE(tip, nullptr);
    // Forces the label to lay out and paint its text, the point at which an image named in markup
    // would be loaded.
    tip->grab();
    EXPECT_EQ(fifo.readers(), 0);
    QTextDocument shown;
    // Reading the tooltip as HTML must give the name back character for character, which holds
    // only if its markup was escaped.
    shown.setHtml(tip->text());
    EXPECT_EQ(shown.toPlainText(), name);
    QToolTip::hideText();
}

// The zone under the pointer at the last paint takes a left click.
TEST(DockItem, ClicksOnTheZonesGiveTheirSignals)
{
    struct zone_case
    {
        row_kind kind;
        script::status status;
        int x_from_right; // < 0: x from the left instead
        QStringList expected;
    };
    // Shifts x values counted from the left below zero to mark them. The test subtracts it again:
    // -1000 + 17 becomes x = 17.
    const int left = -1000;
    // In a 300 px row, 28 from the right is x = 271 and 9 is x = 290. A stopping decoder ignores
    // the click at 28, while a stopping builder still emits its stop signal. The pattern row
    // shares the builder's signal names but gives nothing at 28 while running.
    const std::vector<zone_case> cases = {
        {row_kind::decoder, script::status::running, 28, {"stopDec(7)"}},
        {row_kind::decoder, script::status::idle, 28, {"relaunchDec(7)"}},
        {row_kind::decoder, script::status::stopping, 28, {}},
        {row_kind::decoder, script::status::idle, 9, {"deleteDec(7)"}},
        {row_kind::decoder, script::status::idle, left + 17, {"tglVisible(7)"}},
        {row_kind::decoder, script::status::idle, left + 45, {"editDec(7)"}},
        {row_kind::builder, script::status::running, 28, {"stopBld(7)"}},
        {row_kind::builder, script::status::idle, 28, {"relaunchBld(7)"}},
        {row_kind::builder, script::status::stopping, 28, {"stopBld(7)"}},
        {row_kind::builder, script::status::idle, 9, {"deleteBld(7)"}},
        {row_kind::builder, script::status::idle, left + 17, {"editBld(7)"}},
        {row_kind::pattern, script::status::running, 28, {}},
        {row_kind::pattern, script::status::idle, 9, {"deleteBld(7)"}},
        {row_kind::pattern, script::status::idle, left + 17, {"editBld(7)"}},
        // Between the name and the icons nothing takes the click.
        {row_kind::decoder, script::status::idle, 120, {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const zone_case& c = cases[i];
        auto row = make_row(c.kind, QStringLiteral("CAN"));
        set_status(*row, c.status);
        // Created after the status change, so that only what the clicks emit is counted.
        click_log log(*row);
        const int right = row->width() - 1;
        const int x = c.x_from_right < 0 ? c.x_from_right - left : right - c.x_from_right;
        // The pointer has to arrive before the click, since the row acts on the zone found at its
        // last paint.
        point_at(*row, QPoint(x, 17));
        QTest::mouseClick(row.get(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 17));
        EXPECT_EQ(log.emitted(), c.expected) << "case " << i;
        // The middle button never counts.
        QTest::mouseClick(row.get(), Qt::MiddleButton, Qt::NoModifier, QPoint(x, 17));
        // The log covers everything since its construction, so an unchanged list means the middle
        // button added nothing.
        EXPECT_EQ(log.emitted(), c.expected) << "case " << i;
    }
}

TEST(DockItem, TooLargeProgressIsDropped)
{
    OCIBuilderDockItem row(nullptr, 1, QStringLiteral("PG"));
    row.progress(40);
    EXPECT_EQ(row.getProgress(), 40);
    // A value above 100 is ignored, not cut down to 100, so the 40 stays. Exactly 100 is still
    // accepted below.
    row.progress(150);
    EXPECT_EQ(row.getProgress(), 40);
    row.progress(100);
    EXPECT_EQ(row.getProgress(), 100);
}

// A second "running" restarts a decoder or builder row (progress back to
// 0); the pattern-generator row ignores a status equal to its last one.
TEST(DockItem, RepeatedRunningRestartsAllButThePatternGeneratorRow)
{
    // The number is the progress expected after the second "running": 40 survives where the
    // repeated status is ignored.
    const std::vector<std::pair<row_kind, int>> cases = {
        {row_kind::decoder, 0}, {row_kind::builder, 0}, {row_kind::pattern, 40}};
    for (const auto& [kind, expected] : cases) {
        auto row = make_row(kind, QStringLiteral("x"));
        set_status(*row, script::status::running);
        row->progress(40);
        set_status(*row, script::status::running);
        EXPECT_EQ(row->getProgress(), expected);
        EXPECT_TRUE(row->isAnimating());
        set_status(*row, script::status::idle);
        EXPECT_FALSE(row->isAnimating());
        EXPECT_EQ(row->getProgress(), 0);
    }
}

// A row of width 40 (R = 39): the notch runs 1 px per tick up to R - 9 = 30
// and back down to 0, and turns there.
TEST(DockItem, NotchBouncesBetweenZeroAndRightMinusNine)
{
    // The row is never set running and the slot is called by hand, so the position depends on the
    // number of ticks and not on a timer.
    BuilderDockItem row(nullptr, 1, QStringLiteral("x"));
    row.resize(40, ScriptDockItem::row_height);
    std::vector<int> path;
    // A full round takes 62 ticks: 30 up, one to turn, 30 down and one to turn. The rest show the
    // next round starting.
    for (int tick = 0; tick < 70; ++tick) {
        QMetaObject::invokeMethod(&row, "notch_calculation");
        path.push_back(row.notchPosition());
    }
    EXPECT_EQ(*std::min_element(path.begin(), path.end()), 0);
    EXPECT_EQ(*std::max_element(path.begin(), path.end()), 30);
    EXPECT_EQ(path[29], 30);
    // Turning costs a tick of its own, in which the direction changes and the position stays.
    EXPECT_EQ(path[30], 30);
    EXPECT_EQ(path[31], 29);
    EXPECT_EQ(path[60], 0);
    EXPECT_EQ(path[61], 0);
    EXPECT_EQ(path[62], 1);
    for (std::size_t i = 1; i < path.size(); ++i)
        EXPECT_LE(std::abs(path[i] - path[i - 1]), 1) << "tick " << i;
}

TEST(DockItem, NotchStepTable)
{
    using notch = ScriptDockItem::notch_state;
    struct step_case
    {
        notch from;
        int step;
        int right;
        notch to;
    };
    // Landing exactly on 30 keeps the direction; a step beyond is cut to the limit and turns, so
    // 25 + 12 gives 30. For R = 8 the upper limit R - 9 is -1, below the lower one, and it wins:
    // the notch ends at -1.
    const std::vector<step_case> cases = {
        {{0, 1}, 1, 39, {1, 1}},      {{29, 1}, 1, 39, {30, 1}},    {{30, 1}, 1, 39, {30, -1}},
        {{25, 1}, 12, 39, {30, -1}},  {{1, -1}, -1, 39, {0, -1}},   {{0, -1}, -1, 39, {0, 1}},
        {{3, -1}, -7, 39, {0, 1}},    {{0, -1}, -1, 8, {-1, -1}},   {{0, 1}, 1, 9, {0, -1}},
    };
    for (const step_case& c : cases) {
        const notch to = ScriptDockItem::advanceNotch(c.from, c.step, c.right);
        EXPECT_EQ(to.position, c.to.position) << c.from.position << " + " << c.step;
        EXPECT_EQ(to.direction, c.to.direction) << c.from.position << " + " << c.step;
    }
    // A late tick moves the decoder's notch by the time that passed.
    EXPECT_EQ(ScriptDockItem::timedStep(10, 1), 1);
    // One pixel for every 10 ms, rounded to the nearest: 57 ms gives 6 and 4 ms gives 0. The
    // direction supplies the sign.
    EXPECT_EQ(ScriptDockItem::timedStep(57, 1), 6);
    EXPECT_EQ(ScriptDockItem::timedStep(250, -1), -25);
    EXPECT_EQ(ScriptDockItem::timedStep(4, 1), 0);
}

TEST(DockItem, RunningRowMovesItsNotchUntilIdle)
{
    auto row = make_row(row_kind::decoder, QStringLiteral("UART"));
    set_status(*row, script::status::running);
    // Waits for a position rather than a fixed time while events keep running, as the notch moves
    // from the event loop.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return row->notchPosition() > 3; }));
    set_status(*row, script::status::idle);
    EXPECT_FALSE(row->isAnimating());
}

TEST(DockItem, VisibleFlagFollowsItsSlot)
{
    DecoderDockItem row(nullptr, 1, QStringLiteral("x"));
    row.visibleChanged(false);
    EXPECT_FALSE(row.isResultVisible());
    row.visibleChanged(true);
    EXPECT_TRUE(row.isResultVisible());
}

} // namespace
