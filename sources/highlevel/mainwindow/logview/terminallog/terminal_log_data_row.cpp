/*
 * Builds log rows and stamps each with the wall-clock time of its construction. A row made with a
 * sample has an empty source, and one made with a source keeps sample -1.
 */
#include "highlevel/mainwindow/logview/terminallog/terminal_log_data_row.h"

#include <QDateTime>

TerminalLogDataRow::TerminalLogDataRow() : m_timestamp(QDateTime::currentMSecsSinceEpoch()) {}

TerminalLogDataRow::TerminalLogDataRow(const QString& text, source_t level, const QString& source)
    : m_text(text), m_source(source), m_level(level), m_timestamp(QDateTime::currentMSecsSinceEpoch())
{}

TerminalLogDataRow::TerminalLogDataRow(const QString& text, source_t level, qint64 sample)
    : m_text(text), m_level(level), m_timestamp(QDateTime::currentMSecsSinceEpoch()), m_sample(sample)
{}

void TerminalLogDataRow::set_timestamp()
{
    m_timestamp = QDateTime::currentMSecsSinceEpoch();
}
