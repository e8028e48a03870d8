#pragma once

#include <QObject>
#include <QThread>
#include <QVector>

#include <atomic>

// A small API object for engine tests.
class test_api : public QObject
{
    Q_OBJECT

public:
    std::atomic<int> calls{0};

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
    int count(const QVector<int>& values)
    {
        ++calls;
        return values.size();
    }
};
