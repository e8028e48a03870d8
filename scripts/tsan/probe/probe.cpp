// Shows that the shim keeps real races visible (scripts/tsan.sh --probe):
// each case, run in a process of its own, writes a plain int on a thread
// and reads it on the main thread, with Qt's signals, posts and events in
// between or not. A case that hands the value over as Qt really orders it
// must give no report; every other one must give one.
//
// Usage: probe <case>; probe --list names the cases and the reports each
// expects ("race" or "none").

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include <unistd.h>

class probe_sender : public QObject
{
    Q_OBJECT

signals:
    void heard();
    void unheard();
};

// The main thread's receivers: of a class of the program, as the test
// programs' receivers are.
class probe_receiver : public QObject
{
    Q_OBJECT
};

namespace {

// The data raced on, and the flag that tells the main thread it is written
// without ordering anything for the sanitizer.
int shared_value = 0;
std::atomic<bool> written{false};

void wait_for_written()
{
    while (!written.load(std::memory_order_relaxed)) {
        std::this_thread::yield();
    }
}

void say_written()
{
    written.store(true, std::memory_order_relaxed);
}

// The writer stays alive until the main thread has read, blocked on a pipe
// rather than spinning: the sanitizer keeps only so much of a thread's
// history, and a race whose first access it no longer holds goes unreported.
// A pipe orders the main thread's write before the writer's read only,
// which adds nothing towards the main thread.
class read_done
{
public:
    read_done()
    {
        if (::pipe(ends_) != 0) {
            std::perror("pipe");
            std::exit(2);
        }
    }
    ~read_done()
    {
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    read_done(const read_done&) = delete;
    read_done& operator=(const read_done&) = delete;

    void say()
    {
        const char byte = 1;
        if (::write(ends_[1], &byte, 1) != 1) {
            std::exit(2);
        }
    }
    void wait()
    {
        char byte = 0;
        if (::read(ends_[0], &byte, 1) != 1) {
            std::exit(2);
        }
    }

private:
    int ends_[2] = {-1, -1};
};

read_done done_reading;

// Serves the main thread's events until the condition holds.
void serve_until(const std::function<bool()>& condition)
{
    while (!condition()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// The reading side shared by the cases that race: the value is read once
// the writer says it is written, after whatever `between` does.
int read_after_writer(const std::function<void()>& between)
{
    wait_for_written();
    between();
    const int seen = shared_value;
    done_reading.say();
    return seen;
}

// Nothing between the write and the read.
int plain()
{
    std::thread writer([] {
        shared_value = 1;
        say_written();
        done_reading.wait();
    });
    const int seen = read_after_writer([] {});
    writer.join();
    return seen;
}

// The writer posts a call to an object of its own thread, and the main
// thread handles an event of its own: neither orders the two threads.
int unrelated_post()
{
    std::thread writer([] {
        QObject own;
        shared_value = 1;
        QMetaObject::invokeMethod(
            &own, [] {}, Qt::QueuedConnection);
        say_written();
        done_reading.wait();
    });
    probe_receiver here;
    bool handled = false;
    const int seen = read_after_writer([&] {
        QMetaObject::invokeMethod(
            &here, [&handled] { handled = true; }, Qt::QueuedConnection);
        serve_until([&handled] { return handled; });
    });
    writer.join();
    return seen;
}

// The writer emits a signal that reaches no one right after the write; an
// earlier signal of the same sender, emitted before the write, reaches the
// main thread.
int signal_without_receiver()
{
    probe_sender sender;
    probe_receiver receiver;
    int heard = 0;
    QObject::connect(
        &sender, &probe_sender::heard, &receiver, [&heard] { ++heard; }, Qt::QueuedConnection);
    std::thread writer([&sender] {
        emit sender.heard();
        shared_value = 1;
        emit sender.unheard();
        say_written();
        done_reading.wait();
    });
    const int seen = read_after_writer([&heard] { serve_until([&heard] { return heard == 1; }); });
    writer.join();
    return seen;
}

// The writer hands the value over through a queued call to an object of
// the main thread, which reads it there.
int queued_call()
{
    probe_receiver here;
    int seen = -1;
    std::thread writer([&] {
        shared_value = 1;
        QMetaObject::invokeMethod(
            &here, [&seen] { seen = shared_value; }, Qt::QueuedConnection);
        done_reading.wait();
    });
    serve_until([&seen] { return seen >= 0; });
    done_reading.say();
    writer.join();
    return seen;
}

// The writer hands the value over through a signal that reaches a receiver
// of the main thread (an automatic connection, queued across threads).
int queued_signal()
{
    probe_sender sender;
    probe_receiver receiver;
    int seen = -1;
    QObject::connect(&sender, &probe_sender::heard, &receiver, [&seen] { seen = shared_value; });
    std::thread writer([&sender] {
        shared_value = 1;
        emit sender.heard();
        done_reading.wait();
    });
    serve_until([&seen] { return seen >= 0; });
    done_reading.say();
    writer.join();
    return seen;
}

struct probe_case
{
    const char* name;
    bool races;
    int (*run)();
};

const probe_case cases[] = {
    {"plain", true, &plain},
    {"unrelated_post", true, &unrelated_post},
    {"signal_without_receiver", true, &signal_without_receiver},
    {"queued_call", false, &queued_call},
    {"queued_signal", false, &queued_signal},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <case> | --list\n", argv[0]);
        return 2;
    }
    if (std::strcmp(argv[1], "--list") == 0) {
        for (const probe_case& each : cases) {
            std::printf("%s %s\n", each.name, each.races ? "race" : "none");
        }
        return 0;
    }
    QCoreApplication application(argc, argv);
    for (const probe_case& each : cases) {
        if (std::strcmp(argv[1], each.name) == 0) {
            return each.run() == 1 ? 0 : 1;
        }
    }
    std::fprintf(stderr, "no case %s\n", argv[1]);
    return 2;
}

#include "probe.moc"
