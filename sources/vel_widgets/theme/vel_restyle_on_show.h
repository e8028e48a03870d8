#pragma once

#include <QHash>
#include <QObject>

#include <functional>

class QWidget;

namespace Vel_widgets {

// Re-colours widgets after a theme change: a visible one at once, a hidden
// one (a popup, a page behind another) just before it is next shown. Each
// style sheet set restyles every widget below it, and most hidden widgets are
// not opened between two changes.
class Vel_restyle_on_show : public QObject
{
public:
    explicit Vel_restyle_on_show(QObject* parent = nullptr);

    // Runs `restyle` now when `widget` is visible, else when it is next
    // shown; a later call for the same widget replaces the waiting one.
    void restyle(QWidget* widget, std::function<void()> apply);
    // Whether a restyle of `widget` waits for its next show.
    bool waiting(const QWidget* widget) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void forget(QObject* widget);

    QHash<const QObject*, std::function<void()>> waiting_;
};

} // namespace Vel_widgets
