#pragma once

// A named pipe (FIFO) for tests of texts that name files: a widget that
// read the file a text names would block for good on it. Here a writer
// stands ready for each reader and closes at once, so a reader sees the end
// of the file instead of blocking; readers() stays 0 until one came.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace test_fifo {

// Makes the FIFO at `path` (made() tells) and serves it until destroyed.
class feeder
{
public:
    explicit feeder(const QString& path) : path_(path.toLocal8Bit())
    {
        made_ = ::mkfifo(path_.constData(), 0600) == 0;
        if (made_)
            writer_ = std::thread([this] { feed(); });
    }
    ~feeder()
    {
        if (!made_)
            return;
        stop_ = true;
        // A reader of our own lets the writer's open return; it stays open
        // until the writer has ended, so no open of the writer can block.
        const int reader = ::open(path_.constData(), O_RDONLY | O_NONBLOCK);
        writer_.join();
        if (reader >= 0)
            ::close(reader);
    }
    feeder(const feeder&) = delete;
    feeder& operator=(const feeder&) = delete;

    bool made() const { return made_; }
    // The writer's openings that met a reader (a reader may meet several).
    int readers() const { return readers_.load(); }

private:
    void feed()
    {
        while (!stop_) {
            const int writer = ::open(path_.constData(), O_WRONLY);
            if (writer < 0)
                return;
            if (!stop_)
                ++readers_;
            ::close(writer);
        }
    }

    QByteArray path_;
    bool made_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> readers_{0};
    std::thread writer_;
};

} // namespace test_fifo
