#pragma once

#include "vel_widgets/controls/vel_press_log.h"

#include <QPushButton>

namespace Vel_widgets {

// A menu entry of a bubble: a flat 35-pixel-high text button.
class Vel_bubblebox_item : public QPushButton
{
    Q_OBJECT

public:
    Vel_bubblebox_item(QWidget* parent, const QString& text);

    void setLogName(const QString& name);
    // Room for the text where the entry draws it: 35 pixels in, 10 beyond.
    QSize sizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // The log line, first of every press.
    void pressFirst();

    Vel_press_log pressLog{*this, [this] { pressFirst(); }};
    QString logName;
};

} // namespace Vel_widgets
