#pragma once

#include "highlevel/mainwindow/logview/terminallog/terminal_log_data_row.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

// The rows of a script-console log: chunks of at most 50,000 rows, oldest
// first, holding at most `bound` rows (the oldest are dropped, and their
// memory is given back a whole chunk at a time). Keeps the width of the widest
// row per chunk and for the store, so the scroll range costs no search, and a
// read cursor for painting. Every operation takes the store's mutex.
class TerminalLogDataStore : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 chunk_rows = 50000;

    explicit TerminalLogDataStore(qint64 bound, QObject* parent = nullptr);
    ~TerminalLogDataStore() override;

    void append(const TerminalLogDataRow& row);
    // Back to one empty chunk, no row.
    void clear();
    qint64 row_count() const;
    // The width of the widest row kept.
    qint64 colums() const;

    // Position 0 is the oldest row kept; a position holding no row gives a
    // default row.
    TerminalLogDataRow row_at(qint64 position) const;
    // Moves the read cursor to the position and returns its row.
    TerminalLogDataRow seek(qint64 position);
    // Moves the cursor one row on; past the last chunk it goes back to the
    // oldest row.
    TerminalLogDataRow read_next();
    // Moves the cursor one row back; before the first row it goes back to the
    // oldest row.
    TerminalLogDataRow read_prev();
    // True while the cursor is before the newest row.
    bool has_next() const;

    // Keeps at most `bound` rows from now on (the newest ones).
    void set_bound(qint64 bound);

    // Writes the kept rows as an HTML page; false when the file cannot be
    // written (an earlier file there stays as it was).
    bool save_state(const QString& path);

signals:
    void progressChanged(qint8 percent);

private:
    struct Chunk;

    void reset_locked();
    TerminalLogDataRow row_at_locked(qint64 position) const;
    TerminalLogDataRow seek_locked(qint64 position);
    bool widest_chunk_valid() const;
    void remove_first_chunk();
    void recompute_widest_chunk();

    mutable QMutex m_mutex;
    qint64 m_bound;
    // Position, inside the first chunk, of the oldest row kept.
    qint64 m_first = 0;
    // One past the newest row, counted from the start of the first chunk.
    qint64 m_end = 0;
    qint64 m_widest_chunk = 0;
    // The read cursor, counted like m_end.
    qint64 m_cursor = 0;
    std::vector<std::unique_ptr<Chunk>> m_chunks;
};
