/*
 * Gathers export lines in one buffer and passes them in blocks to a QSaveFile, so the target file
 * changes only when commit() succeeds; open() comes first, and one commit() or cancel() ends the
 * output.
 */
#include "highlevel/mainwindow/splitterview/csvexport/csv_file_writer.h"

CsvFileWriter::CsvFileWriter(const QString& path) : file_(std::make_unique<QSaveFile>(path))
{
    buffer_.reserve(block_bytes + 4096);
}

CsvFileWriter::~CsvFileWriter()
{
    cancel();
}

bool CsvFileWriter::open()
{
    if (!file_->open(QIODevice::WriteOnly)) {
        error_ = file_->errorString();
        return false;
    }
    return true;
}

void CsvFileWriter::endLine()
{
    buffer_ += '\n';
    if (buffer_.size() >= block_bytes)
        writeBuffer();
}

void CsvFileWriter::writeBuffer()
{
    // After a failed write later lines are dropped, so the buffer cannot pile up and the first
    // error text is kept.
    if (failed_ || buffer_.isEmpty()) {
        buffer_.clear();
        return;
    }
    const qint64 written = file_->write(buffer_);
    if (written != buffer_.size()) {
        failed_ = true;
        error_ = file_->errorString();
    }
    buffer_.clear();
}

bool CsvFileWriter::commit()
{
    if (done_)
        return false;
    writeBuffer();
    if (failed_) {
        cancel();
        return false;
    }
    // Set before the file's own commit, so that cancel() from the destructor does nothing
    // afterwards, whatever the result.
    done_ = true;
    if (!file_->commit()) {
        failed_ = true;
        error_ = file_->errorString();
        return false;
    }
    return true;
}

void CsvFileWriter::cancel()
{
    if (done_)
        return;
    done_ = true;
    buffer_.clear();
    if (file_->isOpen())
        file_->cancelWriting();
    // Its destructor discards the temporary file.
    file_.reset();
}

QString CsvFileWriter::errorString() const
{
    if (!error_.isEmpty() || !file_)
        return error_;
    return file_->errorString();
}
