#pragma once

#include <QIcon>

class QPainter;
class QWidget;

namespace Vel_widgets {

class Vel_single_new;

// The "new" badge that button-like widgets carry as a second base.
class Vel_standardnew
{
public:
    explicit Vel_standardnew(bool isNew);

    // Drops the badge once and tells the notifier about widget w.
    void removeNewMark(QWidget* w);
    // The badge at the right end of widget w, while it shows.
    void paintNewMark(QPainter& painter, const QWidget& w) const;

protected:
    bool isNew;
    QIcon newIcon;
    Vel_single_new* newNotifier;
};

} // namespace Vel_widgets
