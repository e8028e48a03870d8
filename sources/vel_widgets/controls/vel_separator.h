#pragma once

#include <QWidget>

namespace Vel_widgets {

// A thin line between groups of controls, 3 px across.
class Vel_separator : public QWidget
{
    Q_OBJECT

public:
    static constexpr int horizontal = 1;

    // orientation 1: a horizontal line (fixed height 3); anything else: a
    // vertical line (fixed width 3).
    Vel_separator(int orientation, QWidget* parent);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    int orientation;
};

} // namespace Vel_widgets
