#pragma once

#include <QIcon>

class QPainter;
class QWidget;

namespace Vel_widgets {

class Vel_single_new;

// The "new feature" badge that button-like widgets carry as a second base.
// Hosts read isNew and newMarkIcon directly; the first enabled press calls
// removeNewMark(this) before anything else.
class Vel_standardnew
{
public:
    explicit Vel_standardnew(bool isNew);

    // Drops the badge once and tells the broadcaster about widget; a badge
    // already gone emits nothing.
    void removeNewMark(QWidget* widget);
    // Drops the badge without telling anyone (an owner that learnt the
    // feature was seen elsewhere).
    void clearNewMark();

    // The badge in its 20 x 20 square 5 px inside the right edge of widget,
    // vertically centred; nothing once it is gone.
    void paintNewMark(QPainter& painter, const QWidget& widget) const;

    bool hasNewMark() const { return isNew; }
    const QIcon& newMarkPicture() const { return newMarkIcon; }

    static constexpr int badge_size = 20;
    static constexpr int badge_right_margin = 5;

protected:
    bool isNew;
    QIcon newMarkIcon;
    Vel_single_new* singleNew; // not owned
};

} // namespace Vel_widgets
