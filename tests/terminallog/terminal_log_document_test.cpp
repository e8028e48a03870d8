/*
 * Drives a log document that is itself a QThread and checks what it announces, what it stores and
 * what it exports. Appending a row sends some notifications at once on the calling thread and
 * leaves the rest to the document's own thread, which batches them and ends after a spell without
 * new rows. A recorder connected directly to the signals notes which thread sent each one, and the
 * fixture shortens the silence limit so that a run ends soon. The usual order is to append, wait
 * for the worker to end, then compare the names recorded. Selection, scroll values and the HTML
 * export are checked on the same document.
 */
#include "highlevel/mainwindow/logview/terminallog/terminal_log_document.h"

#include "common/wait_serving_events.h"
#include "common/wait_until.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

// The document's signals in the order they came, each marked with whether
// the document's own thread sent it (the batched notifications) or the
// caller's (the direct ones).
class SignalRecorder
{
public:
    // Each connection is direct, so the slot runs on the thread that emits. A queued one would run
    // later on the thread the document object lives in, and record() would then take worker
    // signals for the caller's.
    explicit SignalRecorder(TerminalLogDocument& doc) : m_doc(doc)
    {
        track(&TerminalLogDocument::rangeChanged, "rangeChanged");
        track(&TerminalLogDocument::horizontalRangeChanged, "horizontalRangeChanged");
        track(&TerminalLogDocument::verticalRangeChanged, "verticalRangeChanged");
        track(&TerminalLogDocument::jumpToBottom, "jumpToBottom");
        track(&TerminalLogDocument::refresh, "refresh");
        track(&TerminalLogDocument::forceShow, "forceShow");
        // The signal is overloaded, so qOverload picks the form without arguments here. The form
        // with a level is recorded with its number, which keeps the two apart in the expected
        // lists.
        track(qOverload<>(&TerminalLogDocument::cautionSource), "cautionSource");
        QObject::connect(
            &doc, qOverload<source_t>(&TerminalLogDocument::cautionSource), &doc,
            [this](source_t src) { record("cautionSource(" + std::to_string(int(src)) + ")"); },
            Qt::DirectConnection);
        // Starts and ends are counted apart from the named events, so they never turn up in the
        // lists the tests compare.
        QObject::connect(
            &doc, &QThread::started, &doc, [this] { ++started; }, Qt::DirectConnection);
        QObject::connect(
            &doc, &QThread::finished, &doc, [this] { ++finished; }, Qt::DirectConnection);
    }

    std::vector<std::string> from_worker() const { return take(true); }
    std::vector<std::string> from_caller() const { return take(false); }
    // Forgets the named events but leaves the started and finished counters running, so a test can
    // still count runs across resets.
    void reset()
    {
        QMutexLocker lock(&m_mutex);
        m_events.clear();
    }
    // Compares whole names on a copy taken under the lock, so it can be polled while the worker
    // goes on recording.
    bool worker_sent(const std::string& name) const
    {
        for (const std::string& e : from_worker())
            if (e == name)
                return true;
        return false;
    }

    // Atomic because the worker's thread raises them while the test's thread reads them.
    std::atomic<int> started{0};
    std::atomic<int> finished{0};

private:
    template <typename Signal>
    void track(Signal signal, const std::string& name)
    {
        QObject::connect(
            &m_doc, signal, &m_doc, [this, name] { record(name); }, Qt::DirectConnection);
    }
    void record(const std::string& name)
    {
        QMutexLocker lock(&m_mutex);
        // The document is the QThread object, so this comparison holds just for code running
        // inside its own run. The caller's thread gives false.
        m_events.emplace_back(QThread::currentThread() == &m_doc, name);
    }
    std::vector<std::string> take(bool worker) const
    {
        QMutexLocker lock(&m_mutex);
        std::vector<std::string> names;
        for (const auto& e : m_events)
            if (e.first == worker)
                names.push_back(e.second);
        return names;
    }

    TerminalLogDocument& m_doc;
    // Mutable so that the const readers can take the lock too.
    mutable QMutex m_mutex;
    // Both senders share one list in order of arrival; take() filters it and keeps that order.
    std::vector<std::pair<bool, std::string>> m_events;
};

using names = std::vector<std::string>;

class TerminalLogDocumentTest : public ::testing::Test
{
protected:
    // With 20 ms of silence a worker ends almost at once, which keeps the tests that wait for its
    // end short.
    void SetUp() override { doc.set_silence_limit_ms(20); }
    // The worker may still be announcing: it ends before the recorder its
    // signals write into goes away.
    ~TerminalLogDocumentTest() override
    {
        // stop() asks and wait() blocks until the thread has returned. Members are destroyed in
        // reverse order, the recorder before the document, so without this a late signal would
        // write into a destroyed list.
        doc.stop();
        doc.wait();
    }

    // The context "ctx" becomes part of the row, so message("x") yields "[ctx] x", seven columns
    // wide. The tests on widths count on that prefix.
    void message(const QString& msg, QtMsgType type = QtDebugMsg) { doc.append(msg, "ctx", -1, type); }
    // The worker ends by itself once nothing more is to be announced.
    bool worker_ended()
    {
        // QThread drops its finished state when started again, so after a message() that restarted
        // the worker this waits for the new run and not for the one before.
        return test_wait::until([this] { return doc.isFinished(); });
    }

    TerminalLogDocument doc;
    SignalRecorder recorder{doc};
};

// One message type with what appending it should give: the level stored in the row, whether the
// log is forced into view, and whether a caution is raised.
struct AppendCase
{
    QtMsgType type;
    source_t level;
    bool force_show;
    bool caution;
};

} // namespace

TEST_F(TerminalLogDocumentTest, MessageBecomesABracketedRow)
{
    doc.append("frame 3", "SPI", 1234, QtDebugMsg);
    ASSERT_EQ(doc.row_count(), 1);
    EXPECT_EQ(doc.row_at(0).text(), "[SPI] frame 3");
    EXPECT_EQ(doc.row_at(0).sample(), 1234);
    EXPECT_TRUE(doc.row_at(0).source().isEmpty());
    // The width counts the bracketed context as well: "[SPI]" is 5, the space 1 and "frame 3" 7,
    // which makes 13.
    EXPECT_EQ(doc.column_count(), 13);
    EXPECT_FALSE(doc.is_empty());
}

TEST_F(TerminalLogDocumentTest, LevelsCautionsAndForcedShow)
{
    // Five Qt types fall onto three levels: info shares the debug level, and fatal shares the
    // critical one.
    const AppendCase cases[] = {
        {QtDebugMsg, SRC_DEBUG_MSG, false, false},    {QtInfoMsg, SRC_DEBUG_MSG, false, false},
        {QtWarningMsg, SRC_WARNING_MSG, false, true}, {QtCriticalMsg, SRC_CRITICAL_MSG, true, true},
        {QtFatalMsg, SRC_CRITICAL_MSG, true, true},
    };
    qint64 row = 0;
    for (const AppendCase& c : cases) {
        SCOPED_TRACE(int(c.type));
        // A worker from an earlier case may still be sending at this point. That does no harm,
        // since just the caller's events are compared below.
        recorder.reset();
        message("m", c.type);
        EXPECT_EQ(doc.row_at(row++).level(), c.level);
        // Built in the order of sending. A critical message gives forceShow, verticalRangeChanged,
        // both caution forms, then refresh; a debug message gives verticalRangeChanged and refresh
        // alone.
        names expected;
        if (c.force_show)
            expected.push_back("forceShow");
        expected.push_back("verticalRangeChanged");
        if (c.caution) {
            expected.push_back("cautionSource");
            expected.push_back("cautionSource(" + std::to_string(int(c.level)) + ")");
        }
        expected.push_back("refresh");
        EXPECT_EQ(recorder.from_caller(), expected);
        EXPECT_EQ(doc.take_caution(), c.caution);
        // The first call handed the flag over and cleared it, so the next case starts without a
        // caution.
        EXPECT_FALSE(doc.take_caution());
    }
}

TEST_F(TerminalLogDocumentTest, CautionIsTakenOnce)
{
    message("w", QtWarningMsg);
    // A harmless row after the warning must not wipe out the pending caution.
    message("d", QtDebugMsg);
    EXPECT_TRUE(doc.take_caution());
    EXPECT_FALSE(doc.take_caution());
}

TEST_F(TerminalLogDocumentTest, WorkerBatchesTheChangesOfARow)
{
    // Wider than all before, while following: range of the width, then jump.
    message("first row");
    ASSERT_TRUE(worker_ended());
    EXPECT_EQ(recorder.from_worker(), (names{"horizontalRangeChanged", "refresh", "jumpToBottom"}));
    // The jump has moved the scroll value to the row count, here 1.
    EXPECT_EQ(doc.vertical_value(), 1);

    // No wider: only the jump.
    recorder.reset();
    message("x");
    ASSERT_TRUE(worker_ended());
    EXPECT_EQ(recorder.from_worker(), (names{"jumpToBottom"}));

    // Not following: both ranges, no jump, the scroll value left alone.
    recorder.reset();
    // Changed while no worker runs, so the whole next batch is made under the new setting.
    doc.set_follow_newest(false);
    message("y");
    ASSERT_TRUE(worker_ended());
    // "[ctx] y" has 7 columns against the 15 of "[ctx] first row", yet the full range is
    // announced: without following, the width does not decide.
    EXPECT_EQ(recorder.from_worker(), (names{"rangeChanged", "refresh"}));
    // This is still the value from the second row's jump, although there are three rows now.
    EXPECT_EQ(doc.vertical_value(), 2);
}

// The view listens to the announcer, which passes on the worker's batches
// and the caller's own notifications, all on the GUI thread and in the order
// they were sent.
TEST_F(TerminalLogDocumentTest, TheAnnouncerPassesEveryViewNotificationOnOnTheGuiThread)
{
    names announced;
    int off_gui_thread = 0;
    TerminalLogAnnouncer* announcer = doc.announcer();
    // The announcer is also the context object, so the slot runs in the thread the announcer lives
    // in. The thread check would count an announcer that lived anywhere but on the GUI thread.
    const auto watch = [&](void (TerminalLogAnnouncer::*signal)(), const std::string& name) {
        QObject::connect(announcer, signal, announcer, [&, name] {
            announced.push_back(name);
            if (QThread::currentThread() != qApp->thread())
                ++off_gui_thread;
        });
    };
    watch(&TerminalLogAnnouncer::rangeChanged, "rangeChanged");
    watch(&TerminalLogAnnouncer::horizontalRangeChanged, "horizontalRangeChanged");
    watch(&TerminalLogAnnouncer::verticalRangeChanged, "verticalRangeChanged");
    watch(&TerminalLogAnnouncer::jumpToBottom, "jumpToBottom");
    watch(&TerminalLogAnnouncer::refresh, "refresh");
    watch(&TerminalLogAnnouncer::cautionSource, "cautionSource");

    message("a warning", QtWarningMsg);
    const names from_caller = {"verticalRangeChanged", "cautionSource", "refresh"};
    // These have arrived before append() returned, with no event loop in between. The announcer
    // passes on one caution signal, where the document itself sends two forms.
    EXPECT_EQ(announced, from_caller);
    ASSERT_TRUE(worker_ended());
    const names from_worker = {"horizontalRangeChanged", "refresh", "jumpToBottom"};
    EXPECT_EQ(recorder.from_worker(), from_worker);
    names all = from_caller;
    all.insert(all.end(), from_worker.begin(), from_worker.end());
    // The worker's notifications change threads and need the event loop to arrive. Waiting for at
    // least the expected number lets a surplus one show up in the comparison that follows.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return announced.size() >= all.size(); }));
    EXPECT_EQ(announced, all);
    EXPECT_EQ(off_gui_thread, 0);
}

TEST_F(TerminalLogDocumentTest, WorkerEndsAfterSilenceAndRestartsWithTheNextRow)
{
    // A fresh document is asked because the fixture's own has had its limit changed.
    EXPECT_EQ(TerminalLogDocument().silence_limit_ms(), 1000);
    EXPECT_FALSE(doc.is_running());
    message("a");
    // The worker counts as running as soon as append() returns, not just once the thread gets
    // going.
    EXPECT_TRUE(doc.is_running());
    // Counting finished signals tells the first run from the second. By the time the signal is
    // sent, is_running() must already be false.
    ASSERT_TRUE(test_wait::until([this] { return recorder.finished == 1; }));
    EXPECT_FALSE(doc.is_running());
    EXPECT_EQ(recorder.started, 1);

    message("b");
    ASSERT_TRUE(test_wait::until([this] { return recorder.finished == 2; }));
    EXPECT_EQ(recorder.started, 2);
    EXPECT_EQ(recorder.from_worker().back(), "jumpToBottom");
}

// Rows in quick succession around the moment the worker ends: each row's
// jump is announced, whether the running worker takes it or a new run does.
TEST_F(TerminalLogDocumentTest, EveryRowIsAnnouncedAcrossWorkerRuns)
{
    // Without any patience the worker ends as soon as nothing is pending, so the next append often
    // falls right into its ending.
    doc.set_silence_limit_ms(0);
    for (int i = 0; i < 40; ++i) {
        // Cleared before the append; otherwise the jump of the row before would satisfy the wait.
        recorder.reset();
        message("row");
        ASSERT_TRUE(test_wait::until([this] { return recorder.worker_sent("jumpToBottom"); })) << i;
    }
}

// A row that comes while the worker winds down is announced by the next run.
TEST_F(TerminalLogDocumentTest, ChangesPendingAtTheEndOfARunAreKeptForTheNext)
{
    // A minute of silence keeps the worker from ending by itself, so pause() and stop() alone
    // decide what it does.
    doc.set_silence_limit_ms(60000);
    message("a first row");
    ASSERT_TRUE(test_wait::until([this] { return recorder.worker_sent("jumpToBottom"); }));
    // pause() is a request. Waiting for is_paused() makes sure the worker sleeps before the next
    // row is added.
    doc.pause();
    ASSERT_TRUE(test_wait::until([this] { return doc.is_paused(); }));

    // Sleeping: the row does not restart the worker, which is then stopped.
    recorder.reset();
    doc.set_follow_newest(false);
    // Added without following, this row leaves a full range change pending, which stop() must not
    // throw away.
    message("a much wider row than the first");
    doc.stop();
    ASSERT_TRUE(worker_ended());
    EXPECT_TRUE(recorder.from_worker().empty());
    EXPECT_FALSE(doc.is_running());

    doc.set_follow_newest(true);
    doc.set_silence_limit_ms(20);
    message("b");
    ASSERT_TRUE(worker_ended());
    // "[ctx] b" alone would bring just a jump, as it is narrower than the rows before. The
    // rangeChanged and refresh in front of it are those left over from the stopped run.
    EXPECT_EQ(recorder.from_worker(), (names{"rangeChanged", "refresh", "jumpToBottom"}));
}

TEST(TerminalLogDocumentLifetime, DestructorJoinsTheWorker)
{
    std::atomic<int> finished{0};
    {
        auto doc = std::make_unique<TerminalLogDocument>();
        // Direct, so the count rises on the worker's thread before it returns. A queued call would
        // be dropped together with the document it is addressed to.
        QObject::connect(
            doc.get(), &QThread::finished, doc.get(), [&finished] { ++finished; }, Qt::DirectConnection);
        doc->append("m", "c", -1, QtDebugMsg);
        // A paused worker sleeps and cannot notice an end by itself, so the destructor has to wake
        // it before joining.
        doc->pause();
        ASSERT_TRUE(test_wait::until([&doc] { return doc->is_paused(); }));
        doc.reset();
        // The thread has returned before the document is gone.
        EXPECT_EQ(finished, 1);
    }
    {
        // Destroyed right after its worker was started.
        auto doc = std::make_unique<TerminalLogDocument>();
        // The destructor may come before the thread has run any of its body. Qt aborts the program
        // when a QThread is destroyed while still running, so the join must hold here too.
        doc->append("m", "c", -1, QtDebugMsg);
        doc.reset();
    }
}

TEST_F(TerminalLogDocumentTest, SelectionText)
{
    // The texts name their row numbers, counted from 0.
    for (const char* text : {"zero", "one row", "second row", "third", "fourth row"})
        doc.append(text, "c", -1, QtDebugMsg);
    // Rows read "[c] ..." : row 2 "[c] second row", row 3 "[c] third", row 4 "[c] fourth row".
    doc.resetSelection(CursorPos(2, 3));
    // The end column is included: row 2 counts from column 3, the space after "[c]", and row 4
    // gives columns 0 and 1, "[c".
    doc.setSelection(CursorPos(4, 1));
    EXPECT_EQ(doc.getSelectionBegin(), CursorPos(2, 3));
    EXPECT_EQ(doc.getSelectionEnd(), CursorPos(4, 1));
    EXPECT_EQ(doc.getSelection(), " second row\n[c] third\n[c");

    // Selected backwards from the anchor: the same text.
    doc.resetSelection(CursorPos(4, 1));
    doc.setSelection(CursorPos(2, 3));
    EXPECT_EQ(doc.getSelectionBegin(), CursorPos(2, 3));
    EXPECT_EQ(doc.getSelectionEnd(), CursorPos(4, 1));
    EXPECT_EQ(doc.getSelection(), " second row\n[c] third\n[c");

    // One row; columns beyond the text are left out.
    doc.resetSelection(CursorPos(1, 4));
    // In "[c] one row" columns 4 to 6 are "one".
    doc.setSelection(CursorPos(1, 6));
    EXPECT_EQ(doc.getSelection(), "one");
    doc.setSelection(CursorPos(1, 100));
    EXPECT_EQ(doc.getSelection(), "one row");

    // Without an argument the selection shrinks to its anchor (1, 4). As the end is included, that
    // one cell is still selected.
    doc.resetSelection();
    EXPECT_EQ(doc.getSelectionEnd(), CursorPos(1, 4));
    EXPECT_EQ(doc.getSelection(), "o");

    // A row above the first is taken as the very start of the log, and the column 5 is dropped
    // with it.
    doc.setSelection(CursorPos(-3, 5));
    EXPECT_EQ(doc.getSelectionBegin(), CursorPos(0, 0));

    // As an anchor, a negative row means no selection, and both parts become -1 whatever the
    // column was.
    doc.resetSelection(CursorPos(-1, 7));
    EXPECT_EQ(doc.getSelectionBegin(), CursorPos(-1, -1));
    EXPECT_EQ(doc.getSelection(), "");
}

TEST_F(TerminalLogDocumentTest, ClearBoundAndScrollValues)
{
    for (int i = 0; i < 5; ++i)
        message("r");
    recorder.reset();
    // The new bound applies at once to the rows already there: five become two, without waiting
    // for another append.
    doc.set_max_rows(2);
    EXPECT_EQ(doc.row_count(), 2);
    // Just the caller's side is compared, since the worker may still be announcing the five rows.
    EXPECT_EQ(recorder.from_caller(), (names{"verticalRangeChanged"}));

    recorder.reset();
    doc.clear();
    EXPECT_TRUE(doc.is_empty());
    EXPECT_EQ(recorder.from_caller(), (names{"rangeChanged"}));

    // The horizontal value comes first. Values are kept as given, even here where the log has no
    // rows to scroll.
    doc.setScrollValue(3, 4);
    EXPECT_EQ(doc.horizontal_value(), 3);
    EXPECT_EQ(doc.vertical_value(), 4);
    doc.setHorizontalValue(7);
    doc.setVerticalValue(8);
    EXPECT_EQ(doc.horizontal_value(), 7);
    EXPECT_EQ(doc.vertical_value(), 8);
    // Setting a scroll value does not switch following off.
    EXPECT_TRUE(doc.follows_newest());
}

// The export asks for a file; its progress reaches listeners that may read
// the log meanwhile.
TEST_F(TerminalLogDocumentTest, SaveAsHtmlWritesTheChosenFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("log.html");
    // The angle brackets make the export show whether it escapes text for HTML.
    for (int i = 0; i < 10; ++i)
        message(QString("<%1>").arg(i));
    QList<qint64> rows_seen;
    // The slot runs inside the export and calls back into the document, so the export must not
    // hold a lock that row_count() needs.
    QObject::connect(&doc, &TerminalLogDocument::porgressChanged,
                     [this, &rows_seen](qint8) { rows_seen << doc.row_count(); });

    bool answered = false;
    QTimer answer;
    // save_as_html() blocks while its dialog is open, so the answer has to come from a timer
    // served by the dialog's own event loop.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped first, so that a further tick cannot answer the dialog a second time.
        answer.stop();
        answered = true;
        dialog->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    answer.start(10);
    doc.save_as_html();
    EXPECT_TRUE(answered);
    ASSERT_TRUE(QFile::exists(path));
    // Ten rows give nine progress signals.
    EXPECT_EQ(rows_seen.size(), 9);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<div class=\"debug\">[ctx] &lt;9&gt;</div>"));
}
