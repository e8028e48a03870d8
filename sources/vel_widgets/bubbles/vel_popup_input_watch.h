#pragma once

#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;

namespace Vel_widgets {

// Watches the application's input for a popup window while it is open. A
// popup holds the pointer and the keys, so two things of the rest of the
// application have to be seen from it:
// - a combo box inside it closes its list on Escape while the key is only
//   being checked for shortcuts; the key itself then reaches the popup,
//   which would close too and drop its edits. That key is dropped: the
//   first Escape closes the list, the next one the popup.
// - where the pointer goes: into the popup, or, outside it, into an area of
//   the bubble manager that fades the bubbles (the waveform view), whose own
//   Enter event the popup keeps from it.
class Vel_popup_input_watch : public QObject
{
    Q_OBJECT

public:
    explicit Vel_popup_input_watch(QWidget* popup);
    ~Vel_popup_input_watch() override;

    // Watches from now on; the pointer's place now is where its way starts.
    void start();
    void stop();

signals:
    void pointerEnteredPopup();
    void pointerEnteredFadingArea();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // An Escape checked for shortcuts while a popup opened from this one is
    // on top.
    void noteEscape(QKeyEvent* key);
    // True when the key press is dropped.
    bool escapeAfterNestedList(QObject* receiver, QKeyEvent* key);
    void forgetEscape();
    void followPointer(const QPoint& global);
    bool opensFromPopup(const QWidget* widget) const;
    bool onPopup(const QPoint& global) const;

    QWidget* popup;
    bool watching = false;
    bool pointerOnPopup = false;
    bool pointerInFadingArea = false;
    // The popup opened from this one that was on top when an Escape was
    // checked for shortcuts; cleared once that key has been delivered.
    QPointer<QWidget> nestedAtEscape;
    bool escapePending = false;
    unsigned escapeSerial = 0;
};

} // namespace Vel_widgets
