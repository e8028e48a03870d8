#pragma once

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
    QString logName;
};

} // namespace Vel_widgets
