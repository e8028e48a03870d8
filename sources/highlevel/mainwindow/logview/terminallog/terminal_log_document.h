#pragma once

#include "highlevel/mainwindow/logview/terminallog/cursor_pos.h"
#include "highlevel/mainwindow/logview/terminallog/terminal_log_announcer.h"
#include "highlevel/mainwindow/logview/terminallog/terminal_log_data_row.h"
#include "highlevel/mainwindow/logview/terminallog/terminal_log_data_store.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <memory>

// The script-console log of one workspace, between the scripts that print
// and the log view that shows them: turns messages into rows of its store,
// keeps the view's selection and scroll values, raises a caution on warnings
// and errors, and exports the log to HTML. Its own thread runs only while
// rows keep arriving and batches the view's range and scroll notifications
// (at most one every 50 ms); it ends after a time of silence and the next row
// starts it again.
class TerminalLogDocument : public QThread
{
    Q_OBJECT

public:
    explicit TerminalLogDocument(QObject* parent = nullptr);
    // Stops the thread and joins it.
    ~TerminalLogDocument() override;

    qint64 row_count() const { return m_store->row_count(); }
    qint64 column_count() const { return m_store->colums(); }
    bool is_empty() const { return row_count() < 1; }
    TerminalLogDataRow row_at(qint64 position) const { return m_store->row_at(position); }
    TerminalLogDataRow seek(qint64 position) { return m_store->seek(position); }
    TerminalLogDataRow read_next() { return m_store->read_next(); }
    bool has_next() const { return m_store->has_next(); }

    int horizontal_value() const { return m_horizontal_value; }
    int vertical_value() const { return m_vertical_value; }
    void set_follow_newest(bool follow) { m_follow_newest = follow; }
    bool follows_newest() const { return m_follow_newest; }

    // Messages below this row level (0 all, 1 warnings and errors, 2 errors)
    // are dropped from now on; rows already kept stay.
    void set_verbose_level(int level) { m_min_level = level; }
    int verbose_level() const { return m_min_level; }

    // Keeps at most that many rows (the newest).
    void set_max_rows(qint64 rows);
    // The caution raised since the last call, cleared by taking it.
    bool take_caution();
    void clear();
    // Asks for a file and writes the log there as HTML.
    void save_as_html();

    void pause();
    void resume();
    void stop();
    bool is_running() const;
    bool is_paused() const;

    // How long the thread waits without a change before it ends (1 s).
    void set_silence_limit_ms(int ms);
    int silence_limit_ms() const;

    // The view's notifications, passed on to the GUI thread: what a view
    // connects to.
    TerminalLogAnnouncer* announcer() { return m_announcer; }

signals:
    void porgressChanged(qint8 percent);
    void rangeChanged();
    void horizontalRangeChanged();
    void verticalRangeChanged();
    void jumpToBottom();
    void refresh();
    void cautionSource();
    void cautionSource(source_t src);
    void forceShow();

public slots:
    void resetSelection(CursorPos pos);
    void resetSelection();
    void setSelection(CursorPos pos);
    CursorPos getSelectionBegin() const { return m_selection_begin; }
    CursorPos getSelectionEnd() const { return m_selection_end; }
    QString getSelection();
    void setScrollValue(int hValue, int vValue);
    void setHorizontalValue(int value) { m_horizontal_value = value; }
    void setVerticalValue(int value) { m_vertical_value = value; }
    // A script's message; `contexte` names its origin and becomes the row's
    // "[contexte] " prefix.
    void append(QString msg, QString contexte, qlonglong sample, QtMsgType t);
    // A prepared row, one carrying a link source for instance; kept when its
    // level reaches the verbose level.
    void append_row(const TerminalLogDataRow& row);

protected:
    void run() override;

private:
    enum change_t : quint32 { change_horizontal = 1, change_vertical = 2, change_jump = 4 };

    void add_row(const TerminalLogDataRow& row);
    void announce(quint32 changes);

    std::unique_ptr<TerminalLogDataStore> m_store;
    TerminalLogAnnouncer* m_announcer;
    bool m_follow_newest = true;
    int m_horizontal_value = 0;
    int m_vertical_value = 0;
    CursorPos m_selection_begin;
    CursorPos m_selection_end;
    CursorPos m_anchor;
    int m_min_level = SRC_DEBUG_MSG;
    QList<source_t> m_caution_levels{SRC_WARNING_MSG, SRC_CRITICAL_MSG};

    // Guards the caution, the thread state and the pending changes; never
    // held while the store is called.
    mutable QMutex m_mutex;
    // Cuts the worker's pauses short when it is to end.
    QWaitCondition m_wake;
    bool m_caution = false;
    bool m_active = false;
    bool m_paused = false;
    bool m_running = false;
    bool m_sleeping = false;
    quint32 m_changes = 0;
    int m_silence_limit_ms = 1000;
};
