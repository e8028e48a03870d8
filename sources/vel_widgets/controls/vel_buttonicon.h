/*
 * Declares a push button that remembers its picture as an icon id, so callers can ask later which
 * icon it shows.
 */
#pragma once

#include "vel_widgets/theme/vel_icon_lib.h"

#include <QPushButton>

namespace Vel_widgets {

// A square, icon-only button of 36 x 36 pixels.
class Vel_buttonicon : public QPushButton
{
    Q_OBJECT

public:
    Vel_buttonicon(QWidget* parent, const Vel_icon_id& icon);

    // Hides the non-virtual QPushButton::setIcon: a call through a base pointer would change the
    // picture but leave iconId as it was.
    void setIcon(const Vel_icon_id& icon);
    Vel_icon_id iconIdentifier() const { return iconId; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    Vel_icon_id iconId;
};

} // namespace Vel_widgets
