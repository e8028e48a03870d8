/*
 * Keeps log rows in chunks behind one mutex and drops the oldest by moving a start index, freeing
 * memory a whole chunk at a time. m_first, m_end and m_cursor count from the start of the first
 * chunk, so removing that chunk shifts all three, while the positions callers pass count from
 * m_first. append() keeps the widest row of the growing chunk and the index of the widest chunk up
 * to date as rows come and go. The mutex is not recursive, so code that already holds it uses the
 * _locked helpers instead of the public methods.
 */
#include "highlevel/mainwindow/logview/terminallog/terminal_log_data_store.h"

#include <QDebug>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <utility>

// A run of rows with its widest row; only the last chunk of a store grows.
struct TerminalLogDataStore::Chunk
{
    qint64 widest_size = 0;
    // -1 while no row has been measured, which tells that state apart from a widest row of length
    // 0.
    qint64 widest_index = -1;
    std::vector<TerminalLogDataRow> rows;

    bool full() const { return qint64(rows.size()) >= chunk_rows; }

    // Ties go to the later row, so the widest row is dropped as late as it can.
    void add(const TerminalLogDataRow& row)
    {
        rows.push_back(row);
        if (row.size() >= widest_size || widest_index < 0) {
            widest_size = row.size();
            widest_index = qint64(rows.size()) - 1;
        }
    }

    // Measures only the rows from index on, because dropped rows before it are still in memory. An
    // index past the last row leaves 0 and -1.
    void rescan_from(qint64 index)
    {
        widest_size = 0;
        widest_index = -1;
        for (qint64 i = index; i < qint64(rows.size()); ++i) {
            if (rows[i].size() >= widest_size || widest_index < 0) {
                widest_size = rows[i].size();
                widest_index = i;
            }
        }
    }
};

TerminalLogDataStore::TerminalLogDataStore(qint64 bound, QObject* parent)
    : QObject(parent), m_bound(std::max<qint64>(bound, 0))
{
    m_chunks.push_back(std::make_unique<Chunk>());
    qDebug() << this << "First data chunk created";
}

// Defined in this file because unique_ptr needs the complete Chunk type to delete the chunks.
TerminalLogDataStore::~TerminalLogDataStore()
{
    qDebug() << this << "Trying to delete LogDataStore...";
    {
        QMutexLocker lock(&m_mutex);
        m_chunks.clear();
    }
    qDebug() << this << "data store deleted!";
}

void TerminalLogDataStore::append(const TerminalLogDataRow& row)
{
    QMutexLocker lock(&m_mutex);
    if (m_chunks.empty() || m_chunks.back()->full()) {
        m_chunks.push_back(std::make_unique<Chunk>());
        qDebug() << this << "New data chunk created (chunk " << m_chunks.size() << ")";
    }
    Chunk& last = *m_chunks.back();
    last.add(row);

    const qint64 last_index = qint64(m_chunks.size()) - 1;
    // The index can be -1 here, after a bound of 0 has emptied the chunk list; the width then
    // counts as 0 and the new chunk takes over.
    const qint64 widest = widest_chunk_valid() ? m_chunks[m_widest_chunk]->widest_size : 0;
    if (widest <= last.widest_size)
        m_widest_chunk = last_index;

    ++m_end;
    if (m_end <= m_bound)
        return;

    // Past the bound: the oldest row is dropped.
    ++m_first;
    // With a bound of 1,000,000, the next row sets m_first to 1. After 50,000 such rows the first
    // chunk holds only dropped rows and is removed, which brings m_first back to 0 and m_end back
    // to 1,000,000.
    if (m_first >= chunk_rows) {
        qDebug() << "REMOVE FIRST CHUNK BECAUSE ALL IS IGNORE";
        remove_first_chunk();
        // The removal has already lowered this index by one, so -1 means the widest chunk was the
        // one removed and the others must be compared.
        if (m_widest_chunk >= 0 && m_widest_chunk < qint64(m_chunks.size()) - 1)
            return;
        if (!m_chunks.empty())
            recompute_widest_chunk();
    } else if (m_widest_chunk == 0 && m_chunks[0]->widest_index < m_first) {
        qDebug() << "UPDATE MAX COLS BECAUSE CURRENT VALUE IS IGNORED" << m_widest_chunk << "::" << m_first
                 << "::" << m_chunks[0]->widest_index;
        // The scan of up to 50,000 rows runs only when the dropped row set the store's width. If
        // that row had index 3, it happens when m_first becomes 4, and the rows from 4 on are
        // measured again.
        m_chunks[0]->rescan_from(m_first);
        recompute_widest_chunk();
    }
}

void TerminalLogDataStore::clear()
{
    QMutexLocker lock(&m_mutex);
    reset_locked();
}

void TerminalLogDataStore::reset_locked()
{
    m_chunks.clear();
    m_first = 0;
    m_end = 0;
    m_widest_chunk = 0;
    m_cursor = 0;
    // One empty chunk keeps widest index 0 valid, so colums() gives 0 for an empty log.
    m_chunks.push_back(std::make_unique<Chunk>());
}

qint64 TerminalLogDataStore::row_count() const
{
    QMutexLocker lock(&m_mutex);
    return m_end - m_first;
}

qint64 TerminalLogDataStore::colums() const
{
    QMutexLocker lock(&m_mutex);
    if (!widest_chunk_valid()) {
        qDebug() << "Error while trying to read max columns !";
        qDebug() << "cur_chunk_cols =" << m_widest_chunk << " , chunks.size() =" << m_chunks.size();
        return 0;
    }
    return m_chunks[m_widest_chunk]->widest_size;
}

TerminalLogDataRow TerminalLogDataStore::row_at(qint64 position) const
{
    QMutexLocker lock(&m_mutex);
    return row_at_locked(position);
}

TerminalLogDataRow TerminalLogDataStore::row_at_locked(qint64 position) const
{
    if (position < 0 || position >= m_end - m_first)
        return TerminalLogDataRow();
    // With m_first at 20, position 49,990 becomes 50,010, which is row 10 of chunk 1.
    const qint64 absolute = position + m_first;
    const qint64 chunk = absolute / chunk_rows;
    const qint64 index = absolute % chunk_rows;
    if (chunk >= qint64(m_chunks.size()) || index >= qint64(m_chunks[chunk]->rows.size()))
        return TerminalLogDataRow();
    return m_chunks[chunk]->rows[index];
}

TerminalLogDataRow TerminalLogDataStore::seek(qint64 position)
{
    QMutexLocker lock(&m_mutex);
    return seek_locked(position);
}

TerminalLogDataRow TerminalLogDataStore::seek_locked(qint64 position)
{
    // The cursor moves even when the position holds no row; the caller then gets a default row.
    m_cursor = position + m_first;
    return row_at_locked(position);
}

TerminalLogDataRow TerminalLogDataStore::read_next()
{
    QMutexLocker lock(&m_mutex);
    const qint64 next = m_cursor + 1;
    // The test counts chunks, not rows, so a step past the newest row inside the last chunk gives
    // a default row instead of going back to the oldest.
    if (next < 0 || next / chunk_rows >= qint64(m_chunks.size())) {
        qDebug() << this << "ERROR: Read Next Iterator overflow!";
        return seek_locked(0);
    }
    m_cursor = next;
    return row_at_locked(m_cursor - m_first);
}

TerminalLogDataRow TerminalLogDataStore::read_prev()
{
    QMutexLocker lock(&m_mutex);
    if (m_cursor < 1) {
        qDebug() << this << "ERROR: Read Prev Iterator underflow!";
        return seek_locked(0);
    }
    --m_cursor;
    return row_at_locked(m_cursor - m_first);
}

bool TerminalLogDataStore::has_next() const
{
    QMutexLocker lock(&m_mutex);
    return m_cursor < m_end - 1;
}

void TerminalLogDataStore::set_bound(qint64 bound)
{
    QMutexLocker lock(&m_mutex);
    bound = std::max<qint64>(bound, 0);
    m_bound = bound;
    if (m_end < bound)
        return;
    // The newest rows remain; rows still held in the first chunk come back
    // when the bound grows.
    m_first = m_end - bound;
    // A much smaller bound can pass several chunks at once, hence the loop. With 120,000 rows and
    // a bound of 30,000, m_first starts at 90,000; one removal leaves it at 40,000 with m_end at
    // 70,000.
    while (m_first >= chunk_rows && !m_chunks.empty())
        remove_first_chunk();
    if (!m_chunks.empty()) {
        m_chunks[0]->rescan_from(m_first);
        recompute_widest_chunk();
    }
}

bool TerminalLogDataStore::save_state(const QString& path)
{
    // The rows are copied out (their texts are shared, not duplicated) so the
    // page is written, and progress reported, without the lock: a listener
    // may read the log while it follows the export.
    std::vector<std::pair<source_t, QString>> rows;
    {
        QMutexLocker lock(&m_mutex);
        rows.reserve(std::size_t(m_end - m_first));
        for (qint64 p = 0; p < m_end - m_first; ++p) {
            const TerminalLogDataRow row = row_at_locked(p);
            rows.emplace_back(row.level(), row.text());
        }
    }

    // A failed export leaves an earlier file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out << "<html>" << Qt::endl
        << "   <head>" << Qt::endl
        << "   <style type=\"text/css\">" << Qt::endl
        << "        div{ font-family: \"Courier\"; font-size: 10pt; }" << Qt::endl
        << "        .debug{ color: #000000; }" << Qt::endl
        << "        .warning{ color: #FF0000; }" << Qt::endl
        << "        .critical{ color: #FF0000; font-weight: bold; }" << Qt::endl
        << "    </style>" << Qt::endl
        << "</head>" << Qt::endl;

    const qint64 count = qint64(rows.size());
    qint8 last_progress = 0;
    for (qint64 p = 0; p < count; ++p) {
        // Rounds down, so with 200 rows the value changes at every second row and the last one
        // reported is 99. An empty log never reaches this division.
        const qint8 progress = qint8(p * 100 / count);
        if (progress != last_progress) {
            last_progress = progress;
            emit progressChanged(progress);
            qDebug() << progress << "%";
        }
        // Stays empty for a level outside the three cases; such a row adds only a line break to
        // the page.
        QLatin1String css_class;
        switch (rows[p].first) {
        case SRC_DEBUG_MSG:
            css_class = QLatin1String("debug");
            break;
        case SRC_WARNING_MSG:
            css_class = QLatin1String("warning");
            break;
        case SRC_CRITICAL_MSG:
            css_class = QLatin1String("critical");
            break;
        }
        // Script output is text: escaped, so it cannot put markup into the page.
        if (css_class.size() > 0)
            out << QString("<div class=\"%1\">%2</div>").arg(css_class, rows[p].second.toHtmlEscaped());
        out << Qt::endl;
    }
    out << "</html>";
    out.flush();
    // commit() puts the finished file in place of the old one. After a stream error it is not
    // called, and QSaveFile discards what was written.
    return out.status() == QTextStream::Ok && file.commit();
}

bool TerminalLogDataStore::widest_chunk_valid() const
{
    return m_widest_chunk >= 0 && m_widest_chunk < qint64(m_chunks.size());
}

// Drops the first chunk with its rows; positions count from the next one.
void TerminalLogDataStore::remove_first_chunk()
{
    m_chunks.erase(m_chunks.begin());
    m_first -= chunk_rows;
    m_end -= chunk_rows;
    // The cursor stays on the same row, or becomes negative if that row went with the chunk;
    // read_next() checks for this.
    m_cursor -= chunk_rows;
    --m_widest_chunk;
}

// Ties go to the later chunk.
void TerminalLogDataStore::recompute_widest_chunk()
{
    // Compares the stored chunk widths without reading rows, so a first chunk that has lost its
    // widest row must be rescanned before this call.
    qint64 widest = 0;
    m_widest_chunk = 0;
    for (qint64 i = 0; i < qint64(m_chunks.size()); ++i) {
        if (m_chunks[i]->widest_size >= widest) {
            widest = m_chunks[i]->widest_size;
            m_widest_chunk = i;
        }
    }
}
