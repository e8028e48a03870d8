#include "highlevel/workspace/paced_notice.h"

#include <QMetaObject>

#include <utility>

paced_notice::paced_notice(std::function<void()> tell, int interval_ms)
    : tell_(std::move(tell)), interval_ms_(interval_ms)
{
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
        if (waiting_)
            tell_now();
    });
}

void paced_notice::report()
{
    if (on_its_way_.exchange(true))
        return;
    // The timer is the context: a call still queued when it goes is dropped.
    QMetaObject::invokeMethod(
        &timer_,
        [this] {
            // Cleared first: a report made from here on sends a call of its own.
            on_its_way_ = false;
            arrived();
        },
        Qt::QueuedConnection);
}

void paced_notice::arrived()
{
    if (timer_.isActive()) {
        waiting_ = true;
        return;
    }
    const qint64 since_ms = since_told_.isValid() ? since_told_.elapsed() : interval_ms_;
    if (since_ms >= interval_ms_) {
        tell_now();
        return;
    }
    waiting_ = true;
    timer_.start(static_cast<int>(interval_ms_ - since_ms));
}

void paced_notice::tell_now()
{
    timer_.stop();
    waiting_ = false;
    since_told_.start();
    tell_();
}

void paced_notice::set_interval(int interval_ms)
{
    interval_ms_ = interval_ms;
    if (timer_.isActive())
        timer_.start(interval_ms_);
}
