#pragma once

#include <QObject>
#include <QPointer>
#include <QVector>

class QWidget;

// Tells whether the application is settled: no modal window (dialog,
// message box, the platform's own file or colour dialog) shows, and the
// code that opened one has got back from running it (its exec() has
// returned), so that it is done with whatever it held across it. Follows
// the modal windows through an event filter on the application, from its
// making to its end. GUI thread.
class ModalWindowsWatch : public QObject
{
    Q_OBJECT

public:
    explicit ModalWindowsWatch(QObject* parent);

    bool settled();
    // Has settledAgain emitted once, from the event loop, as soon as the
    // application is settled (at the next pass when it is now). Meanwhile
    // each pass of the thread's event loops looks again.
    void notifyWhenSettled();

signals:
    void settledAgain();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct modal_window
    {
        QPointer<QWidget> window;
        // The thread's loop level when it showed: its opener's.
        int opener_level = 0;
        bool hidden = false;
    };

    void shown(QWidget* window);
    void hidden(QWidget* window);
    // Hidden, and its opener got back from running it.
    static bool over(const modal_window& modal);
    void lookAgain();
    void check();

    QVector<modal_window> modals_;
    bool wanted_ = false;
    bool check_posted_ = false;
};
