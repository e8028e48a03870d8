#include "global/log_message_handler.h"

#include "global/owner_only_files.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <mutex>

namespace {

// Never destroyed: messages may still come while static objects go away.
std::mutex& pathMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

QString& pathStorage()
{
    static auto* path = new QString;
    return *path;
}

bool isOnlyLineFeeds(const QString& message)
{
    static const QRegularExpression line_feeds(QRegularExpression::anchoredPattern(QStringLiteral("\n*")));
    return line_feeds.match(message).hasMatch();
}

} // namespace

void setLogFilePath(const QString& path)
{
    std::lock_guard<std::mutex> lock(pathMutex());
    pathStorage() = path;
}

QString logFilePath()
{
    std::lock_guard<std::mutex> lock(pathMutex());
    return pathStorage();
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
    QFile file;
    if (!owner_only::openForAppend(file, logFilePath()))
        return;
    // One write per line, so lines of different threads do not interleave.
    file.write(line + '\n');
    file.close();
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
