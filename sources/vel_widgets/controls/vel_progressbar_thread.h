#pragma once

#include <QMutex>
#include <QThread>

// Worker that drives a progress bar's busy block: it counts 1 ... 100, 0,
// 1 ... every 15 ms and reports each position, until aborted (then -1).
class VelProgressBarThread : public QThread
{
    Q_OBJECT

public:
    explicit VelProgressBarThread(QObject* parent);
    // Stops the loop and waits for the thread to end.
    ~VelProgressBarThread() override;

    // The busy loop is active (it may be winding down after abort()).
    bool isWorking() const;
    // The loop waits in its pause.
    bool isPaused() const;

    static constexpr int step_ms = 15;
    static constexpr int pause_poll_ms = 100;
    static constexpr int last_position = 100;

public slots:
    // Starts the loop, or keeps a loop alive that abort() was winding down:
    // the last request wins. False when a loop was running already.
    bool launch();
    void pause();
    void resume();
    void abort();

signals:
    void valueBusyChanged(int value);

protected:
    void run() override;

private:
    // Waits while paused; false when the loop is to end.
    bool waitWhilePaused();

    mutable QMutex mutex;
    bool runFlag = false;
    bool pauseFlag = false;
    bool working = false;
    bool paused = false;
};
