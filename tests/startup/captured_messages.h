/*
 * Replaces Qt's message handler while an object lives and stores each message as "level: text" for
 * tests to search. Qt takes a plain function pointer, so the static handler finds its object
 * through one shared pointer; only one object may therefore live at a time. The mutex is there
 * because messages can come from several threads.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

// Collects the program's messages while it lives, in place of the log file.
class CapturedMessages
{
public:
    CapturedMessages()
    {
        // The pointer is set before the handler goes in, because handle() uses it from the first
        // message on.
        instance() = this;
        previous_ = qInstallMessageHandler(&CapturedMessages::handle);
    }
    ~CapturedMessages()
    {
        qInstallMessageHandler(previous_);
        instance() = nullptr;
    }

    QStringList all() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    // Counts the messages that contain the text, level prefix included, not how often it occurs
    // within one.
    int count(const QString& text) const { return all().filter(text).size(); }

private:
    static CapturedMessages*& instance()
    {
        static CapturedMessages* current = nullptr;
        return current;
    }
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        // Indexed by QtMsgType, whose values put info last, after fatal; the order must stay as it
        // is.
        static const char* const levels[] = {"debug", "warning", "critical", "fatal", "info"};
        CapturedMessages* self = instance();
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->messages_.append(QStringLiteral("%1: %2").arg(QLatin1String(levels[type]), message));
    }

    mutable std::mutex mutex_;
    QStringList messages_;
    QtMessageHandler previous_ = nullptr;
};
