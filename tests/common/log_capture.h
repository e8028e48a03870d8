#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <utility>
#include <vector>

// Collects the messages the code under test logs (from any thread) while it
// lives, then puts the previous message handler back. One capture at a time.
class LogCapture
{
public:
    LogCapture()
    {
        reset();
        previous_ = qInstallMessageHandler(&LogCapture::take);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line logged so far, in order.
    QStringList lines() const
    {
        return select([](QtMsgType) { return true; });
    }
    QStringList infoLines() const { return linesOf(QtInfoMsg); }
    QStringList debugLines() const { return linesOf(QtDebugMsg); }
    QStringList warningLines() const { return linesOf(QtWarningMsg); }
    QStringList criticalLines() const { return linesOf(QtCriticalMsg); }

    // Lines logged so far that contain the text.
    int count(const QString& text) const { return lines().filter(text).size(); }
    // Lines logged so far that are exactly the text.
    int exactCount(const QString& text) const { return lines().count(text); }
    bool has(const QString& line) const { return exactCount(line) > 0; }
    // Lines logged so far that start with the text, in order.
    QStringList startingWith(const QString& start) const
    {
        QStringList found;
        for (const QString& line : lines())
            if (line.startsWith(start))
                found << line;
        return found;
    }
    // The lines appear in the log in this order (others between them allowed).
    bool inOrder(const QStringList& wanted) const
    {
        const QStringList all = lines();
        int at = 0;
        for (const QString& line : wanted) {
            at = all.indexOf(line, at);
            if (at < 0)
                return false;
            ++at;
        }
        return true;
    }

    void reset()
    {
        QMutexLocker lock(&mutex_);
        messages_.clear();
    }

private:
    QStringList linesOf(QtMsgType wanted) const
    {
        return select([wanted](QtMsgType type) { return type == wanted; });
    }

    template <typename Predicate>
    QStringList select(Predicate wanted) const
    {
        QMutexLocker lock(&mutex_);
        QStringList result;
        for (const auto& message : messages_)
            if (wanted(message.first))
                result << message.second;
        return result;
    }

    static void take(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        QMutexLocker lock(&mutex_);
        messages_.emplace_back(type, text);
    }

    static inline QMutex mutex_;
    static inline std::vector<std::pair<QtMsgType, QString>> messages_;
    QtMessageHandler previous_ = nullptr;
};
