/*
 * Checks the progress bar's engine without a widget around it: values and texts are read back
 * directly, drawing goes into an off-screen image probed by pixel, and the busy animation is
 * recorded as the worker thread emits it. The sweep starts at 1, wraps from 100 to 0 and closes
 * with -1 when the loop ends. Positions reach the recorder on the worker thread, but the engine's
 * busy value only through the event loop, so the tests wait with qWaitFor, which keeps events
 * moving, instead of asserting right after a request. Recorders are connected before the loop
 * starts, so their first entry is the sweep's first position.
 */
#include "test_helpers.h"

#include "vel_widgets/controls/vel_progressbar_private.h"
#include "vel_widgets/controls/vel_progressbar_thread.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Collects the busy positions on the worker thread, where they are emitted.
class BusyRecorder
{
public:
    explicit BusyRecorder(VelProgressBarThread* thread)
    {
        // The direct connection runs the lambda on the emitting thread although the context object
        // lives in the test's thread. A queued one would record only when the test runs its event
        // loop, so a count would lag behind the loop.
        QObject::connect(
            thread, &VelProgressBarThread::valueBusyChanged, &context,
            [this](int value) {
                std::lock_guard<std::mutex> lock(mutex);
                values.push_back(value);
            },
            Qt::DirectConnection);
    }

    // Hands back a copy made under the lock, so a test can index it freely while the worker goes
    // on appending.
    std::vector<int> seen() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return values;
    }

    // Waits (generously) until more than count positions came.
    bool waitForMoreThan(size_t count) const
    {
        // Strictly more than count: afterwards index count exists. False after ten seconds, so
        // callers assert on the result.
        return QTest::qWaitFor([&] { return seen().size() > count; }, 10000);
    }

    // Looks at the last position only. A -1 further back, left by a loop that was launched again,
    // does not count as the end.
    bool waitForEnd() const
    {
        return QTest::qWaitFor(
            [&] {
                const auto v = seen();
                return !v.empty() && v.back() == -1;
            },
            10000);
    }

private:
    QObject context;
    // Mutable because the const readers must lock too: the worker appends while the test thread
    // reads.
    mutable std::mutex mutex;
    std::vector<int> values;
};

// Each position follows the one before: 1 ... 100, 0, 1 ...
void expectSweep(const std::vector<int>& values, size_t from, size_t to)
{
    // The value at from is the starting point and is not itself checked; to is exclusive. The
    // modulus 101 gives the wrap: after 99 comes 100, then 101 % 101 = 0, then 1. A closing -1
    // would fail, so callers leave it out of the span.
    for (size_t i = from + 1; i < to; ++i)
        EXPECT_EQ(values[i], (values[i - 1] + 1) % 101) << "at " << i;
}

QImage paintEngine(VelProgressBarPrivate& engine, int width = 200, int height = 20)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Clearing it makes pictures comparable and leaves
    // unpainted places at alpha 0.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QFont font = painter.font();
    // A pixel size, unlike a point size, does not depend on the screen's resolution, so text
    // widths can be set against widths in pixels.
    font.setPixelSize(12);
    painter.setFont(font);
    engine.paint(&painter, QRect(0, 0, width, height));
    painter.end();
    return image;
}

} // namespace

// Painted into a rectangle away from the painter's origin, the bar is the
// same picture, moved there whole: outline, fill and text.
TEST(ProgressEngine, ABarPaintedAwayFromTheOriginIsTheSamePictureThere)
{
    VelProgressBarPrivate engine(nullptr);
    engine.setValue(40);
    // An outline that shows against the background.
    engine.setColorBorder(Qt::red);
    const QImage at_origin = paintEngine(engine);
    QImage moved(260, 50, QImage::Format_ARGB32_Premultiplied);
    moved.fill(Qt::transparent);
    {
        QPainter painter(&moved);
        QFont font = painter.font();
        font.setPixelSize(12);
        painter.setFont(font);
        // The same 200 by 20 size as the picture at the origin, so only the offset differs. The
        // enclosing block ends the painter before the image is read.
        engine.paint(&painter, QRect(30, 20, 200, 20));
    }
    EXPECT_EQ(moved.copy(30, 20, 200, 20), at_origin);
    // One pixel left of the bar, at half its height: nothing spills out of the rectangle.
    EXPECT_EQ(moved.pixelColor(29, 30).alpha(), 0);
}

TEST(ProgressEngine, Defaults)
{
    VelProgressBarPrivate engine(nullptr);
    EXPECT_EQ(engine.minimum(), 0);
    EXPECT_EQ(engine.maximum(), 100);
    EXPECT_EQ(engine.value(), 0);
    EXPECT_EQ(engine.format(), QStringLiteral("%p%"));
    EXPECT_TRUE(engine.isTextVisible());
    EXPECT_FALSE(engine.isTextCenter());
    // -1 stands for no busy position; it is also what the loop emits last.
    EXPECT_EQ(engine.busyValue(), -1);
    EXPECT_FALSE(engine.isBusyEnabled());
    EXPECT_EQ(engine.colorBack(), QColor(0xd4, 0xd6, 0xcc));
    EXPECT_EQ(engine.colorProgress(), QColor(0x5a, 0xa1, 0xe3));
    EXPECT_EQ(engine.colorBorder(), QColor(0xd4, 0xd6, 0xcc));
    EXPECT_EQ(engine.colorText(), QColor(0xff, 0xff, 0xff));
    const QMetaObject* meta = engine.metaObject();
    EXPECT_STREQ(meta->classInfo(meta->indexOfClassInfo("Version")).value(), "1.0.0");
}

TEST(ProgressEngine, ColourWritesNotifyAndRepaint)
{
    VelProgressBarPrivate engine(nullptr);
    QSignalSpy updates(&engine, &VelProgressBarPrivate::update);
    QSignalSpy back(&engine, &VelProgressBarPrivate::backColorChanged);
    QSignalSpy text(&engine, &VelProgressBarPrivate::textColorChanged);
    // Written by property name, which goes through the meta-object and so covers the property's
    // declaration as well as its setter. The text colour below takes the direct route.
    engine.setProperty("colorBack", QColor(Qt::red));
    engine.setColorText(Qt::black);
    EXPECT_EQ(back.count(), 1);
    EXPECT_EQ(text.count(), 1);
    // One repaint request for each of the two writes. The reset comes after this count and is
    // checked by its colour alone.
    EXPECT_EQ(updates.count(), 2);
    engine.resetColorBack();
    EXPECT_EQ(engine.colorBack(), QColor(0xd4, 0xd6, 0xcc));
}

TEST(ProgressEngine, RangeIsOrderedAndPullsTheValueIn)
{
    VelProgressBarPrivate engine(nullptr);
    // Bounds given the wrong way round are swapped, not refused.
    engine.setRange(80, 20);
    EXPECT_EQ(engine.minimum(), 20);
    EXPECT_EQ(engine.maximum(), 80);
    engine.setValue(90);
    // The bounds are the same as before, so the value must be brought in even when the range does
    // not change. It is read only after this call, which leaves open whether setValue already
    // limits it.
    engine.setRange(20, 80);
    EXPECT_EQ(engine.value(), 80);
    engine.setValue(5);
    engine.setRange(80, 20);
    EXPECT_EQ(engine.value(), 20);
    engine.setMaximum(10); // below the minimum: the two swap
    EXPECT_EQ(engine.minimum(), 10);
    EXPECT_EQ(engine.maximum(), 20);
}

TEST(ProgressEngine, PlaceholdersAndCompactText)
{
    VelProgressBarPrivate engine(nullptr);
    engine.setRange(0, 200);
    engine.setValue(50);
    // The range is 0 to 200 and the value 50, so %p is 50 / 200 = 25. %m gives 201, one more than
    // the maximum. The compact text drops the words around a placeholder and writes the percentage
    // with its sign even where the format has none; a format without placeholders stays whole.
    // Which placeholder wins is not a matter of its place in the text: in the mixed format %m
    // does, though %p stands after it.
    const struct
    {
        const char* format;
        const char* full;
        const char* compact;
    } cases[] = {
        {"%p", "25", "25%"},
        {"%v", "50", "50"},
        {"%m", "201", "201"},
        {"%p%", "25%", "25%"},
        {"Done %p%", "Done 25%", "25%"},
        {"%v of %m (%p%)", "50 of 201 (25%)", "201"}, // the last placeholder found wins
        {"Working", "Working", "Working"},
    };
    for (const auto& c : cases) {
        engine.setFormat(QString::fromLatin1(c.format));
        EXPECT_EQ(engine.valueText(50), QString::fromLatin1(c.full)) << c.format;
        EXPECT_EQ(engine.compactText(50), QString::fromLatin1(c.compact)) << c.format;
    }
    // Far outside the range the percentage shows as computed, not wrapped.
    engine.setFormat(QStringLiteral("%p%"));
    // 1000 / 200 is 500 %, and -600 / 200 below is -300 %: the text functions take the value as
    // given and do not limit it to the range.
    EXPECT_EQ(engine.valueText(1000), QStringLiteral("500%"));
    EXPECT_EQ(engine.valueText(-600), QStringLiteral("-300%"));
    // The span here is 2^32 - 1, too large for an int, so the share must be computed in a wider
    // type to come out as 100 %.
    engine.setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    EXPECT_EQ(engine.valueText(std::numeric_limits<int>::max()), QStringLiteral("100%"));
}

TEST(ProgressEngine, EmptyRangeShowsNoFillAndNoPercentage)
{
    VelProgressBarPrivate engine(nullptr);
    // Minimum equals maximum: there is no span to take a share of, so the value counts as no
    // progress although it sits at the maximum.
    engine.setRange(5, 5);
    engine.setValue(5);
    // Text placed at the end of the fill is dropped when the fill is too narrow for it. Centring
    // it means that its absence below is due to the empty range.
    engine.setTextCenter(true);
    EXPECT_TRUE(engine.valueText(5).isEmpty());
    EXPECT_TRUE(engine.compactText(5).isEmpty());
    const QImage image = paintEngine(engine);
    EXPECT_FALSE(containsColor(image, engine.colorProgress()));
    EXPECT_FALSE(containsColor(image, engine.colorText()));
}

TEST(ProgressEngine, FillFollowsTheShareOfTheRange)
{
    VelProgressBarPrivate engine(nullptr);
    engine.setTextVisible(false);
    engine.setRange(0, 200);
    engine.setValue(50);
    const QImage image = paintEngine(engine);
    EXPECT_EQ(pixelAt(image, 10, 10), engine.colorProgress());
    // 50 of 200 is a quarter, 50 px of the 200. The probes at 48 and 51 stand on either side of
    // the fill's end and leave the edge itself alone.
    EXPECT_EQ(pixelAt(image, 48, 10), engine.colorProgress());
    EXPECT_EQ(pixelAt(image, 51, 10), engine.colorBack());
    // A value beyond the maximum fills the bar and no more.
    engine.setValue(900);
    EXPECT_EQ(pixelAt(paintEngine(engine), 198, 10), engine.colorProgress());
}

TEST(ProgressEngine, TextAtTheEndOfTheFillOrItsCompactFormOrNothing)
{
    VelProgressBarPrivate engine(nullptr);
    engine.setFormat(QStringLiteral("Done %p%"));
    engine.setColorText(Qt::white);
    engine.setColorProgress(QColor(0x20, 0x40, 0x80));
    const QColor white(Qt::white);

    // 80 % of 200 px puts the fill's end at 160. White must appear up to there and nowhere in the
    // strip from 161 to the right end.
    engine.setValue(80); // "Done 80%" fits into 160 px
    QImage image = paintEngine(engine);
    EXPECT_TRUE(containsColor(image, white, QRect(0, 0, 160, 20)));
    EXPECT_FALSE(containsColor(image, white, QRect(161, 0, 39, 20)));

    // 25 % of 160 px: "Done 25%" does not fit, "25%" does.
    engine.setValue(25);
    image = paintEngine(engine, 160);
    QFont font;
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    // The premises of this case: the fill is 40 px wide, and the font must make the short text
    // narrower and the long one wider. With a font that does not, the picture would prove nothing,
    // so the test stops here.
    ASSERT_LT(metrics.horizontalAdvance(QStringLiteral("25%")), 40);
    ASSERT_GT(metrics.horizontalAdvance(QStringLiteral("Done 25%")), 40);
    const QRect ink = inkBounds(image, engine.colorProgress(), QRect(0, 2, 40, 16));
    ASSERT_FALSE(ink.isNull());
    // Drawn glyphs can be a little narrower than their advance, hence the 4 px of slack below and
    // 1 px above. The upper limit also tells the compact text from a longer one cut off at the
    // fill's end.
    EXPECT_GE(ink.width(), metrics.horizontalAdvance(QStringLiteral("25%")) - 4);
    EXPECT_LE(ink.width(), metrics.horizontalAdvance(QStringLiteral("25%")) + 1);

    engine.setValue(3); // 4 px: not even "3%"
    image = paintEngine(engine, 160);
    EXPECT_FALSE(containsColor(image, white));
}

TEST(ProgressEngine, CentredTextWithPoorContrastReadsOnBothParts)
{
    VelProgressBarPrivate engine(nullptr);
    engine.setColorBack(Qt::white);
    engine.setColorBorder(Qt::white);
    // The text colour equals the background, so text drawn in it would vanish on the unfilled
    // half. The engine has to pick another colour there, while white still reads on the dark fill.
    engine.setColorText(Qt::white);
    engine.setColorProgress(QColor(0x20, 0x40, 0x80));
    engine.setTextCenter(true);
    // A row of upright strokes wide enough to lie on both sides of the middle.
    engine.setFormat(QStringLiteral("IIIIIIIIIIIIIIII"));
    engine.setValue(50); // the fill ends at the middle, under the text
    const QImage image = paintEngine(engine, 200, 24);
    // Light over the fill, dark over the background, whatever the font
    // (inside the border, away from the fill's end).
    const QColor fill = engine.colorProgress();
    // The fill ends at 100. This area covers columns 2 to 96 and the next one 103 to 197, so
    // neither touches the columns around the change of colour.
    EXPECT_EQ(textColour(image, QRect(2, 2, 95, 20), fill, {Qt::white, Qt::black}).name().toStdString(),
              "#ffffff");
    EXPECT_EQ(textColour(image, QRect(103, 2, 95, 20), Qt::white, {Qt::black, fill}).name().toStdString(),
              "#000000");
}

TEST(ProgressEngine, BusyBlockWrapsRoundTheRightEnd)
{
    VelProgressBarPrivate engine(nullptr);
    engine.setTextVisible(false);
    // Called by name, so a renamed slot or a changed parameter type still compiles and fails only
    // at run time; the check of busyValue below catches that. From the engine's own thread the
    // call is direct and has taken effect when it returns.
    QMetaObject::invokeMethod(&engine, "setBusyValue", Q_ARG(int, 10));
    EXPECT_EQ(engine.busyValue(), 10);
    QImage image = paintEngine(engine);
    // 30 % of 200 px from position 20.
    EXPECT_EQ(pixelAt(image, 19, 10), engine.colorBack());
    EXPECT_EQ(pixelAt(image, 21, 10), engine.colorProgress());
    EXPECT_EQ(pixelAt(image, 78, 10), engine.colorProgress());
    EXPECT_EQ(pixelAt(image, 81, 10), engine.colorBack());

    // The block starts at 90 % of 200 px, 180, and is 60 px long: 20 px fit before the right end
    // and 40 go on from the left.
    QMetaObject::invokeMethod(&engine, "setBusyValue", Q_ARG(int, 90));
    image = paintEngine(engine);
    // From 180 to the end, and the 40 px left over at the left.
    EXPECT_EQ(pixelAt(image, 190, 10), engine.colorProgress());
    EXPECT_EQ(pixelAt(image, 38, 10), engine.colorProgress());
    EXPECT_EQ(pixelAt(image, 41, 10), engine.colorBack());
    EXPECT_EQ(pixelAt(image, 178, 10), engine.colorBack());
}

TEST(ProgressEngine, BusySweepRunsAndEndsWithMinusOne)
{
    VelProgressBarPrivate engine(nullptr);
    VelProgressBarThread* thread = engine.busyThread();
    BusyRecorder recorder(thread);
    engine.setBusyEnabled(true);
    EXPECT_TRUE(engine.isBusyEnabled());
    // More than 105 positions take in a full round, so the indexes up to 101 read below exist.
    ASSERT_TRUE(recorder.waitForMoreThan(105));
    engine.setBusyEnabled(false);
    ASSERT_TRUE(recorder.waitForEnd());
    // The -1 is emitted from inside the loop, so seeing it does not yet mean that the loop has
    // ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !thread->isWorking(); }, 10000));
    EXPECT_FALSE(engine.isBusyEnabled());

    const std::vector<int> values = recorder.seen();
    EXPECT_EQ(values.front(), 1);
    EXPECT_EQ(values[99], 100);
    EXPECT_EQ(values[100], 0);
    EXPECT_EQ(values[101], 1);
    // The last entry is the closing -1, which is not part of the sweep.
    expectSweep(values, 0, values.size() - 1);
    // The positions reach the bar through the event loop; the last switches busy mode off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.busyValue() == -1; }, 10000));
}

// Busy mode is the loop's: switched off, the engine is busy until its loop
// has ended. The loop is held inside a step here, so that it cannot end.
TEST(ProgressEngine, BusyUntilTheLoopHasEnded)
{
    // Made before the engine and gone after it, whose end joins the loop;
    // the hold goes before it, so that the loop can end.
    std::mutex held;
    std::atomic<bool> in_step{false};
    QObject context;
    VelProgressBarPrivate engine(nullptr);
    VelProgressBarThread* thread = engine.busyThread();
    // Taken before busy mode starts; otherwise the worker could pass through the step unhindered.
    std::unique_lock<std::mutex> hold(held);
    QObject::connect(
        thread, &VelProgressBarThread::valueBusyChanged, &context,
        [&](int value) {
            // The exchange lets only the first arrival at 1 stop here. The worker then blocks on
            // the mutex the test holds, and the flag, set before the lock is tried, tells the test
            // that it is inside the step.
            if (value == 1 && !in_step.exchange(true))
                std::lock_guard<std::mutex> wait_here(held);
        },
        Qt::DirectConnection);
    engine.setBusyEnabled(true);
    EXPECT_TRUE(engine.isBusyEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return in_step.load(); }, 10000));
    engine.setBusyEnabled(false);
    // Switching off is only a request: the state follows the loop, which is still stuck in its
    // step.
    EXPECT_TRUE(engine.isBusyEnabled()) << "the loop has not ended";
    hold.unlock();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.isBusyEnabled(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.busyValue() == -1; }, 10000));
}

TEST(ProgressEngine, PauseHoldsAndResumeStartsAgainAtOne)
{
    VelProgressBarPrivate engine(nullptr);
    VelProgressBarThread* thread = engine.busyThread();
    BusyRecorder recorder(thread);
    engine.setBusyEnabled(true);
    ASSERT_TRUE(recorder.waitForMoreThan(5));
    thread->pause();
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread->isPaused(); }, 10000));
    // Counted only once the thread reports itself paused, so this is also the index of the first
    // position after resuming.
    const size_t held = recorder.seen().size();
    // A paused loop has not ended: it still counts as working, and the engine as busy.
    EXPECT_TRUE(thread->isWorking());
    EXPECT_TRUE(engine.isBusyEnabled());

    thread->resume();
    ASSERT_TRUE(recorder.waitForMoreThan(held + 3));
    const std::vector<int> values = recorder.seen();
    // Resuming starts a new sweep at 1 instead of going on from the position where it paused.
    EXPECT_EQ(values[held], 1);
    expectSweep(values, held, values.size());
    thread->abort();
    ASSERT_TRUE(recorder.waitForEnd());
}

TEST(ProgressEngine, RelaunchWhileWindingDownWins)
{
    VelProgressBarPrivate engine(nullptr);
    VelProgressBarThread* thread = engine.busyThread();
    BusyRecorder recorder(thread);
    engine.setBusyEnabled(true);
    ASSERT_TRUE(recorder.waitForMoreThan(3));
    // Off and on again before the loop noticed: it must keep running.
    engine.setBusyEnabled(false);
    engine.setBusyEnabled(true);
    // Waiting for more than ten further positions puts the last five, checked below, well after
    // the switch. A -1 may or may not have been emitted around the switch itself, so the earlier
    // values are not checked.
    const size_t after = recorder.seen().size();
    ASSERT_TRUE(recorder.waitForMoreThan(after + 10));
    EXPECT_TRUE(thread->isWorking());
    EXPECT_TRUE(engine.isBusyEnabled());
    const std::vector<int> values = recorder.seen();
    // Whatever the moment of the switch, the last values are a running sweep.
    EXPECT_NE(values.back(), -1);
    expectSweep(values, values.size() - 5, values.size());
    engine.setBusyEnabled(false);
    ASSERT_TRUE(recorder.waitForEnd());
}

TEST(ProgressEngine, RelaunchAfterTheLoopEndedStartsItAgain)
{
    VelProgressBarPrivate engine(nullptr);
    VelProgressBarThread* thread = engine.busyThread();
    BusyRecorder recorder(thread);
    EXPECT_TRUE(thread->launch());
    ASSERT_TRUE(recorder.waitForMoreThan(2));
    // The result tells whether this call started the loop; a second launch leaves the running one
    // alone.
    EXPECT_FALSE(thread->launch()); // already running
    thread->abort();
    ASSERT_TRUE(recorder.waitForEnd());
    // Launching before the loop is over could meet the old run winding down, which is another case
    // than the fresh start wanted here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !thread->isWorking(); }, 10000));
    const size_t ended = recorder.seen().size();
    EXPECT_TRUE(thread->launch());
    ASSERT_TRUE(recorder.waitForMoreThan(ended + 2));
    EXPECT_EQ(recorder.seen()[ended], 1);
}

TEST(ProgressEngine, DestroyedWhileBusyJoinsItsThread)
{
    std::unique_ptr<VelProgressBarPrivate> engine = std::make_unique<VelProgressBarPrivate>(nullptr);
    BusyRecorder recorder(engine->busyThread());
    engine->setBusyEnabled(true);
    ASSERT_TRUE(recorder.waitForMoreThan(2));
    VelProgressBarThread* thread = engine->busyThread();
    // Attached before the engine goes, as the signal comes while it is being destroyed. No event
    // loop runs between the reset and the count, so a count of 1 shows that the thread finished
    // within the destructor.
    QSignalSpy finished(thread, &QThread::finished);
    engine.reset(); // must not return before the loop is over
    EXPECT_EQ(finished.count(), 1);
}
