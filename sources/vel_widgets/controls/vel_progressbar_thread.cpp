#include "vel_widgets/controls/vel_progressbar_thread.h"

#include <QMutexLocker>

VelProgressBarThread::VelProgressBarThread(QObject* parent) : QThread(parent) {}

VelProgressBarThread::~VelProgressBarThread()
{
    {
        QMutexLocker lock(&mutex);
        runFlag = false;
        pauseFlag = false;
    }
    // The loop sees the cleared flags within one step or pause poll.
    wait();
}

bool VelProgressBarThread::isWorking() const
{
    QMutexLocker lock(&mutex);
    return working;
}

bool VelProgressBarThread::isPaused() const
{
    QMutexLocker lock(&mutex);
    return working && paused;
}

bool VelProgressBarThread::launch()
{
    {
        QMutexLocker lock(&mutex);
        runFlag = true;
        pauseFlag = false;
        // A live loop reads the flag at its next step; one that is ending
        // checks it once more before it lets go of working.
        if (working)
            return false;
        working = true;
        paused = false;
    }
    // A loop that has just let go may still be returning from run().
    wait();
    start(QThread::InheritPriority);
    return true;
}

void VelProgressBarThread::pause()
{
    QMutexLocker lock(&mutex);
    pauseFlag = true;
}

void VelProgressBarThread::resume()
{
    QMutexLocker lock(&mutex);
    pauseFlag = false;
}

void VelProgressBarThread::abort()
{
    QMutexLocker lock(&mutex);
    pauseFlag = false;
    runFlag = false;
}

bool VelProgressBarThread::waitWhilePaused()
{
    for (;;) {
        {
            QMutexLocker lock(&mutex);
            if (!(runFlag && pauseFlag)) {
                paused = false;
                return runFlag;
            }
            paused = true;
        }
        msleep(pause_poll_ms);
    }
}

void VelProgressBarThread::run()
{
    for (;;) {
        while (waitWhilePaused()) {
            int counter = 0;
            bool go_on = true;
            while (go_on) {
                counter = counter + 1 > last_position ? 0 : counter + 1;
                msleep(step_ms);
                emit valueBusyChanged(counter);
                QMutexLocker lock(&mutex);
                if (!runFlag)
                    go_on = false; // ends the loop: the pause wait answers false
                else if (pauseFlag)
                    go_on = false; // back to the pause wait, then from 1 again
            }
        }
        emit valueBusyChanged(-1);
        QMutexLocker lock(&mutex);
        if (runFlag)
            continue; // launched again while ending: the last request wins
        working = false;
        paused = false;
        return;
    }
}
