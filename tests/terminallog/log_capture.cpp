/*
 * Gathers Qt's log lines in one list for the whole process, since a message handler is a plain
 * function without an object, and guards it with a mutex because lines may come from several
 * threads.
 */
#include "log_capture.h"

namespace {
QMutex capture_mutex;
QStringList capture_lines;
} // namespace

LogCapture::LogCapture()
{
    // Emptied before the handler goes in, so lines from an earlier capture do not count.
    reset();
    m_previous = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
}

int LogCapture::count(const QString& text) const
{
    QMutexLocker lock(&capture_mutex);
    int n = 0;
    for (const QString& line : capture_lines)
        n += line.contains(text) ? 1 : 0;
    return n;
}

void LogCapture::reset()
{
    QMutexLocker lock(&capture_mutex);
    capture_lines.clear();
}

void LogCapture::handle(QtMsgType, const QMessageLogContext&, const QString& text)
{
    QMutexLocker lock(&capture_mutex);
    capture_lines << text;
}
