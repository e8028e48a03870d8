#pragma once

#include <QString>
#include <QtGlobal>

// Every message of the program, appended as one line to the log file:
// "[time][Debug](file,line) text" (Warning, Critical, Fatal likewise) and
// "[time][User-Action] text" for info messages, which only user actions use.
// The file stays open behind one lock from the first line on; each line is
// written and flushed whole.

// A log file that grows larger than this is rolled over by the instance
// that runs: when it starts (startLogRollOver), and while lines are written.
constexpr qint64 log_file_size_cap = 10 * 1024 * 1024;

// The file the handler appends to; set before installing it. Setting another
// path closes the file held open so far.
void setLogFilePath(const QString& path);
QString logFilePath();
// The size above which the file being written is rolled over (the line that
// passes it is the file's last); log_file_size_cap unless set.
void setLogFileSizeCap(qint64 max_bytes);

void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Sets the log file and installs the handler for the whole process. The
// file is not rolled over until startLogRollOver.
void installLogMessageHandler(const QString& path);

// For the instance that runs, once it knows it is the one: rolls the log
// over now when it is too large, and from now on while lines are written.
// The lines this process wrote before (its start) begin the new file. A
// second start, which only hands its arguments over, never calls it: the
// running instance's log stays where that instance writes it.
void startLogRollOver();

// The one previous log file kept by a roll-over: "Zelvaro.log.1" beside
// "Zelvaro.log".
QString previousLogFilePath(const QString& path);

// When the file is larger than max_bytes, moves it to previousLogFilePath(),
// replacing the previous one, so that the next line starts a new file. True
// when it was moved; a file it cannot move stays and is appended to.
bool rollOverLogFile(const QString& path, qint64 max_bytes = log_file_size_cap);

// The line the handler writes for one message, without its line end; empty
// for a message that writes nothing. time_text is "yyyy-MM-dd hh:mm:ss.zzz".
QByteArray formatLogLine(QtMsgType type, const QMessageLogContext& context, const QString& message,
                         const QString& time_text);
