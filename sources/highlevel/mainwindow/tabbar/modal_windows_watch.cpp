#include "highlevel/mainwindow/tabbar/modal_windows_watch.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QThread>
#include <QWidget>

#include <algorithm>

namespace {

int loop_level()
{
    return QThread::currentThread()->loopLevel();
}

} // namespace

ModalWindowsWatch::ModalWindowsWatch(QObject* parent) : QObject(parent)
{
    // Those open already count from now on.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->isModal())
            shown(window);
    }
    qApp->installEventFilter(this);
}

bool ModalWindowsWatch::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Spontaneous ones come with minimising and restoring: the window stays.
    if ((type == QEvent::Show || type == QEvent::Hide) && !event->spontaneous() && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow()) {
            if (type == QEvent::Show && widget->isModal())
                shown(widget);
            else if (type == QEvent::Hide)
                hidden(widget);
        }
    }
    return QObject::eventFilter(watched, event);
}

void ModalWindowsWatch::shown(QWidget* window)
{
    const auto known = std::find_if(modals_.begin(), modals_.end(),
                                    [window](const modal_window& each) { return each.window == window; });
    if (known == modals_.end()) {
        modals_.append(modal_window{window, loop_level(), false});
    } else {
        known->opener_level = loop_level();
        known->hidden = false;
    }
}

void ModalWindowsWatch::hidden(QWidget* window)
{
    const auto known = std::find_if(modals_.begin(), modals_.end(),
                                    [window](const modal_window& each) { return each.window == window; });
    if (known == modals_.end())
        return;
    known->hidden = true;
}

bool ModalWindowsWatch::over(const modal_window& modal)
{
    if (!modal.hidden)
        return false;
    const QWidget* window = modal.window.data();
    // exec() makes the window modal for its run only, and gives it back
    // the modality it had once its loop has returned.
    if (window == nullptr || !window->testAttribute(Qt::WA_ShowModal))
        return true;
    // Else, hidden inside a loop entered since it showed (its exec()): the
    // opener goes on once that loop has returned. A platform dialog shows
    // as a Qt window never on screen and may run a loop of the platform's,
    // which the thread does not count.
    return !window->testAttribute(Qt::WA_DontShowOnScreen) && loop_level() <= modal.opener_level;
}

bool ModalWindowsWatch::settled()
{
    for (modal_window& modal : modals_) {
        // Gone without hiding (destroyed while shown): hidden as well.
        if (modal.window.isNull() || !modal.window->isVisible())
            modal.hidden = true;
    }
    modals_.erase(std::remove_if(modals_.begin(), modals_.end(), &ModalWindowsWatch::over), modals_.end());
    return modals_.isEmpty();
}

void ModalWindowsWatch::notifyWhenSettled()
{
    wanted_ = true;
    if (QAbstractEventDispatcher* loops = QAbstractEventDispatcher::instance()) {
        connect(loops, &QAbstractEventDispatcher::awake, this, &ModalWindowsWatch::lookAgain,
                Qt::UniqueConnection);
        connect(loops, &QAbstractEventDispatcher::aboutToBlock, this, &ModalWindowsWatch::lookAgain,
                Qt::UniqueConnection);
    }
    lookAgain();
}

void ModalWindowsWatch::lookAgain()
{
    // What waits for the news (a tab's close) runs from an event of its
    // own, not from inside the event dispatcher.
    if (!wanted_ || check_posted_ || !settled())
        return;
    check_posted_ = true;
    QMetaObject::invokeMethod(this, &ModalWindowsWatch::check, Qt::QueuedConnection);
}

void ModalWindowsWatch::check()
{
    check_posted_ = false;
    if (!wanted_ || !settled())
        return;
    wanted_ = false;
    if (QAbstractEventDispatcher* loops = QAbstractEventDispatcher::instance())
        disconnect(loops, nullptr, this, nullptr);
    emit settledAgain();
}
