#pragma once

#include <QEvent>
#include <QObject>

// Counts the events of one type an object receives: paints, resizes,
// queued calls. Watches from construction until it is destroyed.
class event_counter : public QObject
{
public:
    event_counter(QObject& watched, QEvent::Type type) : type_(type) { watched.installEventFilter(this); }

    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type_)
            ++count;
        return false;
    }

private:
    QEvent::Type type_;
};
