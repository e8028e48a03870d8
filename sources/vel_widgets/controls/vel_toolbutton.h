#pragma once

#include "vel_widgets/controls/vel_press_log.h"
#include "vel_widgets/controls/vel_standardnew.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QPushButton>

namespace Vel_widgets {

// A flat command button of the dock: small icon, text sized to fit, the
// full text as tool tip when it cannot be that wide, "new" badge, a log
// line per press and a signal when pressed while disabled.
class Vel_toolbutton : public QPushButton, public Vel_standardnew
{
    Q_OBJECT

public:
    // Takes the parent's width when there is a parent, else keeps its own.
    Vel_toolbutton(QWidget* parent, const Vel_icon_id& icon, const QString& text, bool isNew = false);

    // Also sets the minimum width: text width + 45.
    void setText(const QString& text);
    // Hierarchical action name; a press logs it with "clicked".
    void setLogName(const QString& name);
    void updateColors();

signals:
    // A press on the disabled button, reported at its release; not sent when
    // the press found the button enabled and the command it started
    // disabled it.
    void pressedWhileDisabled();

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // The badge goes, then the log line: first of every press.
    void pressFirst();

    Vel_press_log pressLog{*this, [this] { pressFirst(); }};
    bool toolTipWhenElided = true;
    // The last press found the button enabled (it acted).
    bool pressActed = false;
    QString logName;
    Vel_icon_id iconId;
};

} // namespace Vel_widgets
