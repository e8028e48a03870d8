/*
 * Keeps one pending callback per hidden widget, keyed by its address. An event filter on the
 * widget runs the callback at its show event. Hash entry, filter and destroyed connection exist
 * together, and forget drops all three before a callback runs.
 */
#include "vel_widgets/theme/vel_restyle_on_show.h"

#include <QEvent>
#include <QWidget>

namespace Vel_widgets {

Vel_restyle_on_show::Vel_restyle_on_show(QObject* parent) : QObject(parent) {}

void Vel_restyle_on_show::restyle(QWidget* widget, std::function<void()> apply)
{
    if (widget->isVisible()) {
        forget(widget);
        apply();
        return;
    }
    if (!waiting_.contains(widget)) {
        widget->installEventFilter(this);
        // A widget destroyed while it waits leaves nothing behind.
        connect(widget, &QObject::destroyed, this, [this](QObject* gone) { waiting_.remove(gone); });
    }
    waiting_.insert(widget, std::move(apply));
}

void Vel_restyle_on_show::forget(QObject* widget)
{
    if (waiting_.remove(widget) == 0)
        return;
    widget->removeEventFilter(this);
    disconnect(widget, &QObject::destroyed, this, nullptr);
}

bool Vel_restyle_on_show::waiting(const QWidget* widget) const
{
    return waiting_.contains(widget);
}

bool Vel_restyle_on_show::eventFilter(QObject* watched, QEvent* event)
{
    // Before the widget's first frame in the new theme.
    if (event->type() == QEvent::Show) {
        // value() returns a copy, so the callback outlives forget erasing its entry; with nothing
        // waiting it is an empty function and the branch is skipped.
        if (const auto apply = waiting_.value(watched)) {
            forget(watched);
            apply();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Vel_widgets
