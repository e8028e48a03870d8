#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace script_library_test {

// Answers the next modal window of type T (a dialog run by exec() in the code
// under test) as soon as it shows: the handler runs once, inside that
// window's event loop. Polls through a timer, so the test never sleeps.
template <typename T>
class modal_answer
{
public:
    explicit modal_answer(std::function<void(T*)> handler) : timer(std::make_unique<QTimer>())
    {
        QObject::connect(timer.get(), &QTimer::timeout, [this, handler] {
            T* window = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!window || !window->isVisible())
                return;
            timer->stop();
            ++seen;
            handler(window);
        });
        timer->start(5);
    }

    int count() const { return seen; }

private:
    std::unique_ptr<QTimer> timer;
    int seen = 0;
};

// Clicks the button of a message box whose text is the given one.
inline void click_box_button(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    box->reject();
}

} // namespace script_library_test
