/*
 * Gathers lines from several threads and delivers them in batches on one. push() fills the buffer
 * under the mutex and, when no hand-over is pending, queues schedule(), which starts the
 * single-shot timer that ends in flush().
 */
#include "highlevel/workspace/console_coalescer.h"

#include <QMetaObject>
#include <QTime>

#include <utility>

console_coalescer::console_coalescer(deliver_fn deliver, int interval_ms, std::size_t max_lines)
    : deliver_(std::move(deliver)), interval_ms_(interval_ms), max_lines_(max_lines)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &console_coalescer::flush);
}

void console_coalescer::push(line next)
{
    bool ask = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(std::move(next));
        // With a maximum of 5000, the 5001st waiting line pushes out the oldest and adds one to
        // the count.
        if (waiting_.size() > max_lines_) {
            waiting_.pop_front();
            ++dropped_;
        }
        ask = !scheduled_;
        scheduled_ = true;
    }
    if (ask) {
        // A QTimer must be started from its own thread, so the request travels there as a queued
        // call.
        QMetaObject::invokeMethod(
            this, [this] { schedule(); }, Qt::QueuedConnection);
    }
}

void console_coalescer::schedule()
{
    if (!timer_.isActive()) {
        timer_.start(interval_ms_);
    }
}

void console_coalescer::flush()
{
    std::deque<line> lines;
    std::uint64_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines.swap(waiting_);
        std::swap(dropped, dropped_);
        scheduled_ = false;
    }
    // Delivery runs after the lock is released, so the callback may call push() itself. The
    // warning goes first because the lost lines were older than those kept.
    if (dropped > 0) {
        const QString context =
            QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) + QStringLiteral(":Console");
        deliver_(line{dropped_text(dropped), context, -1, QtWarningMsg});
    }
    for (const line& each : lines) {
        deliver_(each);
    }
}

QString console_coalescer::dropped_text(std::uint64_t count)
{
    return tr("Console lines dropped: %1 (the scripts wrote faster than the log can show them)")
        .arg(static_cast<qulonglong>(count));
}
