#pragma once

#include <QPushButton>

namespace Vel_widgets {

// An arrow at the top (direction 0) or bottom (direction 1) of a tab strip
// that scrolls it; it fades into the items behind it.
class Vel_tab_button : public QPushButton
{
    Q_OBJECT

public:
    enum Direction : int {
        Up = 0,
        Down = 1,
    };

    // The icon keeps the theme of its construction.
    Vel_tab_button(int direction, QWidget* parent);

    int direction() const { return arrowDirection; }

    static constexpr int button_height = 20;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    int arrowDirection;
};

} // namespace Vel_widgets
