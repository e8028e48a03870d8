#pragma once

// A bounded in-memory pipe between two threads, with a device for each end
// (each thread uses only its own). Writes wait while the pipe is full;
// reads wait until they are filled whole or the writer has ended. A
// duplicate streams a workspace through it from its writer to its reader,
// holding only the pipe's bytes in between. Until the writer has ended,
// the reading end cannot tell how much is still to come: it reports more
// than any count of a workspace, so the readers' checks of announced counts
// against what the stream still holds pass for the writer's own stream.

#include <QIODevice>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

class workspace_pipe
{
public:
    explicit workspace_pipe(std::size_t capacity);

    // The ends, open from the start.
    QIODevice& reading_end() { return reader_; }
    QIODevice& writing_end() { return writer_; }

    // The writer is done: reads get what is left, then the end.
    void end_writing();
    // The reader gives up: writes fail from now on, waiting ones too.
    void end_reading();

private:
    class end : public QIODevice
    {
    public:
        end(workspace_pipe& pipe, OpenMode mode);
        bool isSequential() const override { return true; }
        qint64 bytesAvailable() const override;

    protected:
        qint64 readData(char* data, qint64 max_size) override;
        qint64 writeData(const char* data, qint64 length) override;

    private:
        workspace_pipe& pipe_;
    };

    qint64 available();
    qint64 read(char* data, qint64 max_size);
    qint64 write(const char* data, qint64 length);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // A ring: `size_` bytes from `head_` on.
    std::vector<char> ring_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
    bool writing_ended_ = false;
    bool reading_ended_ = false;
    end reader_;
    end writer_;
};
