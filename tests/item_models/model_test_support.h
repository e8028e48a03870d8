#pragma once

#include "common/wait_serving_events.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Runs the event loop until the condition holds; false only when it never came.
template <typename Condition>
bool waitFor(Condition condition, int timeout_ms = test_wait::generous_ms)
{
    return test_wait::until_serving_events(condition, timeout_ms);
}

// Lets the event loop run for a while, while another thread works.
inline void spinFor(int duration_ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration_ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// Qt's model checker on a model for the life of this object; what it finds
// is collected instead of stopping the program.
class ModelChecker
{
public:
    explicit ModelChecker(QAbstractItemModel* model);
    ~ModelChecker();

    QStringList failures() const { return s_failures; }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    static QStringList s_failures;
    QtMessageHandler m_previous;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};
