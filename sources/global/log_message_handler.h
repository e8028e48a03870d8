#pragma once

#include <QString>
#include <QtGlobal>

// Every message of the program, appended as one line to the log file:
// "[time][Debug](file,line) text" (Warning, Critical, Fatal likewise) and
// "[time][User-Action] text" for info messages, which only user actions use.

// The file the handler appends to; set before installing it.
void setLogFilePath(const QString& path);
QString logFilePath();

void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Sets the log file and installs the handler for the whole process.
void installLogMessageHandler(const QString& path);

// The line the handler writes for one message, without its line end; empty
// for a message that writes nothing. time_text is "yyyy-MM-dd hh:mm:ss.zzz".
QByteArray formatLogLine(QtMsgType type, const QMessageLogContext& context, const QString& message,
                         const QString& time_text);
