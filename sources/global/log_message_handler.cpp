#include "global/log_message_handler.h"

#include "global/owner_only_files.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <mutex>

namespace {

// The log file, held open between messages. Never destroyed: messages may
// still come while static objects go away.
class LogSink
{
public:
    static LogSink& instance()
    {
        static auto* sink = new LogSink;
        return *sink;
    }

    void setPath(const QString& path)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (file_.isOpen())
            file_.close();
        path_ = path;
        run_start_ = -1;
        rolls_ = false;
    }

    void setSizeCap(qint64 max_bytes)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cap_ = max_bytes;
    }

    QString path() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return path_;
    }

    // One line, whole: lines of different threads never interleave. The
    // line that takes the file past the cap is its last one: the file is
    // rolled over, and the next line starts a new one.
    void write(const QByteArray& line)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!file_.isOpen()) {
            if (path_.isEmpty() || !owner_only::openForAppend(file_, path_))
                return; // nowhere to go: dropped without a report
            size_ = file_.size();
            if (run_start_ < 0)
                run_start_ = size_;
        }
        const bool written = file_.write(line) == line.size() && file_.flush();
        if (!written) {
            file_.close(); // tried again with the next line
            return;
        }
        size_ += line.size();
        if (rolls_ && size_ > cap_) {
            file_.close();
            rollOverLogFile(path_, cap_);
        }
    }

    // From now on this process rolls the file over; a file already too large
    // is rolled over at once, at the first line this process wrote: that
    // line and the ones after it (its start) begin the new file.
    void startRollOver()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        rolls_ = true;
        const QFileInfo log(path_);
        if (path_.isEmpty() || !log.exists() || log.size() <= cap_)
            return;
        file_.close();
        const qint64 run_start = run_start_ >= 0 ? std::min(run_start_, log.size()) : log.size();
        QByteArray this_run;
        QFile old(path_);
        if (old.open(QIODevice::ReadOnly) && old.seek(run_start))
            this_run = old.readAll();
        old.close();
        if (!rollOverLogFile(path_, cap_))
            return; // it stays, and is appended to
        if (this_run.isEmpty())
            return;
        QFile::resize(previousLogFilePath(path_), run_start);
        if (!owner_only::openForAppend(file_, path_))
            return;
        if (file_.write(this_run) != this_run.size() || !file_.flush()) {
            file_.close();
            return;
        }
        size_ = this_run.size();
        run_start_ = 0;
    }

private:
    mutable std::mutex mutex_;
    QString path_;
    QFile file_;
    qint64 size_ = 0;
    qint64 cap_ = log_file_size_cap;
    // Where this process's first line went in the file; -1 before it.
    qint64 run_start_ = -1;
    // Only the instance that runs rolls its log over (startRollOver).
    bool rolls_ = false;
};

bool isOnlyLineFeeds(const QString& message)
{
    static const QRegularExpression line_feeds(QRegularExpression::anchoredPattern(QStringLiteral("\n*")));
    return line_feeds.match(message).hasMatch();
}

} // namespace

void setLogFilePath(const QString& path)
{
    LogSink::instance().setPath(path);
}

void setLogFileSizeCap(qint64 max_bytes)
{
    LogSink::instance().setSizeCap(max_bytes);
}

QString logFilePath()
{
    return LogSink::instance().path();
}

QString previousLogFilePath(const QString& path)
{
    return path + QStringLiteral(".1");
}

bool rollOverLogFile(const QString& path, qint64 max_bytes)
{
    const QFileInfo log(path);
    if (!log.exists() || log.size() <= max_bytes)
        return false;
    const QString previous = previousLogFilePath(path);
    if (QFile::exists(previous) && !QFile::remove(previous))
        return false;
    return QFile::rename(path, previous);
}

QByteArray formatLogLine(QtMsgType type, const QMessageLogContext& context, const QString& message,
                         const QString& time_text)
{
    if (message.isEmpty())
        return QByteArray();
    // The run separator is a bare run of empty lines.
    if (isOnlyLineFeeds(message))
        return message.toLocal8Bit();

    const QByteArray time = time_text.toLocal8Bit();
    // A multi-line message starts on the line after the prefix.
    const QByteArray text =
        (message.contains(QLatin1Char('\n')) ? QStringLiteral("\n") + message : message).toLocal8Bit();
    const QByteArray file =
        context.file != nullptr
            ? QFileInfo(QString::fromLocal8Bit(context.file)).completeBaseName().toLocal8Bit()
            : QByteArray();
    const QByteArray line = QByteArray::number(static_cast<uint>(context.line));

    const char* level = nullptr;
    switch (type) {
    case QtDebugMsg:
        level = "Debug";
        break;
    case QtWarningMsg:
        level = "Warning";
        break;
    case QtCriticalMsg:
        level = "Critical";
        break;
    case QtFatalMsg:
        level = "Fatal";
        break;
    case QtInfoMsg:
        return '[' + time + "][User-Action] " + text;
    }
    if (level == nullptr)
        return QByteArray();
    return '[' + time + "][" + level + "](" + file + ',' + line + ") " + text;
}

void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.isEmpty())
        return;
    const QByteArray line =
        formatLogLine(type, context, message,
                      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
    if (line.isEmpty())
        return;
    LogSink::instance().write(line + '\n');
}

namespace {

void forwardToLogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    logMessageHandler(type, context, message);
}

} // namespace

void installLogMessageHandler(const QString& path)
{
    setLogFilePath(path);
    qInstallMessageHandler(forwardToLogMessageHandler);
}

void startLogRollOver()
{
    LogSink::instance().startRollOver();
}
