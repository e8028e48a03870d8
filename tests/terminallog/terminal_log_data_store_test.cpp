/*
 * Checks a bounded store of log rows: what it keeps, how its cursor moves and what it exports as
 * HTML. Most rows carry their place in the append order as sample number, so a read shows which
 * row it hit, and -1 shows that there was none. Rows are held in chunks, and the bound hides the
 * oldest rows first and frees memory a whole chunk at a time. Steps that the results alone do not
 * show, such as a new chunk or a cursor underflow, are counted by their log lines through
 * LogCapture, which therefore depend on the exact wording.
 */
#include "highlevel/mainwindow/logview/terminallog/terminal_log_data_store.h"

#include "common/log_capture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace {

// The bound test below writes its sample numbers out for a chunk of 50000 rows, so another chunk
// size means new numbers there.
constexpr qint64 chunk = TerminalLogDataStore::chunk_rows;

// Rows told apart by their sample number; one shared text keeps a million
// of them small.
void append_numbered(TerminalLogDataStore& store, qint64 from, qint64 to, const QString& text = "x")
{
    // The end is exclusive: from 0 to 3 appends the samples 0, 1 and 2.
    for (qint64 i = from; i < to; ++i)
        store.append(TerminalLogDataRow(text, SRC_DEBUG_MSG, i));
}

void append_text(TerminalLogDataStore& store, const QString& text)
{
    // The QString as third argument picks the constructor with a source, so these rows have the
    // sample -1 and are told apart by width.
    store.append(TerminalLogDataRow(text, SRC_DEBUG_MSG, QString()));
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Compared byte for byte with the exported file, so spaces and line breaks count as much as the
// words.
const QByteArray export_head = "<html>\n"
                               "   <head>\n"
                               "   <style type=\"text/css\">\n"
                               "        div{ font-family: \"Courier\"; font-size: 10pt; }\n"
                               "        .debug{ color: #000000; }\n"
                               "        .warning{ color: #FF0000; }\n"
                               "        .critical{ color: #FF0000; font-weight: bold; }\n"
                               "    </style>\n"
                               "</head>\n";

} // namespace

TEST(TerminalLogDataRow, DefaultsAndConstructors)
{
    const TerminalLogDataRow empty;
    EXPECT_TRUE(empty.text().isEmpty());
    EXPECT_TRUE(empty.source().isEmpty());
    EXPECT_EQ(empty.level(), SRC_DEBUG_MSG);
    // The tests below rely on this value: a read that finds no row hands back a default row, known
    // by its sample -1.
    EXPECT_EQ(empty.sample(), -1);
    EXPECT_GT(empty.timestamp(), 0);

    const TerminalLogDataRow sourced("abc", SRC_WARNING_MSG, QString("SPI"));
    EXPECT_EQ(sourced.source(), "SPI");
    EXPECT_EQ(sourced.sample(), -1);
    EXPECT_EQ(sourced.size(), 3);

    const TerminalLogDataRow sampled("abcd", SRC_CRITICAL_MSG, qint64(17));
    EXPECT_TRUE(sampled.source().isEmpty());
    EXPECT_EQ(sampled.sample(), 17);
    EXPECT_EQ(sampled.level(), SRC_CRITICAL_MSG);
}

TEST(TerminalLogDataStore, NewStoreIsEmpty)
{
    TerminalLogDataStore store(10);
    EXPECT_EQ(store.row_count(), 0);
    EXPECT_EQ(store.colums(), 0);
    EXPECT_FALSE(store.has_next());
    EXPECT_EQ(store.row_at(0).sample(), -1);
    EXPECT_TRUE(store.row_at(0).text().isEmpty());
}

TEST(TerminalLogDataStore, SecondChunkOpensAtRow50001)
{
    LogCapture log;
    TerminalLogDataStore store(1000000);
    append_numbered(store, 0, chunk);
    // A chunk that is exactly full does not open the next one; the row after it does.
    EXPECT_EQ(log.count("New data chunk created"), 0);
    append_numbered(store, chunk, chunk + 1);
    EXPECT_EQ(log.count("New data chunk created"), 1);
    EXPECT_EQ(store.row_count(), chunk + 1);
    EXPECT_EQ(store.row_at(chunk - 1).sample(), chunk - 1);
    EXPECT_EQ(store.row_at(chunk).sample(), chunk);
    EXPECT_EQ(store.row_at(chunk + 1).sample(), -1);
}

// The bound keeps the newest million rows; the first chunk goes once all its
// rows are dropped.
TEST(TerminalLogDataStore, BoundDropsOldestRowsAndThenTheFirstChunk)
{
    LogCapture log;
    TerminalLogDataStore store(1000000);
    // Samples 0 to 1000000 are 1000001 rows, one over the bound, so just sample 0 is dropped. The
    // first chunk still holds 49999 rows in use and has to stay.
    append_numbered(store, 0, 1000001);
    EXPECT_EQ(store.row_count(), 1000000);
    EXPECT_EQ(store.row_at(0).sample(), 1);
    EXPECT_EQ(store.row_at(999999).sample(), 1000000);
    EXPECT_EQ(log.count("REMOVE FIRST CHUNK"), 0);
    // A dropped row is no longer read: one step back from the oldest row.
    store.seek(0);
    log.reset();
    // The cursor steps onto the place of the dropped row, which is still inside the first chunk: a
    // default row comes back, and no underflow is logged.
    EXPECT_EQ(store.read_prev().sample(), -1);
    EXPECT_EQ(log.count("underflow"), 0);

    // Another 49999 rows bring the total to 1050000. That is 50000 over the bound, the whole first
    // chunk, so it goes and sample 50000 becomes the oldest row.
    append_numbered(store, 1000001, 1050000);
    EXPECT_EQ(log.count("REMOVE FIRST CHUNK"), 1);
    EXPECT_EQ(store.row_count(), 1000000);
    EXPECT_EQ(store.row_at(0).sample(), 50000);
    EXPECT_EQ(store.row_at(999999).sample(), 1049999);
    // The oldest row now opens the first chunk: nothing lies before it.
    store.seek(0);
    EXPECT_EQ(store.read_prev().sample(), 50000);
    EXPECT_EQ(log.count("underflow"), 1);
}

TEST(TerminalLogDataStore, WidestRowCountsUntilDropped)
{
    TerminalLogDataStore store(3);
    append_text(store, QString(40, 'w'));
    append_text(store, QString(10, 'a'));
    append_text(store, QString(20, 'b'));
    EXPECT_EQ(store.colums(), 40);
    append_text(store, QString(5, 'c'));
    // The fourth row pushes out the one of width 40, which leaves 10, 20 and 5. The next pushes
    // out the 10 and changes nothing; the one after that pushes out the 20 and leaves three rows
    // of 5.
    EXPECT_EQ(store.colums(), 20);
    append_text(store, QString(5, 'd'));
    EXPECT_EQ(store.colums(), 20);
    append_text(store, QString(5, 'e'));
    EXPECT_EQ(store.colums(), 5);
}

TEST(TerminalLogDataStore, EqualWidthsTieToTheLaterRow)
{
    LogCapture log;
    TerminalLogDataStore store(2);
    append_text(store, QString(30, 'a'));
    append_text(store, QString(30, 'b'));
    append_text(store, QString(5, 'c'));
    // The earlier row of the tie was dropped; the widest is still the later one.
    EXPECT_EQ(store.colums(), 30);
    // Had the tie gone to the earlier row, dropping it would have forced a new search for the
    // widest. The search runs once, when the later row of 30 is dropped as well.
    EXPECT_EQ(log.count("UPDATE MAX COLS"), 0);
    append_text(store, QString(5, 'd'));
    EXPECT_EQ(store.colums(), 5);
    EXPECT_EQ(log.count("UPDATE MAX COLS"), 1);
}

TEST(TerminalLogDataStore, WidestRowOfTheFirstChunkGivesWayToLaterChunks)
{
    TerminalLogDataStore store(chunk + 1);
    append_text(store, QString(40, 'w'));
    append_numbered(store, 1, chunk + 1, "yy");
    EXPECT_EQ(store.colums(), 40);
    // The store was exactly full, with one row in the second chunk. This row joins it there and
    // pushes the wide one out of the first chunk, whose widest is now 2, so the answer 3 has to
    // come from comparing the chunks.
    append_numbered(store, chunk + 1, chunk + 2, "yyy");
    EXPECT_EQ(store.colums(), 3);
}

TEST(TerminalLogDataStore, CursorReadsForwardAndBack)
{
    TerminalLogDataStore store(100);
    append_numbered(store, 0, 3);
    EXPECT_EQ(store.seek(1).sample(), 1);
    EXPECT_TRUE(store.has_next());
    EXPECT_EQ(store.read_next().sample(), 2);
    EXPECT_FALSE(store.has_next());
    // Past the newest row of a chunk that is not full: a default row.
    EXPECT_EQ(store.read_next().sample(), -1);
    // The step past the end did move the cursor, so one step back lands on the newest row and not
    // on the one before it.
    EXPECT_EQ(store.read_prev().sample(), 2);
    EXPECT_EQ(store.read_prev().sample(), 1);
    EXPECT_EQ(store.read_prev().sample(), 0);

    LogCapture log;
    // At the oldest row the cursor stays where it is and repeats that row with a logged error; the
    // read after it gives sample 1, which shows that it did not move.
    EXPECT_EQ(store.read_prev().sample(), 0);
    EXPECT_EQ(log.count("ERROR: Read Prev Iterator underflow!"), 1);
    EXPECT_EQ(store.read_next().sample(), 1);
}

TEST(TerminalLogDataStore, CursorOverflowAtTheEndOfAFullChunkReturnsToTheOldestRow)
{
    TerminalLogDataStore store(1000000);
    append_numbered(store, 0, chunk);
    EXPECT_EQ(store.seek(chunk - 1).sample(), chunk - 1);
    LogCapture log;
    // Unlike in a chunk with room left, there is no place behind the last row to step onto, so the
    // cursor restarts at the oldest row and goes on from there.
    EXPECT_EQ(store.read_next().sample(), 0);
    EXPECT_EQ(log.count("ERROR: Read Next Iterator overflow!"), 1);
    EXPECT_EQ(store.read_next().sample(), 1);
}

TEST(TerminalLogDataStore, BoundChangeKeepsTheNewestRows)
{
    TerminalLogDataStore store(100);
    append_numbered(store, 0, 10);
    // Ten rows cut to four leave the samples 6 to 9.
    store.set_bound(4);
    EXPECT_EQ(store.row_count(), 4);
    EXPECT_EQ(store.row_at(0).sample(), 6);
    // Rows still held in the first chunk come back when the bound grows.
    store.set_bound(8);
    EXPECT_EQ(store.row_count(), 8);
    EXPECT_EQ(store.row_at(0).sample(), 2);
    // A bound beyond the ten rows appended brings no more of them back: the count stays at 8, and
    // the two rows appended next make it 10.
    store.set_bound(50);
    EXPECT_EQ(store.row_count(), 8);
    append_numbered(store, 10, 12);
    EXPECT_EQ(store.row_count(), 10);
}

TEST(TerminalLogDataStore, BoundChangeDropsWholeChunks)
{
    LogCapture log;
    TerminalLogDataStore store(1000000);
    append_text(store, QString(40, 'w'));
    // Makes 2 * chunk + 20 rows with the wide one, so 20 lie in a third chunk. A bound of 10 keeps
    // the last ten of those and drops two full chunks at once, the wide row with them.
    append_numbered(store, 1, 2 * chunk + 20);
    EXPECT_EQ(store.colums(), 40);
    store.set_bound(10);
    EXPECT_EQ(store.row_count(), 10);
    EXPECT_EQ(store.row_at(0).sample(), 2 * chunk + 10);
    EXPECT_EQ(store.colums(), 1);
    append_numbered(store, 2 * chunk + 20, 2 * chunk + 21);
    EXPECT_EQ(store.row_count(), 10);
    EXPECT_EQ(store.row_at(9).sample(), 2 * chunk + 20);
}

TEST(TerminalLogDataStore, ClearReturnsToTheInitialState)
{
    TerminalLogDataStore store(5);
    // Eight rows in a store of five, and a moved cursor, so that clear() has dropped rows, a width
    // of 6 and a cursor position to forget.
    append_numbered(store, 0, 8, "abcdef");
    store.seek(2);
    store.clear();
    EXPECT_EQ(store.row_count(), 0);
    EXPECT_EQ(store.colums(), 0);
    EXPECT_FALSE(store.has_next());
    append_numbered(store, 100, 101, "ab");
    EXPECT_EQ(store.row_at(0).sample(), 100);
    EXPECT_EQ(store.colums(), 2);
}

TEST(TerminalLogDataStore, ExportOfAnEmptyStoreIsTheHeadAndTheEnd)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TerminalLogDataStore store(10);
    const QString path = dir.filePath("empty.html");
    ASSERT_TRUE(store.save_state(path));
    EXPECT_EQ(read_file(path), export_head + "</html>");
}

TEST(TerminalLogDataStore, ExportWritesOneEscapedDivPerRow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("log.html");
    {
        // An earlier, longer file is replaced whole.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(4096, 'z'));
    }
    TerminalLogDataStore store(10);
    store.append(TerminalLogDataRow("plain", SRC_DEBUG_MSG, qint64(-1)));
    store.append(TerminalLogDataRow("<b>bold</b> & \"q\"", SRC_WARNING_MSG, qint64(-1)));
    store.append(TerminalLogDataRow("</div><script>x()</script>", SRC_CRITICAL_MSG, qint64(-1)));
    // A level outside the three known ones leaves just its line break in the export; the text of
    // the row does not appear.
    store.append(TerminalLogDataRow("odd level", static_cast<source_t>(7), qint64(-1)));
    ASSERT_TRUE(store.save_state(path));
    EXPECT_EQ(QString(read_file(path)), export_head +
                                            "<div class=\"debug\">plain</div>\n"
                                            "<div class=\"warning\">&lt;b&gt;bold&lt;/b&gt; &amp; "
                                            "&quot;q&quot;</div>\n"
                                            "<div class=\"critical\">&lt;/div&gt;&lt;script&gt;x()&lt;/"
                                            "script&gt;</div>\n"
                                            "\n"
                                            "</html>");
}

TEST(TerminalLogDataStore, ExportReportsEachNewProgressValue)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TerminalLogDataStore store(10);
    append_numbered(store, 0, 4);
    QList<int> progress;
    QObject::connect(&store, &TerminalLogDataStore::progressChanged,
                     [&progress](qint8 percent) { progress << percent; });
    ASSERT_TRUE(store.save_state(dir.filePath("p.html")));
    // Four rows make steps of 25; neither 0 nor 100 is announced.
    EXPECT_EQ(progress, (QList<int>{25, 50, 75}));
}

TEST(TerminalLogDataStore, ExportToAnUnwritablePlaceFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TerminalLogDataStore store(10);
    append_numbered(store, 0, 2);
    const QString path = dir.filePath("missing/folder/log.html");
    // The export does not create missing folders.
    EXPECT_FALSE(store.save_state(path));
    EXPECT_FALSE(QFile::exists(path));
}

// A listener that reads the log while following the export's progress (as
// the log view does) must not wait on the store's own lock.
TEST(TerminalLogDataStore, ProgressListenerMayReadTheStore)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TerminalLogDataStore store(1000);
    append_numbered(store, 0, 200);
    qint64 seen_rows = 0;
    // The direct connection runs the listener on the exporting thread, in the middle of
    // save_state(). A queued one would wait for an event loop that this test does not run, and
    // would prove nothing about the lock.
    QObject::connect(
        &store, &TerminalLogDataStore::progressChanged, &store,
        [&store, &seen_rows](qint8) {
            seen_rows = store.row_count();
            store.row_at(0);
        },
        Qt::DirectConnection);

    // Run on a thread of its own, so the test can give up waiting after a time limit; the future
    // carries the result of save_state() back.
    std::packaged_task<bool()> task([&store, &dir] { return store.save_state(dir.filePath("l.html")); });
    auto done = task.get_future();
    std::thread exporter(std::move(task));
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        // A lock held around the signal never comes back: end the program
        // with a message rather than hang the suite.
        std::fprintf(stderr, "export deadlocked in its progress listener\n");
        std::abort();
    }
    // Joined before seen_rows is read, as the exporting thread writes it without a lock.
    exporter.join();
    EXPECT_TRUE(done.get());
    EXPECT_EQ(seen_rows, 200);
}
