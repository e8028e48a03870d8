#pragma once

#include "common/wait_until.h"

#include <QCoreApplication>

namespace test_wait {

// As until(), serving this thread's events meanwhile.
template <typename Condition>
bool until_serving_events(Condition condition, int limit_ms = generous_ms)
{
    return until(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return condition();
        },
        limit_ms);
}

} // namespace test_wait
