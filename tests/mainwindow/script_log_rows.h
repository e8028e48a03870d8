#pragma once

// The script log's rows, as the log view of the window shows them.

#include "highlevel/mainwindow/logview/log_view.h"
#include "highlevel/mainwindow/logview/terminal_log.h"
#include "highlevel/mainwindow/logview/terminallog/terminal_log_document.h"
#include "highlevel/mainwindow/mainwindow.h"

#include <QStringList>

namespace window_test {

// Every row's text, or only the rows of one level (SRC_CRITICAL_MSG for the
// errors) when `level` is not -1.
inline QStringList script_log_rows(MainWindow& w, int level = -1)
{
    QStringList rows;
    TerminalLogDocument* log = w.logView().terminal().documents();
    if (log == nullptr)
        return rows;
    for (qint64 row = 0; row < log->row_count(); ++row) {
        if (level == -1 || log->row_at(row).level() == level)
            rows << log->row_at(row).text();
    }
    return rows;
}

} // namespace window_test
