#pragma once

#include "vel_widgets/controls/vel_press_log.h"

#include <QCheckBox>

namespace Vel_widgets {

// An on/off switch: a rounded track with a round knob, left when off and
// right when on. The whole 50 x 35 px area reacts to the mouse.
class Vel_toggleswitch : public QCheckBox
{
public:
    explicit Vel_toggleswitch(QWidget* parent);

    // Hierarchical action name; a press logs "checked" or "unchecked".
    void setLogName(const QString& name);

    static constexpr int knob_travel = 15;

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool hitButton(const QPoint& pos) const override;

private:
    // The log line: first of every press.
    void pressFirst();

    Vel_press_log pressLog{*this, [this] { pressFirst(); }};
    QString logName;
};

} // namespace Vel_widgets
