#pragma once

// The output of one export: lines gathered in memory and written in large
// blocks to a temporary file that takes the file's name only once the
// export is complete, so an abort or a failure leaves an older file of that
// name as it was.

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <memory>

class CsvFileWriter
{
public:
    explicit CsvFileWriter(const QString& path);
    ~CsvFileWriter();
    CsvFileWriter(const CsvFileWriter&) = delete;
    CsvFileWriter& operator=(const CsvFileWriter&) = delete;

    bool open();
    // The line being built; endLine() ends it with "\\n".
    QByteArray& line() { return buffer_; }
    void endLine();
    // A write failed: the export stops, nothing is committed.
    bool failed() const { return failed_; }
    // Writes what is left and puts the file in place; false on any failure.
    bool commit();
    // Drops the temporary file (without the disk sync a commit makes).
    void cancel();
    QString errorString() const;

    static constexpr int block_bytes = 1 << 20;

private:
    void writeBuffer();

    std::unique_ptr<QSaveFile> file_;
    QByteArray buffer_;
    bool failed_ = false;
    bool done_ = false;
    QString error_;
};
