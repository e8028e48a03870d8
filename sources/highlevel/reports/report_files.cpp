/*
 * Turns the entries and the log into files in the session folder and lists what is to be sent.
 * Both writers delete their old file before anything can fail, so an early return leaves no file
 * from an earlier report. The list goes by what exists, so it has to be asked for after the
 * writers have run.
 */
#include "highlevel/reports/report_files.h"

#include "global/owner_only_files.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace report_files {

namespace {

const QString report_name = QStringLiteral("report.txt");
const QString log_name = QStringLiteral("log.txt");

// "&" must go first, or the "&" of a fresh "&lt;" would be escaped again. "a<b&c" becomes
// "a&lt;b&amp;c".
QString escaped(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return out;
}

// The folder holds the user's log and entries: owner-only, like the log.
void makeSessionFolder(const QString& folder)
{
    if (!QDir(folder).exists())
        owner_only::makeFolder(folder);
}

QString inFolder(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

} // namespace

QString reportText(const QString& name, const QString& mail, const QString& comment)
{
    QString text;
    if (!name.isEmpty())
        text += QStringLiteral("<NAME>%1</NAME>").arg(escaped(name));
    if (!mail.isEmpty())
        text += QStringLiteral("<MAIL>%1</MAIL>").arg(escaped(mail));
    // Line feeds are replaced after the escaping; the other way round, the "<br>" tags would be
    // escaped too.
    if (!comment.isEmpty())
        text += QStringLiteral("<MESSAGE>%1</MESSAGE>")
                    .arg(escaped(comment).replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    return text;
}

void writeReportText(const QString& folder, const QString& name, const QString& mail, const QString& comment)
{
    makeSessionFolder(folder);
    const QString path = inFolder(folder, report_name);
    QFile::remove(path);
    const QString text = reportText(name, mail, comment);
    if (text.isEmpty())
        return;
    // QSaveFile writes to a temporary file, and the real name appears only with commit(), so no
    // half-written report can be sent.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(text.toUtf8());
    file.commit();
}

void copySessionLog(const QString& log_path, const QString& folder)
{
    makeSessionFolder(folder);
    const QString path = inFolder(folder, log_name);
    QFile::remove(path);
    QFile log(log_path);
    if (!log.open(QIODevice::ReadOnly))
        return;
    const qint64 size = log.size();
    if (size <= 0)
        return;
    QSaveFile copy(path);
    if (!copy.open(QIODevice::WriteOnly))
        return;
    // qMax keeps the start from going below 0: a 10 MiB log starts at 2 MiB, a 3 MiB log at 0.
    const qint64 start = qMax(size, log_tail_bytes) - log_tail_bytes;
    if (start != 0) {
        // The copy begins at a line start: the rest of the cut line is dropped.
        if (!log.seek(start))
            return;
        char c = 0;
        // Without a line feed after the cut this reads to the end, and the copy is empty.
        while (log.getChar(&c) && c != '\n') {
        }
    }
    QByteArray chunk;
    while (!(chunk = log.read(64 * 1024)).isEmpty()) {
        if (copy.write(chunk) != chunk.size()) {
            qWarning() << "Report: cannot write" << path << copy.errorString();
            copy.cancelWriting();
            return;
        }
    }
    copy.commit();
}

QFileInfoList filesToSend(const QString& folder, bool all_files)
{
    QFileInfoList files;
    for (const QString& name : {report_name, log_name}) {
        const QFileInfo info(inFolder(folder, name));
        if (info.exists())
            files << info;
    }
    // The workspace files follow the two fixed ones, in whatever order the file system gives.
    if (all_files) {
        const QDir dir(folder);
        files << dir.entryInfoList({QStringLiteral("*orbel")}, QDir::Files | QDir::NoDotAndDotDot,
                                   QDir::NoSort);
    }
    return files;
}

} // namespace report_files
