#pragma once

#include <QAbstractButton>
#include <QPointer>

#include <functional>
#include <utility>

namespace Vel_widgets {

// What a press on a kit button does first, whatever presses it: the mouse,
// Space, Return on a default button, a shortcut or mnemonic, an arrow key
// in a radio group. Usually the "new" badge goes and the button's click-log
// line is written, so that the line comes before what the press starts and
// reads the same for a key as for a click.
//
// The button's own press handler runs it through `handledPress`, for every
// mouse button, before the default handling. Every other press reaches the
// button only as its pressed() signal, which runs it unless the handler's
// press already has: the signal is connected here, in the button's
// constructor, before anything else connects to it. A key held down presses
// the button once (the push button ignores a key's repeats).
class Vel_press_log
{
public:
    Vel_press_log(QAbstractButton& button, std::function<void()> first);
    Vel_press_log(const Vel_press_log&) = delete;
    Vel_press_log& operator=(const Vel_press_log&) = delete;

    // A press the button's own handler takes: what comes first, then the
    // handling, whose pressed() runs nothing more. The handling may delete
    // the button.
    template <typename Handling>
    void handledPress(Handling&& handling)
    {
        first();
        const QPointer<QAbstractButton> alive(&button);
        handled = true;
        std::forward<Handling>(handling)();
        if (alive)
            handled = false;
    }

private:
    void onPressed();

    QAbstractButton& button;
    std::function<void()> first;
    // Inside `handledPress` until its pressed() has come.
    bool handled = false;
};

} // namespace Vel_widgets
