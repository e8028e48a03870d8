#pragma once

#include <QObject>
#include <QThread>
#include <QVector>

#include <atomic>
#include <functional>

// A small API object for engine tests.
class test_api : public QObject
{
    Q_OBJECT

public:
    std::atomic<int> calls{0};
    // How many runs were inside occupy() at once, at most.
    std::atomic<int> inside{0};
    std::atomic<int> most_inside{0};
    // What call_nested does: a run of another engine, as an API slot that
    // imports a page starts one.
    std::function<void()> nested_call;

public slots:
    int twice(int value)
    {
        ++calls;
        return 2 * value;
    }
    QVector<int> reversed(const QVector<int>& values)
    {
        QVector<int> result;
        for (auto it = values.rbegin(); it != values.rend(); ++it)
            result.append(*it);
        return result;
    }
    void sleep_ms(int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }
    void occupy(int ms)
    {
        const int now = ++inside;
        int most = most_inside.load();
        while (now > most && !most_inside.compare_exchange_weak(most, now)) {
        }
        sleep_ms(ms);
        --inside;
    }
    void call_nested()
    {
        if (nested_call)
            nested_call();
    }
    int count(const QVector<int>& values)
    {
        ++calls;
        return values.size();
    }
};
