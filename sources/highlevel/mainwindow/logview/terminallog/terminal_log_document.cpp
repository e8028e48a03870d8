/*
 * Holds a script log's rows, selection and scroll values, and runs a worker thread that announces
 * changes in batches. A new row goes into the store, leaves bits in m_changes and starts the
 * worker if none is running. The worker takes the bits at each poll and emits the matching
 * signals, which the announcer passes on, and it ends after a long enough silence. m_mutex guards
 * the flags and change bits shared with the worker; the selection and scroll values are used
 * without it.
 */
#include "highlevel/mainwindow/logview/terminallog/terminal_log_document.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMutexLocker>

#include <algorithm>
#include <climits>
#include <utility>

namespace {
// The wait in each round of run(); changes made meanwhile collect in m_changes and are announced
// together.
constexpr unsigned long terminal_log_poll_ms = 50;
constexpr unsigned long terminal_log_pause_ms = 100;
} // namespace

TerminalLogDocument::TerminalLogDocument(QObject* parent)
    : QThread(parent), m_announcer(new TerminalLogAnnouncer(this))
{
    // Queued connections copy their arguments through the meta-type system, so these types are
    // registered before one has to carry them.
    qRegisterMetaType<TerminalLogDataRow>("TerminalLogDataRow");
    qRegisterMetaType<source_t>("source_t");
    qRegisterMetaType<CursorPos>("CursorPos");
    // Script threads post their messages through queued connections.
    qRegisterMetaType<QtMsgType>("QtMsgType");
    // The store gets no parent, so the unique_ptr is its only owner. At this bound it holds at
    // most 21 chunks, since the first one may be partly dropped.
    m_store = std::make_unique<TerminalLogDataStore>(1000000);
    connect(m_store.get(), &TerminalLogDataStore::progressChanged, this,
            &TerminalLogDocument::porgressChanged);
    // Queued when the thread sends them, direct from the GUI thread.
    connect(this, &TerminalLogDocument::rangeChanged, m_announcer, &TerminalLogAnnouncer::rangeChanged);
    connect(this, &TerminalLogDocument::horizontalRangeChanged, m_announcer,
            &TerminalLogAnnouncer::horizontalRangeChanged);
    connect(this, &TerminalLogDocument::verticalRangeChanged, m_announcer,
            &TerminalLogAnnouncer::verticalRangeChanged);
    connect(this, &TerminalLogDocument::jumpToBottom, m_announcer, &TerminalLogAnnouncer::jumpToBottom);
    connect(this, &TerminalLogDocument::refresh, m_announcer, &TerminalLogAnnouncer::refresh);
    connect(this, qOverload<>(&TerminalLogDocument::cautionSource), m_announcer,
            &TerminalLogAnnouncer::cautionSource);
}

TerminalLogDocument::~TerminalLogDocument()
{
    // A QThread must not be destroyed while its thread runs, so the worker is told to end and
    // waited for before the members go.
    stop();
    wait();
}

void TerminalLogDocument::set_max_rows(qint64 rows)
{
    m_store->set_bound(rows);
    emit verticalRangeChanged();
}

bool TerminalLogDocument::take_caution()
{
    QMutexLocker lock(&m_mutex);
    // Reading and clearing under one lock reports each caution once and cannot lose one set in
    // between.
    return std::exchange(m_caution, false);
}

void TerminalLogDocument::clear()
{
    m_store->clear();
    emit rangeChanged();
}

void TerminalLogDocument::save_as_html()
{
    const QString path = QFileDialog::getSaveFileName(nullptr, tr("Save current log"), QString(), "(*.html)");
    if (path.isEmpty())
        return;
    if (!m_store->save_state(path))
        qWarning() << "Could not write the script log to" << path;
}

void TerminalLogDocument::pause()
{
    QMutexLocker lock(&m_mutex);
    // Rows are still stored during a pause and their change bits pile up until resume(). The flag
    // lasts only as long as the current run: stop(), an end by silence and the start of a new
    // worker all clear it.
    m_paused = true;
}

void TerminalLogDocument::resume()
{
    QMutexLocker lock(&m_mutex);
    m_paused = false;
    m_wake.wakeAll();
}

void TerminalLogDocument::stop()
{
    QMutexLocker lock(&m_mutex);
    m_active = false;
    m_paused = false;
    // The worker ends at once rather than after its pause (a closing
    // workspace's GUI thread waits for it).
    m_wake.wakeAll();
}

bool TerminalLogDocument::is_running() const
{
    QMutexLocker lock(&m_mutex);
    return m_running;
}

bool TerminalLogDocument::is_paused() const
{
    QMutexLocker lock(&m_mutex);
    // Tests m_sleeping rather than m_paused, so it becomes true only once the worker has really
    // entered its pause.
    return m_running && m_sleeping;
}

void TerminalLogDocument::set_silence_limit_ms(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_silence_limit_ms = std::max(ms, 0);
}

int TerminalLogDocument::silence_limit_ms() const
{
    QMutexLocker lock(&m_mutex);
    return m_silence_limit_ms;
}

void TerminalLogDocument::resetSelection(CursorPos pos)
{
    if (pos.row < 0)
        pos = CursorPos(-1, -1);
    m_anchor = m_selection_begin = m_selection_end = pos;
}

void TerminalLogDocument::resetSelection()
{
    // Both ends are inclusive, so this leaves the single cell at the anchor.
    m_selection_begin = m_selection_end = m_anchor;
}

void TerminalLogDocument::setSelection(CursorPos pos)
{
    if (pos.row < 0)
        pos = CursorPos(0, 0);
    // Keeps begin at or before end whichever way the mouse is dragged. With the anchor at (4, 2),
    // a drag up to (2, 7) gives begin (2, 7) and end (4, 2).
    if (pos > m_anchor) {
        m_selection_begin = m_anchor;
        m_selection_end = pos;
    } else {
        m_selection_begin = pos;
        m_selection_end = m_anchor;
    }
}

QString TerminalLogDocument::getSelection()
{
    if (m_anchor.row == -1 || m_anchor.column == -1)
        return QString();
    // A selection from (1, 3) to (3, 4) gives row 1 from column 3 on, all of row 2, and the first
    // five characters of row 3, joined by line breaks.
    const CursorPos begin = m_selection_begin;
    const CursorPos end = m_selection_end;
    const int begin_column = std::max(begin.column, 0);
    QString text;
    for (int r = begin.row; r <= end.row; ++r) {
        // seek() moves the store's shared read cursor, so a later series of read_next() calls
        // needs its own seek first.
        const QString row = m_store->seek(r).text();
        if (begin.row == end.row) {
            // Without this test an end column of -2 would give a length of -1, which mid() takes
            // as the whole rest of the row.
            if (end.column >= begin_column)
                text += row.mid(begin_column, end.column - begin_column + 1);
        } else if (r == begin.row) {
            text += row.mid(begin_column) + "\n";
        } else if (r < end.row) {
            text += row + "\n";
        } else {
            // left() returns the whole text for a negative count, hence the lower limit of 0.
            text += row.left(std::max(end.column + 1, 0));
        }
    }
    return text;
}

void TerminalLogDocument::setScrollValue(int hValue, int vValue)
{
    m_horizontal_value = hValue;
    m_vertical_value = vValue;
}

void TerminalLogDocument::append(QString msg, QString contexte, qlonglong sample, QtMsgType t)
{
    source_t level = SRC_DEBUG_MSG;
    switch (t) {
    case QtWarningMsg:
        level = SRC_WARNING_MSG;
        break;
    case QtCriticalMsg:
    case QtFatalMsg:
        level = SRC_CRITICAL_MSG;
        // Sent before the level filter below, so it goes out even for a message that is not
        // stored.
        emit forceShow();
        break;
    default:
        break;
    }
    const TerminalLogDataRow row("[" + contexte + "] " + msg, level, sample);
    // The levels are ordered by number, so a minimum of SRC_WARNING_MSG (1) drops debug rows (0)
    // and keeps warnings and critical rows.
    if (m_min_level <= row.level())
        add_row(row);
}

void TerminalLogDocument::append_row(const TerminalLogDataRow& row)
{
    if (m_min_level <= row.level())
        add_row(row);
}

void TerminalLogDocument::add_row(const TerminalLogDataRow& row)
{
    // Has to be read before the append, which may change it.
    const qint64 widest_before = m_store->colums();
    m_store->append(row);
    emit verticalRangeChanged();
    // Also true when the width shrinks, as it does when the append drops the only widest row.
    const bool wider = m_store->colums() != widest_before;
    if (m_follow_newest)
        m_vertical_value = int(std::min<qint64>(m_store->row_count(), INT_MAX));

    const bool caution = m_caution_levels.contains(row.level());
    bool start_thread = false;
    {
        // The lock ends before the signals below are sent, because a directly connected slot may
        // call take_caution() or is_running(), which take the same mutex.
        QMutexLocker lock(&m_mutex);
        if (wider)
            m_changes |= change_horizontal;
        // While following the newest row only a jump is recorded, with the horizontal bit added if
        // the width changed; otherwise both ranges are marked.
        m_changes |= m_follow_newest ? quint32(change_jump) : quint32(change_horizontal | change_vertical);
        if (caution)
            m_caution = true;
        // The starter marks the thread as running, so a second row does not
        // start it again and a stop() right after the start is not undone by
        // the thread.
        if (!m_running && !m_sleeping) {
            m_running = m_active = true;
            m_paused = false;
            start_thread = true;
        }
    }
    if (caution) {
        emit cautionSource();
        emit cautionSource(row.level());
    }
    if (start_thread) {
        // A run that has just decided to end may still be returning.
        wait();
        start();
    }
    emit refresh();
}

void TerminalLogDocument::run()
{
    QElapsedTimer quiet;
    quiet.start();
    for (;;) {
        quint32 changes = 0;
        {
            QMutexLocker lock(&m_mutex);
            // Waiting releases the mutex, so rows can still be added. The loop tests the flags
            // again after each timeout or wake-up, and stop() clears both, which lets the worker
            // leave at once.
            while (m_active && m_paused) {
                m_sleeping = true;
                m_wake.wait(&m_mutex, terminal_log_pause_ms);
            }
            m_sleeping = false;
            if (m_active) {
                m_wake.wait(&m_mutex, terminal_log_poll_ms);
            }
            if (!m_active) {
                // Changes not yet announced stay for the next run.
                m_running = false;
                return;
            }
            // Takes the bits and clears them in one step under the lock, so a row added during the
            // announcement sets new bits for the next round.
            changes = std::exchange(m_changes, 0u);
            // Ending is decided under the same lock as a row's start check:
            // a row arriving now either is seen here or starts a new run.
            if (changes == 0 && quiet.elapsed() > m_silence_limit_ms) {
                m_active = m_paused = m_running = m_sleeping = false;
                return;
            }
        }
        // Runs without the mutex, and only announced changes restart the silence clock; time spent
        // paused counts as silence.
        if (changes != 0) {
            announce(changes);
            quiet.restart();
        }
    }
}

void TerminalLogDocument::announce(quint32 changes)
{
    // The jump bit is masked out and handled separately, so a round with only a jump falls to the
    // default case.
    switch (changes & (change_horizontal | change_vertical)) {
    case change_horizontal:
        emit horizontalRangeChanged();
        emit refresh();
        break;
    case change_vertical:
        emit verticalRangeChanged();
        emit refresh();
        break;
    case change_horizontal | change_vertical:
        emit rangeChanged();
        emit refresh();
        break;
    default:
        break;
    }
    // Sent last so that range changes of the same round reach the announcer before the jump that
    // depends on them.
    if (changes & change_jump)
        emit jumpToBottom();
}
