#pragma once

#include "vel_widgets/controls/vel_press_log.h"
#include "vel_widgets/controls/vel_standardnew.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QPushButton>

namespace Vel_widgets {

// A checkable selector button (the dock's view selectors, the device models
// of the new-workspace dialog): a press, or Space while it has the focus,
// checks it; only its owner unchecks it. It can carry an orange highlight
// dot while unchecked, and shows a frame while the keyboard has put the
// focus on it. Return is left to the dialog it is in.
class Vel_toolbutton_editor : public QPushButton, public Vel_standardnew
{
    Q_OBJECT

public:
    Vel_toolbutton_editor(QWidget* parent, const Vel_icon_id& icon, const QString& text, bool isNew = false);
    // Without an icon of its own: the empty circle.
    Vel_toolbutton_editor(QWidget* parent, const QString& text, bool isNew = false);

    // Also sets the minimum width: text width + 45, + 22 with the badge.
    void setText(const QString& text);
    void setLogName(const QString& name);
    void updateColors();
    // Refused while checked.
    void setHighlight(bool highlight);
    bool getHighlight() const;

signals:
    void clicked(Vel_toolbutton_editor* button);
    void double_clicked(Vel_toolbutton_editor* button);

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // What a press that checks the button does first: the highlight and
    // the badge go, the click is logged.
    void pressToCheck();
    static bool isSelectKey(const QKeyEvent& e);

    Vel_press_log pressLog{*this, [this] { pressToCheck(); }};
    bool toolTipWhenElided = true;
    QString logName;
    Vel_icon_id iconId;
    bool highlight = false;
};

} // namespace Vel_widgets
