/*
 * Passes its base a 16 x 16 rectangle, which leaves 2 px on every side of the fixed 20 x 20
 * button.
 */
#include "highlevel/mainwindow/logview/logview_closebutton.h"

#include "vel_widgets/theme/vel_icon_lib.h"

Logview_CloseButton::Logview_CloseButton(QWidget* parent)
    : HeaderViewWidget_iconbutton(parent, static_cast<int>(Vel_widgets::Vel_icon_id::times), QString(),
                                  QRect(2, 2, 16, 16))
{
    setFixedSize(20, 20);
    setStyleSheet(QString());
    setToolTip(QString());
}
