#pragma once

#include <QDoubleSpinBox>
#include <QIcon>

namespace Vel_widgets {

// Floating-point spin box with a rounded border and recoloured triangle
// arrows. Built without a parent; the owner places it.
class Vel_doublespinbox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    Vel_doublespinbox();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QIcon upIcon;
    QIcon downIcon;
};

} // namespace Vel_widgets
