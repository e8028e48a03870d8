#pragma once

#include <QFileInfoList>
#include <QString>

// The files of a problem report, made in the last-session folder.
namespace report_files {

// The log copy holds at most the log's last 8 MiB.
constexpr qint64 log_tail_bytes = 8 * 1024 * 1024;

// "<NAME>…</NAME><MAIL>…</MAIL><MESSAGE>…</MESSAGE>", each element only for a
// field that is not empty; "&", "<" and ">" escaped, then the comment's line
// feeds as "<br>". Empty when all three are empty.
QString reportText(const QString& name, const QString& mail, const QString& comment);

// Replaces "report.txt" in the folder (made when missing) by the report
// text; with an empty text no "report.txt" is left.
void writeReportText(const QString& folder, const QString& name, const QString& mail, const QString& comment);

// Replaces "log.txt" in the folder by the log file's last log_tail_bytes,
// starting after the first line end at or after the cut; a shorter log is
// copied whole. No "log.txt" is left when the log is missing or empty.
void copySessionLog(const QString& log_path, const QString& folder);

// "report.txt" and "log.txt" when they exist, then, with all_files, the
// folder's regular files matching "*orbel".
QFileInfoList filesToSend(const QString& folder, bool all_files);

} // namespace report_files
