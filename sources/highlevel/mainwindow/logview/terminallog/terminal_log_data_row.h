#pragma once

#include <QMetaType>
#include <QString>

// Level of a script-console row.
enum source_t : int { SRC_DEBUG_MSG = 0, SRC_WARNING_MSG = 1, SRC_CRITICAL_MSG = 2 };

// One row of the script-console log: the shown text, where it came from, its
// level, when it was made and the sample it refers to (-1 for none).
class TerminalLogDataRow
{
public:
    TerminalLogDataRow();
    TerminalLogDataRow(const QString& text, source_t level, const QString& source);
    TerminalLogDataRow(const QString& text, source_t level, qint64 sample);

    const QString& text() const { return m_text; }
    void set_text(const QString& text) { m_text = text; }
    const QString& source() const { return m_source; }
    void set_source(const QString& source) { m_source = source; }
    source_t level() const { return m_level; }
    void set_level(source_t level) { m_level = level; }
    // Milliseconds since the epoch.
    qint64 timestamp() const { return m_timestamp; }
    // Stamps the row with the current time.
    void set_timestamp();
    qint64 sample() const { return m_sample; }
    void set_sample(qint64 sample) { m_sample = sample; }

    // Characters (UTF-16 code units) of the text: the row's width.
    qint64 size() const { return m_text.size(); }

private:
    QString m_text;
    QString m_source;
    source_t m_level = SRC_DEBUG_MSG;
    qint64 m_timestamp;
    qint64 m_sample = -1;
};

Q_DECLARE_METATYPE(TerminalLogDataRow)
Q_DECLARE_METATYPE(source_t)
