#pragma once

// The script-console lines of a workspace on their way to the GUI thread.
// Scripts write them from their own threads, at any rate: instead of one
// queued event per line, the lines wait in a bounded buffer and are handed
// over together, at most once per interval. When a burst is larger than the
// buffer, the oldest lines go and a warning line says how many.

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

class console_coalescer : public QObject
{
    Q_OBJECT

public:
    struct line
    {
        QString text;
        QString context;
        qint64 sample = -1;
        QtMsgType type = QtDebugMsg;
    };
    // Called on the coalescer's thread for each line, in the order written.
    using deliver_fn = std::function<void(const line&)>;

    static constexpr int default_interval_ms = 50;
    static constexpr std::size_t default_max_lines = 5000;

    explicit console_coalescer(deliver_fn deliver, int interval_ms = default_interval_ms,
                               std::size_t max_lines = default_max_lines);
    console_coalescer(const console_coalescer&) = delete;
    console_coalescer& operator=(const console_coalescer&) = delete;

    // From any thread. The first line after a hand-over asks for the next
    // one, which comes an interval later at the earliest.
    void push(line next);
    // On the coalescer's thread: hands over what waits now.
    void flush();

    // The warning that stands for the lines a burst lost.
    static QString dropped_text(std::uint64_t count);

private:
    // On the coalescer's thread: the hand-over an interval after the last.
    void schedule();

    const deliver_fn deliver_;
    const int interval_ms_;
    const std::size_t max_lines_;
    std::mutex mutex_;
    std::deque<line> waiting_;
    std::uint64_t dropped_ = 0;
    bool scheduled_ = false;
    QTimer timer_;
};
